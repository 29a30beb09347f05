// The "About" page names the group hot keys in force.
#include "ui/about_page.h"

#include <gtest/gtest.h>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

TEST(AboutPage, NamesTheGroupHotKeysInForce) {
    // Makes sure a QApplication exists before the widget is built.
    testing::TestApp();
    AboutPage page;
    EXPECT_TRUE(page.hotKeysText().contains("switch between groups with Ctrl+Alt+F9 and Ctrl+Alt+F10 from"));
    // An empty argument keeps the default for that side, so only the first hot key changes.
    page.ShowGroupHotKeys("Ctrl+Shift+N", "");
    EXPECT_TRUE(page.hotKeysText().contains("with Ctrl+Shift+N and Ctrl+Alt+F10 from"))
        << page.hotKeysText().toStdString();
    // Both defaults come back first: the earlier first-key change does not stay once an empty
    // first argument is passed.
    page.ShowGroupHotKeys("", "Super+P");
    EXPECT_TRUE(page.hotKeysText().contains("with Ctrl+Alt+F9 and Super+P from"))
        << page.hotKeysText().toStdString();
}

}  // namespace
}  // namespace zembrix::ui
