#pragma once

#include <QComboBox>
#include <QList>
#include <QPixmap>

namespace zembrix::ui {

// A drop-down list whose items carry one picture of an image list and are 20 pixels high.
class GroupCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit GroupCombo(QWidget* parent = nullptr);

    // The image list: cells of `cellWidth` from skin strip `skinId` (152: 16, 201: 17, 153: 26).
    void SetImageList(int skinId, int cellWidth);
    void SetImageList(const QList<QPixmap>& images);
    // The picture given to items appended from now on (0 at start).
    void SetImageIndex(int index) { imageIndex_ = index; }
    int imageIndex() const { return imageIndex_; }

    void AppendItem(const QString& text);

    static constexpr int kItemHeight = 20;

  private:
    QList<QPixmap> images_;
    int imageIndex_ = 0;
};

}  // namespace zembrix::ui
