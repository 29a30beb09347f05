#include "ui/window_scale.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "ui/skin_resources.h"

namespace zembrix::ui {

std::optional<double> RatioToFit(QSize windowSize, QSize available, double devicePixelRatio) {
    if (windowSize.isEmpty() || available.isEmpty() || devicePixelRatio <= 1.0) return std::nullopt;
    if (windowSize.width() <= available.width() && windowSize.height() <= available.height())
        return std::nullopt;
    const double fit = std::min(double(available.width()) / windowSize.width(),
                                double(available.height()) / windowSize.height());
    // Hundredths, rounded down: the window's rounded size must not end a pixel past the screen.
    const double wanted = std::floor(devicePixelRatio * fit * 100.0) / 100.0;
    return std::max(wanted, 1.0);
}

double ScaleFactorFor(double wanted, double devicePixelRatio, double currentFactor) {
    return currentFactor * wanted / devicePixelRatio;
}

std::optional<double> MainWindowRatioToFit() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return RatioToFit(SkinSize(skin::kMainSkin), screen->availableGeometry().size(),
                      screen->devicePixelRatio());
}

}  // namespace zembrix::ui
