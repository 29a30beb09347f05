#include "ui/skinned_widget.h"

#include <QPainter>
#include <map>
#include <optional>
#include <utility>

#include "ui/region_from_bitmap.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

namespace {

struct Shape {
    QSize size;
    std::optional<QRegion> region;
};

// Each skin's size and shape, worked out once: the five pages share one. The one decoding of the
// bitmap also gives the picture drawn.
const Shape& ShapeOf(int skinId) {
    static std::map<int, Shape> shapes;  // UI thread only
    if (auto it = shapes.find(skinId); it != shapes.end()) return it->second;
    QImage bitmap = SkinBitmap(skinId);
    Shape shape{bitmap.size(), std::nullopt};
    if (!bitmap.isNull()) {
        shape.region = MakeRegionFromBitmap(bitmap, kSkinTransparent, true);
        SkinImage(skinId, std::move(bitmap));
    }
    return shapes.emplace(skinId, std::move(shape)).first->second;
}

}  // namespace

SkinnedWidget::SkinnedWidget(int skinId, QWidget* parent) : QWidget(parent) {
    const Shape& shape = ShapeOf(skinId);
    if (shape.size.isEmpty()) return;
    skin_ = SkinImage(skinId);
    resize(shape.size);
    if (shape.region && !shape.region->isEmpty()) setMask(*shape.region);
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
