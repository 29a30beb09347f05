#include "ui/status_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "ui/skin_colours.h"
#include "ui/wrapped_tool_tip.h"

namespace zembrix::ui {

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
    SetColourMode(1);
}

QColor StatusLabel::textColour() const { return colourMode_ == 0 ? kStatusGreenColour : kStatusBlueColour; }

void StatusLabel::SetColourMode(int mode) {
    colourMode_ = mode == 0 ? 0 : 1;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColour());
    setPalette(p);
    update();
}

void StatusLabel::SetText(const QString& text) {
    setText(text);
    repaint();
}

bool StatusLabel::cut() const {
    const QRect room = contentsRect();
    return !text().isEmpty() && fontMetrics().horizontalAdvance(text()) > room.width();
}

QString StatusLabel::shownToolTip() const {
    if (!toolTip().isEmpty()) return toolTip();
    return cut() ? text() : QString();
}

bool StatusLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QLabel::event(event);
    // Plain tooltips are never wrapped by Qt: a long notice would run off the screen.
    const QString shown = shownToolTip();
    const auto* help = static_cast<QHelpEvent*>(event);
    if (shown.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), Qt::mightBeRichText(shown) ? shown : WrappedToolTip(shown),
                           this);
    }
    return true;
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!cut()) {
        QLabel::paintEvent(event);
        return;
    }
    // Cut visibly: the end says that there is more to read in the tooltip.
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

}  // namespace zembrix::ui
