#pragma once

#include <QSize>
#include <optional>

namespace zembrix::ui {

// The skinned window has one size in its own pixels. A desktop that enlarges everything (200 %)
// can make it larger than the screen, its status panel and "Active Group" out of reach. Then the
// enlargement is made smaller, just enough for the window to fit the free part of the screen, but
// never below the skin's own size: shrinking is only the undoing of an enlargement.
//
// The device pixels per window pixel to use instead of `devicePixelRatio`, or nullopt when the
// window (`windowSize`, in window pixels) fits `available` (the screen less its panels, in window
// pixels at `devicePixelRatio`) as it is.
std::optional<double> RatioToFit(QSize windowSize, QSize available, double devicePixelRatio);

// QT_SCALE_FACTOR for a ratio of `wanted` where the desktop gives `devicePixelRatio` under the
// factor `currentFactor` (the variable's value, 1 without it).
double ScaleFactorFor(double wanted, double devicePixelRatio, double currentFactor);

// The ratio that makes the main window fit the primary screen of the running application, or
// nullopt when it fits.
std::optional<double> MainWindowRatioToFit();

}  // namespace zembrix::ui
