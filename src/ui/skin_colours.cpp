#include "ui/skin_colours.h"

#include <QPalette>
#include <QWidget>

namespace zembrix::ui {

void ApplyPanelPalette(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kPanelColour);
    palette.setColor(QPalette::WindowText, kLabelColour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(190, 194, 212));
    widget->setPalette(palette);
}

}  // namespace zembrix::ui
