#include "ui/status_label.h"

#include "ui/skin_colours.h"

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

}  // namespace zembrix::ui
