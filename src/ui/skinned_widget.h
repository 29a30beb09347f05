#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace zembrix::ui {

// A widget whose shape and background come from a skin bitmap: the pixels that are not magenta
// form its mask, and the bitmap is painted at (0, 0) at its full size. Without the bitmap the
// widget keeps its rectangle and default background.
class SkinnedWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SkinnedWidget(int skinId, QWidget* parent = nullptr);

    QSize skinSize() const { return skin_.size(); }
    bool hasSkin() const { return !skin_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap skin_;
};

}  // namespace zembrix::ui
