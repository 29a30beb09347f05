#include "ui/transparent_picture.h"

#include <QBitmap>
#include <QPainter>

#include "ui/skin_resources.h"

namespace zembrix::ui {

TransparentPicture::TransparentPicture(QWidget* parent) : QWidget(parent) {}

void TransparentPicture::SetBitmap(const QImage& bitmap) {
    if (bitmap.isNull()) {
        picture_ = QPixmap();
    } else {
        picture_ = QPixmap::fromImage(bitmap.convertToFormat(QImage::Format_RGB32));
        // A mask of the magenta pixels, so that drawing leaves them to the parent.
        picture_.setMask(picture_.createMaskFromColor(QColor(kSkinTransparent), Qt::MaskInColor));
    }
    updateGeometry();
    update();
}

void TransparentPicture::SetBitmap(int skinId) { SetBitmap(SkinBitmap(skinId)); }

QSize TransparentPicture::sizeHint() const { return picture_.isNull() ? QSize(0, 0) : picture_.size(); }

void TransparentPicture::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace zembrix::ui
