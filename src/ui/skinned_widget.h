#pragma once

#include <QWidget>

#include "ui/skin_picture.h"

namespace zembrix::ui {

// A widget whose shape and background come from a skin bitmap: the pixels that are not magenta
// form its mask, and the bitmap is painted at (0, 0) at its full size. Without the bitmap the
// widget keeps its rectangle and default background.
class SkinnedWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SkinnedWidget(int skinId, QWidget* parent = nullptr);

    QSize skinSize() const { return skin_ != nullptr ? skin_->size() : QSize(); }
    bool hasSkin() const { return skin_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const SkinPicture* skin_ = nullptr;  // shared by the widgets of one skin, kept for the program's life
};

}  // namespace zembrix::ui
