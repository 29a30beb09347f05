#include "ui/window_scale.h"

#include <gtest/gtest.h>

#include <optional>

namespace zembrix::ui {
namespace {

TEST(WindowScaleTest, AnEnlargementShrinksJustEnoughToFitAndNeverBelowTheSkinsOwnSize) {
    const QSize skin(647, 594);
    struct Case {
        const char* what;
        QSize available;  // in window pixels at the desktop's ratio
        double ratio;
        std::optional<double> wanted;
    };
    const Case cases[] = {
        {"fits at 100 %", {1280, 1000}, 1.0, std::nullopt},
        {"fits exactly at 200 %", {647, 594}, 2.0, std::nullopt},
        {"200 % on 1280 x 1000: the height decides", {640, 500}, 2.0, 1.68},
        {"200 % on 2560 x 1000: still the height", {1280, 500}, 2.0, 1.68},
        {"200 % on 1000 x 1600: the width decides", {500, 800}, 2.0, 1.54},
        {"125 % on a 768-pixel screen with a panel", {1229, 590}, 1.25, 1.24},
        {"too small even for the skin's own size", {320, 240}, 2.0, 1.0},
        {"no enlargement: nothing to undo", {640, 480}, 1.0, std::nullopt},
        {"no screen known", {0, 0}, 2.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> wanted = RatioToFit(skin, c.available, c.ratio);
        ASSERT_EQ(wanted.has_value(), c.wanted.has_value());
        if (!wanted) continue;
        EXPECT_DOUBLE_EQ(*wanted, *c.wanted);
        // What it gives on the screen, in its pixels, fits (unless the skin's own size does not).
        if (*wanted > 1.0) {
            EXPECT_LE(skin.height() * *wanted, c.available.height() * c.ratio + 0.5);
        }
    }
}

TEST(WindowScaleTest, TheScaleFactorTakesTheDesktopsOwnFactorIntoAccount) {
    // QT_SCALE_FACTOR=2 itself; or a screen factor of 2 with no global factor.
    EXPECT_DOUBLE_EQ(ScaleFactorFor(1.68, 2.0, 2.0), 1.68);
    EXPECT_DOUBLE_EQ(ScaleFactorFor(1.68, 2.0, 1.0), 0.84);
}

}  // namespace
}  // namespace zembrix::ui
