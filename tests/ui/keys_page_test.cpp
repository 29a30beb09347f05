#include "ui/keys_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "actions/parallel_port.h"
#include "capture/key_learning.h"
#include "qt_test_app.h"
#include "slot_edits.h"
#include "ui/group_combo.h"
#include "ui/parallel_port_page.h"

namespace zembrix::ui {
namespace {

using model::MessageAnswer;
using model::RecordingMessageSink;

QApplication& App() { return testing::TestApp(); }

class KeysPageTest : public ::testing::Test {
  protected:
    KeysPageTest() { page.show(); }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // New, the remote's edges, the name, Add: as the user learns a button.
    void Learn(const std::vector<uint32_t>& edges, const QString& name) {
        Click(page.newButton());
        for (uint32_t duration : edges) capture.AppendEdge(duration);
        page.keyNameBox()->setText(name);
        Click(page.addButton());
    }

    QStringList Row(int row) {
        return {page.keyList()->item(row, 0)->text(), page.keyList()->item(row, 1)->text()};
    }

    QApplication& app = App();  // before any widget
    model::KeyDatabase db;
    RecordingMessageSink sink;
    capture::CaptureState capture;
    KeysPage page{db, sink, capture};
};

TEST_F(KeysPageTest, LearnsAKeyFromTheEdgesThroughTheButtons) {
    EXPECT_FALSE(page.keyNameBox()->isEnabled());
    QSignalSpy changed(&page, &KeysPage::databaseChanged);
    Click(page.newButton());
    EXPECT_TRUE(page.keyNameBox()->isEnabled());
    EXPECT_EQ(capture.learningActive, 1);

    for (uint32_t duration : {123456u, 9000u, 4500u, 560u, 1690u}) capture.AppendEdge(duration);
    page.keyNameBox()->setText("  Power ");
    Click(page.addButton());

    EXPECT_TRUE(sink.texts().empty());
    ASSERT_EQ(db.keyCount(), 1);
    // The first duration ran from an older, unrelated edge.
    EXPECT_EQ(db.GetKey(0), (model::RemoteKey{"Power", {9000, 4500, 560, 1690}}));
    EXPECT_EQ(Row(0), (QStringList{"   Power", "5"}));
    EXPECT_EQ(page.keyList()->currentRow(), 0);
    EXPECT_FALSE(page.keyNameBox()->isEnabled());
    EXPECT_TRUE(page.keyNameBox()->text().isEmpty());
    EXPECT_EQ(capture.learningActive, 0);
    EXPECT_TRUE(db.databaseModified);
    EXPECT_EQ(changed.count(), 1);

    Learn({7, 560}, "Mute");  // two edges, one sample
    EXPECT_EQ(Row(1), (QStringList{"   Mute", "2"}));
    EXPECT_EQ(page.keyList()->currentRow(), 1);
}

TEST_F(KeysPageTest, LearningSaysItListensCountsEdgesAndSeesTheSignalEnd) {
    EXPECT_TRUE(page.learningStatus()->text().isEmpty());
    Click(page.newButton());
    EXPECT_EQ(page.learningStatus()->text(), "Waiting for a press on the remote...");
    page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Waiting for a press on the remote...");

    for (uint32_t duration : {50000u, 9000u, 4500u}) capture.AppendEdge(duration);
    page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Receiving: 3 edges, press 1 of 3");
    capture.AppendEdge(560);
    page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Receiving: 4 edges, press 1 of 3");
    for (int poll = 1; poll < KeysPage::kSignalEndedPolls; ++poll) page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Receiving: 4 edges, press 1 of 3");
    page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Signal ended: 4 edges. Click Add.");

    // A second press counts on; Add ends learning and empties the status.
    capture.AppendEdge(1690);
    page.UpdateLearningStatus();
    EXPECT_EQ(page.learningStatus()->text(), "Receiving: 5 edges, press 1 of 3");
    page.keyNameBox()->setText("Power");
    Click(page.addButton());
    EXPECT_TRUE(page.learningStatus()->text().isEmpty());

    // The timer drives it while learning.
    Click(page.newButton());
    capture.AppendEdge(1);
    capture.AppendEdge(2);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return page.learningStatus()->text().startsWith("Signal ended: 2 edges"); }, 5000));
}

