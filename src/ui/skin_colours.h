#pragma once

#include <QColor>

class QWidget;

namespace zembrix::ui {

// The colours of the skin: white labels on the slate panel, status values blue or green.
inline const QColor kPanelColour{84, 89, 115};
inline const QColor kLabelColour{255, 255, 255};
inline const QColor kStatusBlueColour{5, 5, 255};
inline const QColor kStatusGreenColour{20, 217, 0};

// White label, check box, radio button and group box text over the panel colour; edits, lists and
// push buttons keep their own colours.
void ApplyPanelPalette(QWidget* widget);

}  // namespace zembrix::ui
