#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "qt_test_app.h"
#include "ui/keys_page.h"
#include "ui/signal_view.h"

namespace zembrix::ui {
namespace {

class KeysPageAddFromFileTest : public ::testing::Test {
  protected:
    KeysPageAddFromFileTest() {
        dir = std::filesystem::temp_directory_path() / ("zembrix_keys_add_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        db.workingDirectory = dir.string();
        page.SetOpenFileChooser([this](QWidget*, const QString& title, const QString&) {
            offeredTitle = title;
            return chosen;
        });
        page.show();
    }
    ~KeysPageAddFromFileTest() override { std::filesystem::remove_all(dir); }

    void Choose(const std::string& name, const std::string& contents) {
        std::ofstream(dir / name) << contents;
        chosen = QString::fromStdString((dir / name).string());
    }

    QApplication& app = testing::TestApp();  // before any widget
    model::KeyDatabase db;
    model::RecordingMessageSink sink;
    capture::CaptureState capture;
    KeysPage page{db, sink, capture};
    std::filesystem::path dir;
    QString chosen;
    QString offeredTitle;
};

TEST_F(KeysPageAddFromFileTest, AddsTheButtonsAfterTheKeysAndShowsTheReport) {
    db.AppendKey("Power", {300, 300, 300});
    page.RebuildFromModel();
    QSignalSpy changed(&page, &KeysPage::databaseChanged);
    Choose("tv.ir",
           "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\nprotocol: RC5\n"
           "address: 00 00 00 00\ncommand: 0C 00 00 00\n#\nname: Odd\ntype: wobbly\n");
    QTest::mouseClick(page.addFromFileButton(), Qt::LeftButton);
    // Not the title of Import, which replaces every key.
    EXPECT_EQ(offeredTitle, "Add Keys From File");

    ASSERT_EQ(db.keyCount(), 2);
    EXPECT_EQ(db.keyNames()[1], "Power_2");
    EXPECT_TRUE(db.databaseModified);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page.keyList()->rowCount(), 2);
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0],
              "tv.ir (Flipper IR file):\n    line 4: Power added as Power_2\n"
              "    line 11: not understood: \"Odd\": type \"wobbly\"; expected \"raw\" or \"parsed\"");
    // The carrier stays with the keys and is written when they are saved, in the same step.
    EXPECT_EQ(db.carriers, (model::KeyCarriers{{"Power_2", 36000}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "Carriers.txt"));

    // The selected key's protocol is shown beside its name.
    page.keyList()->selectRow(1);
    EXPECT_EQ(page.signalView()->picture().keyName, "Power_2: RC5 0x00 / 0x0C");
    page.keyList()->selectRow(0);
    EXPECT_EQ(page.signalView()->picture().keyName, "Power");
}

TEST_F(KeysPageAddFromFileTest, AFileOfNoKnownFormatChangesNothing) {
    db.AppendKey("Power", {300, 300, 300});
    Choose("notes.txt", "buy milk\n");
    QTest::mouseClick(page.addFromFileButton(), Qt::LeftButton);
    EXPECT_EQ(db.keyCount(), 1);
    EXPECT_FALSE(db.databaseModified);
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0].rfind(
                  "Unable to add keys from " + (dir / "notes.txt").string() + ": not a remote file", 0),
              0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Carriers.txt"));
}

}  // namespace
}  // namespace zembrix::ui
