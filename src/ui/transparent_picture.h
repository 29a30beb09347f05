#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace zembrix::ui {

// Shows a bitmap whose magenta pixels let the parent show through (the connector picture).
// Without a bitmap it paints nothing of its own.
class TransparentPicture : public QWidget {
    Q_OBJECT
  public:
    explicit TransparentPicture(QWidget* parent = nullptr);

    void SetBitmap(const QImage& bitmap);
    void SetBitmap(int skinId);
    bool hasBitmap() const { return !picture_.isNull(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

}  // namespace zembrix::ui