// A refused Add shows its one message, keeps learning on and the box enabled, adds nothing.
TEST_F(KeysPageTest, AddRefusalsInCheckOrder) {
    Learn({1, 2, 3}, "Power");
    struct Case {
        std::vector<uint32_t> edges;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Fresh", "No samples received, unable to add this key !"},
        {{}, "Power", "No samples received, unable to add this key !"},
        {{1, 2}, " Power ", "\"Power\"Already Present"},
        {{1, 2}, "   ", "Key Name not specified"},
        {{1, 2}, "", "Key Name not specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        db.databaseModified = false;
        Learn(c.edges, c.name);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(db.keyCount(), 1);
        EXPECT_EQ(page.keyList()->rowCount(), 1);
        EXPECT_TRUE(page.keyNameBox()->isEnabled());
        EXPECT_EQ(capture.learningActive, 1);
        EXPECT_FALSE(db.databaseModified);
    }
}

TEST_F(KeysPageTest, SecondAddAfterALearnedKeyFindsTheBoxEmpty) {
    Learn({1, 2, 3}, "Power");
    Click(page.addButton());
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Key Name not specified"});
    EXPECT_EQ(db.keyCount(), 1);
}

TEST_F(KeysPageTest, NamesDifferingInCaseAreDifferentKeys) {
    Learn({1, 2}, "power");
    Learn({1, 2}, "Power");
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(db.keyCount(), 2);
}

TEST_F(KeysPageTest, DeleteAsksAndDoesNothingWithoutSelectionOrOnNo) {
    Learn({1, 2}, "Power");
    page.keyList()->clearSelection();
    Click(page.deleteButton());
    EXPECT_TRUE(sink.texts().empty());

    page.keyList()->selectRow(0);
    sink.ScriptAnswers({MessageAnswer::kNo});
    Click(page.deleteButton());
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(
        sink.messages()[0].text,
        "Deleting key \"Power\" will also delete all its associated entries. Do you want to continue the "
        "delete operation ?");
    EXPECT_EQ(sink.messages()[0].buttons, model::MessageButtons::kYesNo);
    EXPECT_EQ(sink.messages()[0].icon, model::MessageIcon::kQuestion);
    EXPECT_EQ(db.keyCount(), 1);
    EXPECT_EQ(page.keyList()->rowCount(), 1);
}

// Deleting key 0 of three: the list, the slots of every Group and the other page's port rows all
// move with their keys.
TEST_F(KeysPageTest, DeletingKeyZeroKeepsEntriesAndPortRowsWithTheirKeys) {
    Learn({1, 2}, "Power");
    Learn({1, 2, 3}, "VolUp");
    Learn({1, 2, 3, 4}, "VolDown");
    db.AddGroup("TV");
    db.AddGroup("Radio");
    db.EditSlot(0, 1, [](model::EntrySlot& slot) {
        slot.groupName = "TV";
        slot.entryName = "Louder";
        slot.keyName = "VolUp";
        slot.entryInUse = 1;
    });
    db.EditSlot(0, 0, zembrix::testing::AssignPortData("TV", "Power", 0x10));
    db.EditSlot(1, 2, zembrix::testing::AssignPortData("Radio", "VolDown", 0x20));
    actions::ParallelPort port{[] { return nullptr; }, sink};
    ParallelPortPage portPage(db, sink, port);
    QObject::connect(&page, &KeysPage::databaseChanged, &portPage, &ParallelPortPage::RebuildFromModel);
    ASSERT_EQ(portPage.rows().size(), 2u);

    page.keyList()->selectRow(0);
    Click(page.deleteButton());

    EXPECT_EQ(page.keyList()->rowCount(), 2);
    EXPECT_EQ(Row(0), (QStringList{"   VolUp", "3"}));
    EXPECT_EQ(db.Slot(0, 0).entryName, "Louder");
    EXPECT_EQ(db.Slot(0, 0).keyName, "VolUp");
    EXPECT_EQ(db.Slot(1, 1).portData, 0x20);
    EXPECT_FALSE(db.Slot(0, 99).IsUsed());
    EXPECT_EQ(portPage.rows(), (std::vector<PortRow>{{"Radio", "VolDown", 0x20}}));
    EXPECT_EQ(portPage.keySelector()->count(), 2);
    EXPECT_EQ(portPage.keySelector()->itemText(0), "VolUp");

    // The remaining row is still found and deleted through its key's new index.
    portPage.assignmentList()->selectRow(0);
    portPage.DeletePortAssignment();
    EXPECT_EQ(db.Slot(1, 1).portAssigned, 0);
}

class KeysPageImportTest : public KeysPageTest {
  protected:
    KeysPageImportTest() {
        dir = std::filesystem::temp_directory_path() / ("zembrix_keys_import_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        page.SetOpenFileChooser([this](QWidget*, const QString& title, const QString& filter) {
            offeredTitle = title;
            offeredFilter = filter;
            return chosen;
        });
    }
    ~KeysPageImportTest() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    QString chosen;
    QString offeredTitle;
    QString offeredFilter;
};

