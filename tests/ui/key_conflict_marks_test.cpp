#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include "qt_test_app.h"
#include "ui/keys_page.h"
#include "ui/signal_view.h"

namespace zembrix::ui {
namespace {

class KeyConflictMarksTest : public ::testing::Test {
  protected:
    KeyConflictMarksTest() {
        page.SetActiveValues(&active);
        page.show();
    }
    bool Marked(int row) { return page.keyList()->item(row, 0)->data(Qt::UserRole).toBool(); }
    QString Tip(int row) { return page.keyList()->item(row, 0)->toolTip(); }

    QApplication& app = testing::TestApp();
    model::KeyDatabase db;
    model::RecordingMessageSink sink;
    capture::CaptureState capture;
    model::ActiveValues active;
    KeysPage page{db, sink, capture};
};

TEST_F(KeyConflictMarksTest, BothKeysOfAConflictAreMarkedUntilTheToleranceSettlesIt) {
    db.AppendKey("Power", {1000, 1000});
    db.AppendKey("Mute", {1000, 1300});
    db.AppendKey("Play", {9000, 4500});
    page.RebuildFromModel();
    const QString text =
        "Pressing Mute may be recognised as Power: their codes look alike at this tolerance.";
    EXPECT_TRUE(Marked(0));
    EXPECT_TRUE(Marked(1));
    EXPECT_FALSE(Marked(2));
    EXPECT_EQ(Tip(0), text);
    EXPECT_EQ(Tip(1), text);
    EXPECT_EQ(Tip(2), "");

    // A tolerance saved on the Settings page counts when the page is shown again.
    active.activeTolerance = 25;
    page.hide();
    page.show();
    EXPECT_FALSE(Marked(0));
    EXPECT_FALSE(Marked(1));
}

TEST_F(KeyConflictMarksTest, FramingClearsTheWarningsItMakesHarmless) {
    db.AppendKey("Short", {560, 1690, 560});
    db.AppendKey("Long", {9000, 4500, 560, 1690, 560, 560, 560});
    page.RebuildFromModel();
    EXPECT_TRUE(Marked(1));
    EXPECT_EQ(Tip(1),
              "Pressing Long may be recognised as Short: Short's code matches inside Long's and fires "
              "before it ends.");
    active.activeEndOfCodeFraming = true;
    page.RefreshConflictMarks();
    EXPECT_FALSE(Marked(1));
}

TEST_F(KeyConflictMarksTest, SelectingAKeyShowsItsCodeAndTheLastSignal) {
    db.AppendKey("Power", {560, 1690, 560});
    page.RebuildFromModel();
    for (uint32_t d : {50000u, 600u, 1700u, 560u, 80000u}) capture.AppendEdge(d);
    page.keyList()->selectRow(0);
    const SignalPicture& shown = page.signalView()->picture();
    EXPECT_EQ(shown.keyName, "Power");
    EXPECT_EQ(shown.samples, (std::vector<uint32_t>{560, 1690, 560}));
    EXPECT_EQ(shown.received, (std::vector<uint32_t>{600, 1700, 560}));
}

}  // namespace
}  // namespace zembrix::ui
