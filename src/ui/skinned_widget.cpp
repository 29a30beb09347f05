#include "ui/skinned_widget.h"

#include <QPainter>

#include "ui/region_from_bitmap.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

SkinnedWidget::SkinnedWidget(int skinId, QWidget* parent) : QWidget(parent) {
    const QImage bitmap = SkinBitmap(skinId);
    if (bitmap.isNull()) return;
    skin_ = SkinImage(skinId);
    resize(bitmap.size());
    if (auto region = MakeRegionFromBitmap(bitmap, kSkinTransparent, true); region && !region->isEmpty()) {
        setMask(*region);
    }
}

void SkinnedWidget::paintEvent(QPaintEvent* event) {
    if (skin_.isNull()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin_);
}

}  // namespace zembrix::ui