TEST_F(KeysPageImportTest, ImportAsksAndKeepsEntriesOnTheirKeysByName) {
    Learn({1, 2, 3}, "Red");
    Learn({1, 4, 5}, "Green");
    db.AddGroup("Home");
    model::EntrySlot tv;
    tv.groupName = "Home";
    tv.keyName = "Red";
    tv.entryName = "TV";
    tv.entryInUse = 1;
    db.SetSlot(0, 0, tv);
    db.EditSlot(0, 1, zembrix::testing::AssignPortData("Home", "Green", 0x0F));
    db.databaseModified = false;
    const auto file = dir / "tv.dat";
    std::ofstream(file) << "REMOTE_BEGINS\nKEY_NAME Zed\n10 20 \nKEY_NAME Red\n30 \nREMOTE_ENDS\n";
    chosen = QString::fromStdString(file.string());
    QSignalSpy changed(&page, &KeysPage::databaseChanged);

    // No: nothing changes.
    sink.ScriptAnswers({MessageAnswer::kNo});
    Click(page.importButton());
    EXPECT_EQ(offeredFilter, "DAT File (*.dat)");
    EXPECT_EQ(offeredTitle, "Import Learned Keys");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text,
              "Importing replaces the 2 learned keys with the 2 keys of tv.dat.\n"
              "1 Entry and 0 port rows stay on their keys (found by name); 0 Entries and 1 port row are on "
              "keys the file does not have and will be removed.\n\nDo you want to continue the import ?");
    EXPECT_EQ(sink.messages()[0].buttons, model::MessageButtons::kYesNo);
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"Red", "Green"}));
    EXPECT_FALSE(db.databaseModified);
    EXPECT_EQ(changed.count(), 0);

    // Yes: Red's Entry moves to Red's new index, Green's port row goes and is listed.
    sink.Clear();
    Click(page.importButton());
    ASSERT_EQ(db.keyCount(), 2);
    EXPECT_EQ(db.GetKey(1), (model::RemoteKey{"Red", {30}}));
    EXPECT_EQ(Row(0), (QStringList{"   Zed", "3"}));
    EXPECT_FALSE(db.Slot(0, 0).IsUsed());
    EXPECT_EQ(db.Slot(0, 1).entryName, "TV");
    EXPECT_EQ(db.Slot(0, 1).portAssigned, 0);
    EXPECT_TRUE(db.databaseModified);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(sink.texts().size(), 2u);
    EXPECT_EQ(sink.texts()[1],
              "Removed with their keys, which tv.dat does not have:\n    Home: port row (key Green)");
}

// The view must not go on showing a key that was deleted, nor the old code of a key an import
// replaced under the same name (the list's rows then stay as they were).
TEST_F(KeysPageImportTest, SignalViewShowsWhatIsLeftAfterDeleteAndImport) {
    Learn({1, 2, 3}, "Power");
    Learn({1, 4, 5}, "Red");
    page.keyList()->selectRow(0);
    ASSERT_EQ(page.signalView()->picture().keyName, "Power");
    Click(page.deleteButton());
    ASSERT_EQ(db.keyNames(), std::vector<std::string>{"Red"});
    EXPECT_EQ(page.signalView()->picture().keyName, "");
    EXPECT_TRUE(page.signalView()->picture().samples.empty());

    page.keyList()->selectRow(0);
    std::vector<uint32_t> replaced = db.GetKey(0).samples;
    for (uint32_t& sample : replaced) sample += 700;
    std::ofstream file(dir / "same-names.dat");
    file << "REMOTE_BEGINS\nKEY_NAME Red\n";
    for (uint32_t sample : replaced) file << sample << ' ';
    file << "\nREMOTE_ENDS\n";
    file.close();
    chosen = QString::fromStdString((dir / "same-names.dat").string());
    Click(page.importButton());
    ASSERT_EQ(db.GetKey(0).samples, replaced);
    EXPECT_EQ(page.signalView()->picture().samples, replaced);
}

