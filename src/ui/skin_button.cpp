#include "ui/skin_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "ui/skin_resources.h"

namespace zembrix::ui {

SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void SkinButton::SetIcons(int first, int second) {
    SetIcons(SkinImage(first), second != 0 ? SkinImage(second) : QPixmap());
}

void SkinButton::SetIcons(const QPixmap& first, const QPixmap& second) {
    first_ = first;
    second_ = second;
    updateGeometry();
    update();
}

void SkinButton::SetTransparent(bool redraw) {
    transparent_ = true;
    if (redraw) update();
}

void SkinButton::SetBorder(bool enabled, bool redraw) {
    border_ = enabled;
    if (redraw) update();
}

void SkinButton::SizeToIcon() {
    if (first_.isNull()) return;
    resize(first_.deviceIndependentSize().toSize());
    imageOrigin_ = QPoint(0, 0);
}

void SkinButton::SetTooltip(const QString& text, bool active) { setToolTip(active ? text : QString()); }

int SkinButton::shownIcon() const {
    if (isDown() || pointerOver_ || second_.isNull()) return 1;
    return 2;
}

QRect SkinButton::iconRect() const {
    const QPixmap& icon = shownIcon() == 1 ? first_ : second_;
    QSize size = icon.deviceIndependentSize().toSize();
    QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    if (isDown()) topLeft += kPressedOffset;
    return QRect(topLeft, size);
}

QSize SkinButton::sizeHint() const {
    if (first_.isNull()) return QSize(16, 16);
    return first_.deviceIndependentSize().toSize();
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap& icon = shownIcon() == 1 ? first_ : second_;
    if (!icon.isNull()) {
        if (isEnabled()) {
            painter.drawPixmap(iconRect().topLeft(), icon);
        } else {
            QStyleOption option;
            option.initFrom(this);
            painter.drawPixmap(iconRect().topLeft(),
                               style()->generatedIconPixmap(QIcon::Disabled, icon, &option));
        }
    }
    if (border_) {
        painter.setPen(palette().color(isDown() ? QPalette::Dark : QPalette::Light));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void SkinButton::SetPointerOver(bool over) {
    if (pointerOver_ == over) return;
    pointerOver_ = over;
    update();
}

void SkinButton::enterEvent(QEnterEvent* event) {
    SetPointerOver(true);
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
    SetPointerOver(false);
    QAbstractButton::leaveEvent(event);
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
    SetPointerOver(rect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void SkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a click, not a double click that buttons would swallow.
    mousePressEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent* event) {
    SetPointerOver(false);
    QAbstractButton::focusOutEvent(event);
}

void SkinButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) SetPointerOver(false);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        SetPointerOver(false);
        if (hasFocus()) focusNextChild();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace zembrix::ui
