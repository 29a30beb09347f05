#pragma once

#include <QColor>

class QWidget;

namespace zembrix::ui {

// The colours of the skin: white labels on the slate panel, status values blue or green. Both
// status colours are light enough to read on the panel (a contrast of at least 4.5:1), and differ
// in hue so that two presses of one button still look different.
inline const QColor kPanelColour{84, 89, 115};
inline const QColor kLabelColour{255, 255, 255};
inline const QColor kStatusBlueColour{200, 220, 255};
inline const QColor kStatusGreenColour{140, 255, 120};

// White label, check box, radio button and group box text over the panel colour; edits, lists and
// push buttons keep their own colours.
void ApplyPanelPalette(QWidget* widget);

}  // namespace zembrix::ui