TEST_F(KeysPageImportTest, ImportOfAFileWithoutKeysStillAsksToSave) {
    const auto file = dir / "empty.dat";
    std::ofstream(file) << "nothing here\n";
    chosen = QString::fromStdString(file.string());
    Click(page.importButton());
    EXPECT_EQ(db.keyCount(), 0);
    EXPECT_TRUE(db.databaseModified);
}

TEST_F(KeysPageImportTest, CancelDoesNothingAndAnUnreadableFileKeepsTheKeys) {
    Learn({1, 2, 3}, "Power");
    db.databaseModified = false;
    chosen.clear();
    Click(page.importButton());
    EXPECT_FALSE(db.databaseModified);

    const std::string missing = (dir / "gone.dat").string();
    chosen = QString::fromStdString(missing);
    Click(page.importButton());
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to read " + missing});
    ASSERT_EQ(db.keyCount(), 1);
    EXPECT_EQ(db.GetKey(0), (model::RemoteKey{"Power", {2, 3}}));
    EXPECT_EQ(page.keyList()->rowCount(), 1);
}

// Presses as a user makes them: the first with a flash before it and a held button's repeat frames
// after it, the second a little slower, the third another button.
const std::vector<uint32_t> kPowerCode = {9000, 4500, 560, 1690, 560, 560, 560};

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class KeysPageLearningTest : public KeysPageTest {
  protected:
    // The edges of one press, then the polls that see the signal end.
    QString Press(const std::vector<uint32_t>& durations) {
        for (uint32_t d : durations) capture.AppendEdge(d);
        page.UpdateLearningStatus();
        const QString receiving = page.learningStatus()->text();
        for (int poll = 0; poll < KeysPage::kSignalEndedPolls; ++poll) page.UpdateLearningStatus();
        return receiving;
    }
    QString Status() const { return page.learningStatus()->text(); }
};

TEST_F(KeysPageLearningTest, LearnsFromUpToThreePressesThatAgree) {
    Click(page.newButton());
    EXPECT_EQ(capture.dispatchHeld, 1);  // the presses made here do not run Entries
    EXPECT_EQ(Press(Join({{3000000, 150, 60000}, kPowerCode, {40000, 9000, 2250, 560}})),
              "Receiving: 14 edges, press 1 of 3");
    EXPECT_EQ(Status(), "Signal ended: 8 edges. Click Add.");
    EXPECT_EQ(Press(Join({{800000}, {9400, 4700, 600, 1750, 600, 600, 600}})),
              "Receiving: 8 edges, press 2 of 3");
    EXPECT_EQ(Status(), "Signal ended: 8 edges, 2 presses agree. Click Add.");
    EXPECT_EQ(Press(Join({{900000}, {9000, 4500, 560, 560, 560, 1690, 560}})),
              "Receiving: 8 edges, press 3 of 3");
    EXPECT_EQ(Status(), "The presses differ; press again");

    page.keyNameBox()->setText("Power");
    Click(page.addButton());
    ASSERT_EQ(db.keyCount(), 1);
    EXPECT_EQ(db.GetKey(0).samples, (std::vector<uint32_t>{9200, 4600, 580, 1720, 580, 580, 580}));
    EXPECT_EQ(Row(0), (QStringList{"   Power", "8"}));
    EXPECT_EQ(capture.dispatchHeld, 0);
}

