#include "ui/skinned_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <map>
#include <optional>
#include <utility>

#include "ui/region_from_bitmap.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

namespace {

struct Shape {
    SkinPicture picture;
    std::optional<QRegion> region;
};

// Each skin's picture and shape, worked out once from one decoding: the five pages share one.
const Shape& ShapeOf(int skinId) {
    static std::map<int, Shape> shapes;  // UI thread only
    if (auto it = shapes.find(skinId); it != shapes.end()) return it->second;
    const QImage bitmap = SkinBitmap(skinId);
    Shape shape{SkinPicture(bitmap, kSkinTransparent), std::nullopt};
    if (!bitmap.isNull()) shape.region = MakeRegionFromBitmap(bitmap, kSkinTransparent, true);
    return shapes.emplace(skinId, std::move(shape)).first->second;
}

}  // namespace

SkinnedWidget::SkinnedWidget(int skinId, QWidget* parent) : QWidget(parent) {
    const Shape& shape = ShapeOf(skinId);
    if (shape.picture.isNull()) return;
    skin_ = &shape.picture;
    resize(shape.picture.size());
    if (shape.region && !shape.region->isEmpty()) setMask(*shape.region);
}

void SkinnedWidget::paintEvent(QPaintEvent* event) {
    if (skin_ == nullptr) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    skin_->Draw(painter, event->rect());
}

}  // namespace zembrix::ui