// A press of a button learned already says so; Re-learn then gives that key the new code and keeps
// its name, its place and its Entries.
TEST_F(KeysPageLearningTest, APressOfAKnownKeyOffersToReLearnIt) {
    db.AppendKey("Mute", {9000, 4500, 560, 560, 560, 1690, 560});
    db.AppendKey("Power", {9900, 4950, 616, 1859, 616, 616, 616});
    db.EditSlot(0, 1, [](model::EntrySlot& slot) {
        slot.groupName = "TV";
        slot.entryName = "Off";
        slot.keyName = "Power";
        slot.entryInUse = 1;
    });
    page.RebuildFromModel();

    // Not learning and no key selected: Re-learn says what to do.
    page.keyList()->clearSelection();
    Click(page.reLearnButton());
    EXPECT_EQ(sink.texts(), std::vector<std::string>{capture::kNoKeyToReLearnMessage});
    EXPECT_EQ(capture.learningActive, 0);

    Click(page.newButton());
    Press(Join({{2000000}, kPowerCode}));
    EXPECT_EQ(Status(), "This is Power again: re-learn it?");
    EXPECT_EQ(page.keyList()->currentRow(), 1);
    Click(page.reLearnButton());
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"Mute", "Power"}));
    EXPECT_EQ(db.GetKey(1).samples, kPowerCode);
    EXPECT_EQ(db.Slot(0, 1).entryName, "Off");
    EXPECT_EQ(capture.learningActive, 0);
    EXPECT_TRUE(Status().isEmpty());

    // Selected and not learning: Re-learn starts learning for it, a second Re-learn replaces it.
    page.keyList()->selectRow(0);
    Click(page.reLearnButton());
    EXPECT_EQ(capture.learningActive, 1);
    Press({100000, 600, 500, 600});
    Click(page.reLearnButton());
    EXPECT_EQ(db.GetKey(0), (model::RemoteKey{"Mute", {600, 500, 600}}));
}

// While Test is on, each press shows the key it is recognised as, drawn under that key's code, or
// the key it came closest to; nothing is dispatched and learning stops.
TEST_F(KeysPageLearningTest, TestModeShowsWhatEachPressIsRecognisedAs) {
    db.AppendKey("Power", kPowerCode);
    db.AppendKey("Mute", {9000, 4500, 560, 560, 560, 1690, 560});
    page.RebuildFromModel();
    Click(page.newButton());
    Click(page.testButton());
    EXPECT_TRUE(page.testing());
    EXPECT_EQ(capture.learningActive, 0);
    EXPECT_EQ(capture.dispatchHeld, 1);
    EXPECT_EQ(Status(), "Test: press a button on the remote");

    Press(Join({{2000000}, kPowerCode}));
    EXPECT_EQ(Status(), "Recognised as Power");
    EXPECT_EQ(page.signalView()->picture().keyName, "Power");
    EXPECT_EQ(page.signalView()->picture().received, kPowerCode);

    Press(Join({{2000000}, kPowerCode, {40000}, kPowerCode}));
    EXPECT_EQ(Status(), "Recognised as Power (2 times)");

    std::vector<uint32_t> wrong = kPowerCode;
    wrong[3] = 3000;
    Press(Join({{2000000}, wrong}));
    EXPECT_EQ(Status(), "Not recognised: closest is Power, 1 durations outside the band");
    EXPECT_EQ(page.signalView()->picture().keyName, "Power");
    EXPECT_EQ(page.signalView()->picture().received, wrong);

    Click(page.testButton());
    EXPECT_FALSE(page.testing());
    EXPECT_EQ(capture.dispatchHeld, 0);
    EXPECT_TRUE(Status().isEmpty());
}

// Learning left on while another page is shown must not keep the remote from running Entries.
TEST_F(KeysPageLearningTest, DispatchIsHeldOnlyWhileThePageIsShownAndListening) {
    EXPECT_EQ(capture.dispatchHeld, 0);
    Click(page.newButton());
    EXPECT_EQ(capture.dispatchHeld, 1);
    page.hide();
    EXPECT_EQ(capture.dispatchHeld, 0);
    page.show();
    EXPECT_EQ(capture.dispatchHeld, 1);
}

TEST_F(KeysPageTest, ReturnAndEscapeInTheKeyNameBoxDoNothing) {
    Click(page.newButton());
    capture.AppendEdge(1);
    capture.AppendEdge(2);
    page.keyNameBox()->setText("Power");
    QTest::keyClick(page.keyNameBox(), Qt::Key_Return);
    QTest::keyClick(page.keyNameBox(), Qt::Key_Escape);
    EXPECT_EQ(db.keyCount(), 0);
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(page.keyNameBox()->text(), "Power");
}

}  // namespace
}  // namespace zembrix::ui
