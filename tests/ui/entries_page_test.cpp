// The "Application Control" page: adding Entries with their checks, the tree and the Group table in
// step, deleting, the Entry Info panel and the action controls.
#include "ui/entries_page.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "qt_test_app.h"
#include "ui/group_combo.h"
#include "ui/key_capture_edit.h"
#include "ui/target_window_dialog.h"

namespace zembrix::ui {
namespace {

using model::EntrySlot;
using model::KeyDatabase;
using model::RecordingMessageSink;

// Every test builds widgets, so each fixture calls this to get the shared QApplication first.
QApplication& App() { return testing::TestApp(); }

// Sends only KeyPress events, with Qt::Key_unknown and the X keysym as the native virtual key, so
// KeyCaptureEdit has to work from the keysym; no key releases are sent.
void PressKeys(KeyCaptureEdit* box, std::initializer_list<unsigned long> keysyms) {
    for (unsigned long keysym : keysyms) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, static_cast<quint32>(keysym),
                        0);
        QCoreApplication::sendEvent(box, &event);
    }
}

// The tree as text: "ROOT", then "  Group" and "    Entry" lines in display order.
std::vector<std::string> TreeLines(QTreeWidget* tree) {
    // A depth-first walk, two spaces per level, so children follow their parent in display order.
    std::vector<std::string> lines;
    // Held in a std::function so the lambda can call itself.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines.push_back(std::string(depth * 2, ' ') + item->text(0).toStdString());
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return lines;
}

// Expects ROOT as the only top-level item. Names compare as exact, case-sensitive displayed text,
// so "TV" and "tv" differ and a waiting Entry must be given with its " (no key)" suffix; an empty
// group returns ROOT and an empty entry returns the Group item.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& group, const QString& entry = QString()) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (group.isEmpty()) return root;
    for (int g = 0; g < root->childCount(); ++g) {
        QTreeWidgetItem* groupItem = root->child(g);
        if (groupItem->text(0) != group) continue;
        if (entry.isEmpty()) return groupItem;
        for (int e = 0; e < groupItem->childCount(); ++e)
            if (groupItem->child(e)->text(0) == entry) return groupItem->child(e);
    }
    // Null when no Group or Entry of that text exists; Select asserts against it.
    return nullptr;
}

// Four learned keys; nothing else.
class EntriesPageTest : public ::testing::Test {
  protected:
    // Keys 0 to 3 are Power, Play, Stop and VolUp in this order; each test picks a key by its
    // index in keyList. The page counts each call of its release callback in releases_, and
    // changed_ records each databaseChanged signal.
    EntriesPageTest() {
        App();
        for (const char* key : {"Power", "Play", "Stop", "VolUp"}) db_.AppendKey(key, {100, 200});
        page_ = std::make_unique<EntriesPage>(
            db_, sink_, [this] { ++releases_; }, nullptr);
        changed_ = std::make_unique<QSignalSpy>(page_.get(), &EntriesPage::databaseChanged);
    }

    // Fills the editor for a top-window Entry sending Ctrl + C.
    void Fill(const QString& group, const QString& entry, int key) {
        // Key indexes follow the fixture's keys, e.g. 0 is Power and 2 is Stop.
        page_->groupNameBox()->setText(group);
        page_->entryNameBox()->setText(entry);
        page_->keyList()->setCurrentIndex(key);
        // Ctrl + C is typed only into an empty box, so a command captured earlier, F5 for example,
        // is kept for the next Add.
        if (page_->commandBox()->captureText().empty()) PressKeys(page_->commandBox(), {XK_Control_L, XK_c});
    }

    void Add(const QString& group, const QString& entry, int key) {
        Fill(group, entry, key);
        page_->AddEntry();
    }

    void Select(const QString& group, const QString& entry = QString()) {
        QTreeWidgetItem* item = FindItem(page_->tree(), group, entry);
        ASSERT_NE(item, nullptr);
        page_->tree()->setCurrentItem(item);
    }

    // Counts the Entries still stored under a Group index, e.g. to show that a deleted Group's
    // index was emptied.
    int UsedSlots(int group) const {
        int used = 0;
        for (int k = 0; k < model::kSlotsPerGroup; ++k) used += db_.Slot(group, k).IsUsed() ? 1 : 0;
        return used;
    }

    // Filled only by the tests and the page; each test starts with four keys and no Groups.
    KeyDatabase db_;
    RecordingMessageSink sink_;
    int releases_ = 0;
    std::unique_ptr<EntriesPage> page_;
    std::unique_ptr<QSignalSpy> changed_;
};

// --- AddEntry's refusals, in their order, each changing nothing ---

struct Refusal {
    const char* name;
    std::function<void(EntriesPage&)> setUp;
    const char* message;
    model::MessageIcon icon = model::MessageIcon::kNone;
};

class AddEntryRefusals : public EntriesPageTest, public ::testing::WithParamInterface<Refusal> {};

// Fill makes a valid top-window Entry first, so each case breaks just what its setUp changes; when
// several things are broken, the message shows which check AddEntry makes first.
TEST_P(AddEntryRefusals, ShowTheirMessageAndChangeNothing) {
    Fill("TV", "On", 0);
    GetParam().setUp(*page_);
    page_->AddEntry();

    // Exactly one message, so a refusal stops at its first failed check.
    ASSERT_EQ(sink_.texts(), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(sink_.messages()[0].icon, GetParam().icon);
    EXPECT_EQ(sink_.messages()[0].buttons, model::MessageButtons::kOk);
    // Nothing reaches the model or the tree: no Group, no slot, no modified flag, no signal and no
    // release call.
    EXPECT_EQ(TreeLines(page_->tree()), std::vector<std::string>{"ROOT"});
    EXPECT_TRUE(db_.groupNames().empty());
    EXPECT_EQ(db_.CountUsedSlots(), 0);
    EXPECT_FALSE(db_.databaseModified);
    EXPECT_EQ(changed_->count(), 0);
    EXPECT_EQ(releases_, 0);
    // The boxes keep what the user typed, to be corrected.
    EXPECT_EQ(page_->entryNameBox()->text(), GetParam().name == std::string("EntryNameEmpty") ? "  " : "On");
}

// The values follow the order of AddEntry's checks. EverythingEmpty gets the Group message
// although key and Group are both missing, so the Group name is checked first; EntryNameEmpty also
// has no key but gets the name message, so the name comes before the key.
INSTANTIATE_TEST_SUITE_P(
    InOrder, AddEntryRefusals,
    ::testing::Values(Refusal{"EverythingEmpty",
                              [](EntriesPage& p) {
                                  // Empty Group name and no key together still give only the Group
                                  // message.
                                  p.groupNameBox()->clear();
                                  p.entryNameBox()->setText("On");
                                  p.keyList()->setCurrentIndex(-1);
                              },
                              "Error : Group Name Empty! "},
                      Refusal{"GroupNameOnlyBlanks", [](EntriesPage& p) { p.groupNameBox()->setText("   "); },
                              "Error : Group Name Empty! "},
                      Refusal{"EntryNameEmpty",
                              [](EntriesPage& p) {
                                  // Blanks alone count as an empty name, as blanks in the Group
                                  // name do.
                                  p.entryNameBox()->setText("  ");
                                  p.keyList()->setCurrentIndex(-1);
                              },
                              "Error : Entry Name Empty ! "},
                      Refusal{"NoKey", [](EntriesPage& p) { p.keyList()->setCurrentIndex(-1); },
                              "Error : No Key Selected!"},
                      Refusal{"TopWindowWithoutCommand",
                              [](EntriesPage& p) {
                                  // A lone modifier pressed and released leaves the box empty.
                                  QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, 0,
                                               XK_Alt_L, 0);
                                  // Alt pressed and then released leaves the capture box empty, so
                                  // the top-window Entry has no command.
                                  PressKeys(p.commandBox(), {XK_Alt_L});
                                  QCoreApplication::sendEvent(p.commandBox(), &up);
                              },
                              " Error : Command Empty!"},
                      Refusal{"LaunchWithoutPath", [](EntriesPage& p) { p.ChooseLaunchApplication(); },
                              "Error : No Application Specified To Launch!"},
                      Refusal{"TargetWindowNeverSet", [](EntriesPage& p) { p.ChooseTargetWindow(); },
                              "No window settings are specified for \"Specific window\" option, please click "
                              "settings-button to "
                              "set title/class.",
                              model::MessageIcon::kError}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Against an existing Group, a duplicate Entry name and a duplicate key are each refused without
// touching the stored Entry.
TEST_F(EntriesPageTest, RefusalsAgainstAnExistingGroupNameBothSidesAndChangeNothing) {
    Add("TV", "Power", 0);
    ASSERT_TRUE(sink_.texts().empty());
    EntrySlot before = db_.Slot(0, 0);
    // Reset so that the final check proves the refused Adds set nothing.
    db_.databaseModified = false;

    // A single scripted No answers the replace question; the key message that follows is only an
    // OK notice and needs none.
    sink_.ScriptAnswers({model::MessageAnswer::kNo});
    Add("TV", "Power", 1);
    Add("TV", "Toggle", 0);
    EXPECT_EQ(sink_.texts(),
              (std::vector<std::string>{
                  "Entry \"Power\" already exists in group \"TV\". Do you want to replace it ?",
                  "Key \"Power\" already associated with TV->Power"}));
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Power"}));
    // The whole slot compares equal, so the refused replace wrote no field.
    EXPECT_EQ(db_.Slot(0, 0), before);
    EXPECT_FALSE(db_.Slot(0, 1).IsUsed());
    EXPECT_FALSE(db_.databaseModified);
}

// Names are trimmed ("  TV  " becomes "TV", "  Power " becomes "Power"), while Groups differ by
// case, so "tv" becomes a second Group with its own Power on key 0.
TEST_F(EntriesPageTest, NewGroupsGoInTheTreeAndTableInCreationOrder) {
    Add("  TV  ", "  Power ", 0);
    page_->groupNameBox()->setText("tv");  // differs only in case: another Group
    // The name box still holds "  Power " and key 0 from the Add before, so only the Group
    // differs.
    page_->AddEntry();
    Add("Radio", "Tune", 2);

    EXPECT_TRUE(sink_.texts().empty());
    // Groups take indexes in creation order: TV 0, tv 1, Radio 2.
    EXPECT_EQ(db_.groupNames(), (std::vector<std::string>{"TV", "tv", "Radio"}));
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Power", "  tv",
                                                                  "    Power", "  Radio", "    Tune"}));
    EXPECT_EQ(db_.Slot(0, 0).groupName, "TV");
    EXPECT_EQ(db_.Slot(0, 0).entryName, "Power");
    EXPECT_EQ(db_.Slot(1, 0).groupName, "tv");
    // Key index 2 in the Radio Add stores the key's name, Stop.
    EXPECT_EQ(db_.Slot(2, 2).keyName, "Stop");
    // Adding Entries never changes the active Group.
    EXPECT_EQ(db_.activeGroup(), 0);
    EXPECT_TRUE(db_.databaseModified);
    // Each successful Add emits one signal and calls the release callback once: three of each.
    EXPECT_EQ(changed_->count(), 3);
    EXPECT_EQ(releases_, 3);
    // The editor keeps its contents after adding.
    EXPECT_EQ(page_->groupNameBox()->text(), "Radio");
    EXPECT_EQ(page_->commandBox()->text(), "Ctrl + C");
}

// Entries are listed in the order they were added, not by key index: Volume on key 3 before Power
// on key 0.
TEST_F(EntriesPageTest, EntriesStayInTheOrderTheyWereAdded) {
    Add("TV", "Volume", 3);
    Add("TV", "Power", 0);
    // The order survives a rebuild from the model, so it is kept in the model and not only in the
    // tree.
    page_->RebuildFromModel();
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  TV", "    Volume", "    Power"}));
}

// All kGroupCount Groups, G0 to G29, are created directly in the database, so only the page's
// check is tested.
TEST_F(EntriesPageTest, ThirtyGroupsRefuseANewOneButTakeEntriesForExistingOnes) {
    for (int g = 0; g < model::kGroupCount; ++g) db_.AddGroup("G" + std::to_string(g));
    page_->RebuildFromModel();

    // G30 would be a new Group and is refused; nothing is stored.
    Add("G30", "On", 0);
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"MAX 30 Groups supported"});
    EXPECT_EQ(db_.groupCount(), 30);
    EXPECT_EQ(db_.CountUsedSlots(), 0);

    sink_.Clear();
    // G29 exists, so its Entry is accepted at Group 29, key 0.
    Add("G29", "On", 0);
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(db_.Slot(29, 0).entryName, "On");
}

// Each action kind stores only its own fields, and a PortAssignment made before stays with its
// slot.
TEST_F(EntriesPageTest, StoresEachActionAsItsKindRequires) {
    // A PortAssignment made earlier for key 1 of "TV" stays with the slot.
    db_.AddGroup("TV");
    EntrySlot port;
    port.groupName = "TV";
    port.keyName = "Play";
    port.portAssigned = 1;
    port.portData = 0x5A;
    db_.SetSlot(0, 1, port);
    page_->RebuildFromModel();
    page_->repeatDelayBox()->setChecked(true);

    Add("TV", "Top", 0);
    EntrySlot top = db_.Slot(0, 0);
    EXPECT_EQ(top.actionKind, model::kTopWindow);
    EXPECT_EQ(top.commandText, "Ctrl + C");
    // The key codes the capture box recorded for Ctrl + C, followed by zeros.
    EXPECT_EQ(top.keyCodes, (std::array<int32_t, 5>{17, 67, 0, 0, 0}));
    EXPECT_EQ(top.repeatDelayEnabled, 1);
    EXPECT_EQ(top.entryInUse, 1);

    // The finder's last OK is reused without opening it again.
    TargetWindowDialog* dialog = page_->targetWindowDialog();
    dialog->titleEdit()->setText("Player");
    dialog->classEdit()->setText("MediaPlayer");
    dialog->matchByClassBox()->setChecked(true);
    dialog->accept();
    page_->ChooseTargetWindow();
    page_->repeatDelayBox()->setChecked(false);
    // Key 1 holds the earlier PortAssignment; the Entry is written over it and the port fields
    // survive.
    Add("TV", "Target", 1);
    EntrySlot target = db_.Slot(0, 1);
    EXPECT_EQ(target.actionKind, model::kTargetWindow);
    EXPECT_EQ(target.windowTitle, "Player");
    EXPECT_EQ(target.windowClass, "MediaPlayer");
    EXPECT_EQ(target.matchByClass, 1);
    // Only the class box was ticked, so title matching is off.
    EXPECT_EQ(target.matchByTitle, 0);
    EXPECT_EQ(target.commandText, "Ctrl + C");
    EXPECT_EQ(target.repeatDelayEnabled, 0);
    EXPECT_EQ(target.portAssigned, 1);
    EXPECT_EQ(target.portData, 0x5A);

    // Launching needs no command: a captured one is not stored.
    page_->ChooseLaunchApplication();
    page_->applicationPathBox()->setText("/usr/bin/player --fullscreen");
    Add("TV", "Launch", 2);
    EntrySlot launch = db_.Slot(0, 2);
    EXPECT_EQ(launch.actionKind, model::kLaunchApplication);
    EXPECT_EQ(launch.applicationPath, "/usr/bin/player --fullscreen");
    EXPECT_EQ(launch.commandText, "");
    EXPECT_EQ(launch.keyCodes, (std::array<int32_t, 5>{}));
    EXPECT_EQ(launch.windowTitle, "");
    EXPECT_TRUE(sink_.texts().empty());
    // Three Entries were added, so the release callback ran three times.
    EXPECT_EQ(releases_, 3);
}

// Every key pressed in the box is recorded; the button beside it is the way to empty it, after
// which a top-window Entry is refused as empty.
// The two window dialogs are made when first wanted; the choice made before about typing in the
// Target Window Settings reaches it then.
TEST_F(EntriesPageTest, WindowDialogsAreMadeWhenFirstWanted) {
    // No dialog exists until one is asked for; the read-only choice made before is remembered and
    // given to it when it is made.
    EXPECT_TRUE(page_->findChildren<TargetWindowDialog*>().isEmpty());
    page_->SetReadOnlyStrings(false);
    TargetWindowDialog* target = page_->targetWindowDialog();
    ASSERT_EQ(page_->findChildren<TargetWindowDialog*>().size(), 1);
    EXPECT_FALSE(target->readOnlyStrings());
    page_->SetReadOnlyStrings(true);
    // A change made after the dialog exists reaches it at once.
    EXPECT_TRUE(target->readOnlyStrings());
    // The same dialog is returned on every call.
    EXPECT_EQ(page_->targetWindowDialog(), target);
    TargetWindowDialog* group = page_->groupWindowDialog();
    EXPECT_NE(group, target);
    EXPECT_EQ(group->QWidget::windowTitle(), "Group Window");
    // The group dialog is a separate instance and stays editable although the page's read-only
    // setting is now true.
    EXPECT_FALSE(group->readOnlyStrings());
}

TEST_F(EntriesPageTest, ClearButtonEmptiesTheCommandBox) {
    // Found by object name, so the name is part of what the tests depend on.
    auto* clear = page_->findChild<QToolButton*>(QStringLiteral("clearCommandButton"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->toolTip().isEmpty());
    Fill("TV", "On", 0);
    // Backspace is captured as a key like any other rather than deleting text, hence the separate
    // clear button.
    PressKeys(page_->commandBox(), {XK_Control_L, XK_BackSpace});
    ASSERT_EQ(page_->commandBox()->captureText(), "Ctrl + Backspace");

    clear->click();
    EXPECT_EQ(page_->commandBox()->text(), "");
    // Clearing empties the key codes as well as the text.
    EXPECT_EQ(page_->commandBox()->FirstKeyCodes(), (std::array<int32_t, 5>{}));
    page_->AddEntry();
    // After clearing, a top-window Entry is refused for its empty command.
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{" Error : Command Empty!"});
}

// With Launch chosen, the empty command box is not checked.
TEST_F(EntriesPageTest, LaunchEntryWithEmptyCommandBoxIsAccepted) {
    page_->groupNameBox()->setText("PC");
    page_->entryNameBox()->setText("Browser");
    page_->keyList()->setCurrentIndex(0);
    page_->ChooseLaunchApplication();
    page_->applicationPathBox()->setText("/usr/bin/browser");
    page_->AddEntry();
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(db_.Slot(0, 0).applicationPath, "/usr/bin/browser");
}

// --- Editing ---

TEST_F(EntriesPageTest, SelectingAnEntryLoadsEveryFieldIntoTheEditor) {
    // Longer than the Entry Info box, so its tooltip is checked below.
    const QString longPath = QStringLiteral("/usr/local/share/player/bin/media-player --fullscreen --no-osd");
    page_->repeatDelayBox()->setChecked(true);
    // Values set straight on the dialog; ChooseTargetWindow then uses them for the next Entry.
    page_->targetWindowDialog()->SetWindowValues("MediaPlayer", "Player", 1, 0);
    page_->ChooseTargetWindow();
    Add("TV", "Target", 1);
    page_->repeatDelayBox()->setChecked(false);
    page_->ChooseLaunchApplication();
    page_->applicationPathBox()->setText(longPath);
    Add("PC", "Launch", 2);
    // Reset after both Adds, so the values checked below can only come from the selected slot.
    page_->targetWindowDialog()->SetWindowValues("", "", 0, 0);
    ASSERT_TRUE(sink_.texts().empty());

    Select("TV", "Target");
    EXPECT_EQ(page_->groupNameBox()->text(), "TV");
    EXPECT_EQ(page_->entryNameBox()->text(), "Target");
    EXPECT_EQ(page_->keyList()->currentText(), "Play");
    EXPECT_EQ(page_->commandBox()->text(), "Ctrl + C");
    EXPECT_EQ(page_->commandBox()->FirstKeyCodes(), (std::array<int32_t, 5>{17, 67, 0, 0, 0}));
    EXPECT_TRUE(page_->targetWindowButton()->isChecked());
    EXPECT_TRUE(page_->settingsButton()->isEnabled());
    EXPECT_EQ(page_->targetWindowDialog()->windowClass(), "MediaPlayer");
    EXPECT_EQ(page_->targetWindowDialog()->matchByClass(), 1);
    EXPECT_TRUE(page_->repeatDelayBox()->isChecked());
    // The path box is emptied for a non-launch Entry rather than keeping an earlier path.
    EXPECT_EQ(page_->applicationPathBox()->text(), "");

    Select("PC", "Launch");
    EXPECT_EQ(page_->groupNameBox()->text(), "PC");
    EXPECT_EQ(page_->keyList()->currentText(), "Stop");
    EXPECT_TRUE(page_->launchButton()->isChecked());
    EXPECT_TRUE(page_->applicationPathBox()->isEnabled());
    EXPECT_EQ(page_->applicationPathBox()->text(), longPath);
    // A launch Entry loads an empty command box.
    EXPECT_EQ(page_->commandBox()->text(), "");
    EXPECT_FALSE(page_->repeatDelayBox()->isChecked());
    // The Entry Info path is wider than its place: its tooltip shows it whole.
    QString infoToolTip;
    // The Entry Info box is found by its text, leaving out the editor's own path box.
    for (QLineEdit* box : page_->findChildren<QLineEdit*>())
        if (box != page_->applicationPathBox() && box->text() == longPath) infoToolTip = box->toolTip();
    EXPECT_EQ(infoToolTip, longPath);

    // A Group item fills the Group name only.
    page_->entryNameBox()->setText("typed");
    // Selecting a Group item leaves the typed Entry name in place.
    Select("TV");
    EXPECT_EQ(page_->groupNameBox()->text(), "TV");
    EXPECT_EQ(page_->entryNameBox()->text(), "typed");
}

TEST_F(EntriesPageTest, UpdateReplacesTheSelectedEntryInPlace) {
    Add("TV", "Volume", 3);
    Add("TV", "Power", 0);
    // A port byte on Power's slot, which later moves must leave where it is.
    db_.EditSlot(0, 0, [](EntrySlot& slot) {  // a port byte on Power's key stays on the key
        slot.portAssigned = 1;
        slot.portData = 0x21;
    });
    Select("TV", "Volume");
    // Reset so that the counts at the end cover the four updates only.
    changed_->clear();
    releases_ = 0;

    page_->entryNameBox()->setText("Loud");
    // Pressing F5 replaces the loaded Ctrl + C in the capture box.
    PressKeys(page_->commandBox(), {XK_F5});
    page_->updateButton()->click();
    EXPECT_TRUE(sink_.texts().empty());
    // Renamed in place: the Entry keeps its position before Power.
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Loud", "    Power"}));
    EXPECT_EQ(db_.Slot(0, 3).entryName, "Loud");
    EXPECT_EQ(db_.Slot(0, 3).commandText, "F5");
    EXPECT_EQ(page_->tree()->currentItem()->text(0), "Loud");
    EXPECT_EQ(page_->entryInfo()[0], "Loud");

    // To another key: the old slot empties; Power's port byte stays where it was.
    page_->keyList()->setCurrentIndex(2);
    page_->UpdateEntry();
    EXPECT_FALSE(db_.Slot(0, 3).IsUsed());
    EXPECT_EQ(db_.Slot(0, 2).entryName, "Loud");
    EXPECT_EQ(db_.Slot(0, 2).keyName, "Stop");
    EXPECT_EQ(db_.Slot(0, 0).portData, 0x21);
    EXPECT_EQ(db_.Slot(0, 0).entryName, "Power");

    // To another Group: the old one goes with its last Entry... unless something else is in it.
    Select("TV", "Power");
    page_->groupNameBox()->setText("Radio");
    page_->UpdateEntry();
    EXPECT_EQ(db_.groupNames(), (std::vector<std::string>{"TV", "Radio"}));
    EXPECT_EQ(db_.Slot(1, 0).entryName, "Power");
    EXPECT_EQ(db_.Slot(0, 0).portAssigned, 1);
    // TV now has no Entries, but it still holds the port byte, so it is kept and shown empty.
    Select("TV", "Loud");
    page_->groupNameBox()->setText("Radio");
    page_->UpdateEntry();
    EXPECT_EQ(db_.groupNames(), (std::vector<std::string>{"TV", "Radio"})) << "TV keeps its port byte";
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  TV", "  Radio", "    Power", "    Loud"}));
    // Four successful updates, four signals and four release calls.
    EXPECT_EQ(changed_->count(), 4);
    EXPECT_EQ(releases_, 4);
    EXPECT_TRUE(sink_.texts().empty());
}

// Names from older files may be Windows-1252 bytes ("Gr\xFCppe"): shown as such, selected, updated,
// found again when typed, and deleted, with the stored bytes kept as they were.
TEST_F(EntriesPageTest, LegacyNamesAreShownSelectedUpdatedAndDeletedByTheirBytes) {
    // Stored as Windows-1252 bytes; the tree shows their UTF-8 form, and selecting or typing that
    // form finds the stored names.
    const std::string group = "Gr\xFCppe";
    const std::string entry = "L\xE9ger";
    db_.AddGroup(group);
    EntrySlot slot;
    slot.groupName = group;
    slot.entryName = entry;
    slot.keyName = "Power";
    slot.commandText = "Ctrl + C";
    slot.keyCodes = {17, 67, 0, 0, 0};
    slot.entryInUse = 1;
    db_.SetSlot(0, 0, slot);
    page_->RebuildFromModel();
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  Gr\xC3\xBCppe", "    L\xC3\xA9ger"}));

    Select(QString::fromUtf8("Gr\xC3\xBCppe"), QString::fromUtf8("L\xC3\xA9ger"));
    EXPECT_EQ(page_->groupNameBox()->text(), QString::fromUtf8("Gr\xC3\xBCppe"));
    PressKeys(page_->commandBox(), {XK_F5});
    page_->UpdateEntry();
    EXPECT_TRUE(sink_.texts().empty());
    // After the update the stored names keep their original bytes, not the UTF-8 shown.
    EXPECT_EQ(db_.groupNames(), std::vector<std::string>{group});
    EXPECT_EQ(db_.Slot(0, 0).entryName, entry);
    EXPECT_EQ(db_.Slot(0, 0).commandText, "F5");

    // Typed as shown, the name is the existing Group's, not a second one.
    Add(QString::fromUtf8("Gr\xC3\xBCppe"), "Play", 1);
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(db_.groupNames(), std::vector<std::string>{group});
    EXPECT_EQ(db_.Slot(0, 1).groupName, group);

    Select(QString::fromUtf8("Gr\xC3\xBCppe"), QString::fromUtf8("L\xC3\xA9ger"));
    // With no answer scripted, the deletion goes ahead after the question.
    page_->DeleteEntry();
    // The question names them as shown.
    EXPECT_EQ(sink_.texts(),
              std::vector<std::string>{"Delete the Entry \"L\xC3\xA9ger\" of the Group \"Gr\xC3\xBCppe\"?"});
    EXPECT_FALSE(db_.Slot(0, 0).IsUsed());
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  Gr\xC3\xBCppe", "    Play"}));
}

// Each case changes one thing on the loaded Power Entry; Update refuses with the same message Add
// would give and leaves both Entries as they were.
TEST_F(EntriesPageTest, UpdateKeepsTheChecksOfAddAndNeverOverwritesAnotherEntry) {
    struct Case {
        const char* name;
        std::function<void(EntriesPage&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"no Entry selected", [](EntriesPage& p) { p.tree()->setCurrentItem(p.tree()->topLevelItem(0)); },
         "Error : No Entry selected "},
        {"empty Group name", [](EntriesPage& p) { p.groupNameBox()->clear(); }, "Error : Group Name Empty! "},
        {"empty name", [](EntriesPage& p) { p.entryNameBox()->setText(" "); }, "Error : Entry Name Empty ! "},
        {"another Entry's name", [](EntriesPage& p) { p.entryNameBox()->setText("Play"); },
         "Entry \"Play\" already exists in group \"TV\""},
        {"another Entry's key", [](EntriesPage& p) { p.keyList()->setCurrentIndex(1); },
         "Key \"Play\" already associated with TV->Play"},
    };
    Add("TV", "Power", 0);
    Add("TV", "Play", 1);
    db_.databaseModified = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.Clear();
        // Going through ROOT reloads the editor from Power, undoing the edit of the case before.
        Select(QString());  // away and back, so that the editor is loaded afresh
        Select("TV", "Power");
        c.edit(*page_);
        page_->UpdateEntry();
        EXPECT_EQ(sink_.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(db_.Slot(0, 0).entryName, "Power");
        EXPECT_EQ(db_.Slot(0, 1).entryName, "Play");
        EXPECT_EQ(db_.CountUsedSlots(), 2);
        // Each refusal leaves the modified flag cleared.
        EXPECT_FALSE(db_.databaseModified);
    }
}

// Adding an existing name asks with Yes and No; Yes moves the Entry to the new key and frees its
// old slot.
TEST_F(EntriesPageTest, AddOnAnExistingNameReplacesItAfterAsking) {
    Add("TV", "Power", 0);
    Add("TV", "Mute", 3);
    sink_.ScriptAnswers({model::MessageAnswer::kYes});
    page_->groupNameBox()->setText("TV");
    page_->entryNameBox()->setText("Power");
    page_->keyList()->setCurrentIndex(2);
    PressKeys(page_->commandBox(), {XK_F7});
    page_->AddEntry();
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].buttons, model::MessageButtons::kYesNo);
    EXPECT_FALSE(db_.Slot(0, 0).IsUsed());
    // The replacement is stored on key 2, Stop, with the new F7 command.
    EXPECT_EQ(db_.Slot(0, 2).entryName, "Power");
    EXPECT_EQ(db_.Slot(0, 2).commandText, "F7");
    // The replaced Entry keeps its place before Mute in the tree.
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Power", "    Mute"}));
}

// --- Deleting ---

TEST_F(EntriesPageTest, LastEntryTakesItsGroupAlongAndLaterGroupsMoveDown) {
    // Groups get indexes A 0, B 1, C 2, each with one Entry on its own key.
    Add("A", "a1", 0);
    Add("B", "b1", 1);
    Add("C", "c1", 2);
    db_.SetActiveGroup(2);
    changed_->clear();

    Select("A", "a1");
    page_->DeleteEntry();

    // When it is the Group's last Entry, the question says that the Group goes as well.
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"Delete the Entry \"a1\" of the Group \"A\"? It is the "
                                                      "Group's last Entry: the Group goes with it."});
    EXPECT_EQ(db_.groupNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  B", "    b1", "  C", "    c1"}));
    // The later Groups move down one index with their slots: B to 0, C to 1, and index 2 is
    // emptied.
    EXPECT_EQ(db_.Slot(0, 1).entryName, "b1");
    EXPECT_EQ(db_.Slot(1, 2).entryName, "c1");
    EXPECT_EQ(UsedSlots(2), 0);
    // The active index follows its Group, C, from 2 to 1.
    EXPECT_EQ(db_.activeGroup(), 1) << "the active Group is still C";
    EXPECT_EQ(changed_->count(), 1);

    // A new Group now takes the free index after C, not one still in use.
    Add("D", "d1", 3);
    EXPECT_EQ(db_.FindGroup("D"), 2);
    EXPECT_EQ(db_.Slot(2, 3).entryName, "d1");
}

// Entries that wait for a key of their name show greyed under their Group (made for them when it has
// nothing else); a key of that name takes one back, and only Delete removes one, after asking.
TEST_F(EntriesPageTest, WaitingEntriesShowGreyedUnderTheirGroupUntilTheirKeyComes) {
    // Waiting Entries are held apart from the slots until a key of their name exists.
    Add("TV", "on", 0);
    const auto waiting = [](const char* group, const char* entry, const char* key) {
        model::EntrySlot slot;
        slot.groupName = group;
        slot.entryName = entry;
        slot.keyName = key;
        slot.entryInUse = 1;
        return slot;
    };
    // Radio is not in the database, but the tree makes a Group item for its waiting Entry.
    db_.waitingSlots = {waiting("TV", "louder", "Louder"), waiting("Radio", "tune", "Tune")};
    page_->RebuildFromModel();
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  TV", "    on", "    louder (no key)", "  Radio",
                                        "    tune (no key)"}));
    QTreeWidgetItem* item = FindItem(page_->tree(), "TV", "louder (no key)");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->foreground(0).color(), QColor(Qt::gray));

    // A new key named Louder becomes index 4; the rebuild stores the waiting Entry in slot 4 of TV
    // and drops its suffix.
    db_.AppendKey("Louder", {300, 300});
    page_->RebuildFromModel();
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    on", "    louder",
                                                                  "  Radio", "    tune (no key)"}));
    EXPECT_EQ(db_.Slot(0, 4).entryName, "louder");

    changed_->clear();
    Select("Radio", "tune (no key)");
    // Deleting a waiting Entry removes it from waitingSlots; Radio held nothing else and leaves
    // the tree.
    page_->DeleteEntry();
    EXPECT_EQ(sink_.texts().back(), "Delete the Entry \"tune\" of the Group \"Radio\"?");
    EXPECT_TRUE(db_.waitingSlots.empty());
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    on", "    louder"}));
    EXPECT_EQ(changed_->count(), 1);
}

// Deleting the last Entry of "music" removes that Group only; "Music" keeps its index and Entry.
TEST_F(EntriesPageTest, GroupsDifferingOnlyInCaseLoseTheRightOne) {
    Add("Music", "Play", 1);
    Add("music", "Play", 1);
    Select("music", "Play");
    page_->DeleteEntry();
    EXPECT_EQ(db_.groupNames(), std::vector<std::string>{"Music"});
    EXPECT_EQ(db_.Slot(0, 1).groupName, "Music");
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  Music", "    Play"}));
}

// Deleting an Entry clears its own fields but keeps the slot's Group, key name and PortAssignment.
TEST_F(EntriesPageTest, DeletingAnEntryKeepsThePortAssignmentOfItsSlot) {
    Add("TV", "Power", 0);
    Add("TV", "Play", 1);
    db_.EditSlot(0, 0, [](EntrySlot& slot) {
        slot.portAssigned = 1;
        slot.portData = 0x81;
    });
    Select("TV", "Power");
    page_->DeleteEntry();
    EntrySlot slot = db_.Slot(0, 0);
    EXPECT_EQ(slot.entryInUse, 0);
    EXPECT_EQ(slot.entryName, "");
    EXPECT_EQ(slot.commandText, "");
    EXPECT_EQ(slot.keyCodes, (std::array<int32_t, 5>{}));
    EXPECT_EQ(slot.groupName, "TV");
    EXPECT_EQ(slot.keyName, "Power");
    EXPECT_EQ(slot.portData, 0x81);

    // Its last Entry gone, the Group stays while it still owns the PortAssignment.
    Select("TV", "Play");
    page_->DeleteEntry();
    EXPECT_EQ(db_.groupNames(), std::vector<std::string>{"TV"});
    EXPECT_EQ(db_.Slot(0, 0).portAssigned, 1);
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV"}));
}

// Delete asks first, naming what goes; No keeps everything.
TEST_F(EntriesPageTest, DeleteAsksNamingWhatGoesAndNoKeepsIt) {
    // TV's slot 3 is given a port byte, counted in the Group's question below.
    Add("TV", "Power", 0);
    Add("TV", "Play", 1);
    Add("Radio", "On", 2);
    db_.EditSlot(0, 3, [](EntrySlot& slot) {
        slot.groupName = "TV";
        slot.keyName = "VolUp";
        slot.portAssigned = 1;
        slot.portData = 0x81;
    });
    page_->RebuildFromModel();
    db_.databaseModified = false;
    changed_->clear();
    // One No for each of the three questions below.
    sink_.ScriptAnswers({model::MessageAnswer::kNo, model::MessageAnswer::kNo, model::MessageAnswer::kNo});
    // An empty Entry name selects the Group item, so the second pass asks about deleting TV as a
    // whole.
    for (const QString& entry : {QString("Power"), QString()}) {
        Select("TV", entry);
        page_->deleteButton()->click();
    }
    Select("Radio");
    page_->deleteButton()->click();
    // The Group questions count the Entries and list their names, and mention Device Control bytes
    // only when the Group holds any.
    EXPECT_EQ(sink_.texts(),
              (std::vector<std::string>{
                  "Delete the Entry \"Power\" of the Group \"TV\"?",
                  "Delete the Group \"TV\" and its 2 Entries (Power, Play)? Its 1 Device Control "
                  "byte goes too.",
                  "Delete the Group \"Radio\" and its 1 Entry (On)?"}));
    for (const auto& message : sink_.messages()) {
        EXPECT_EQ(message.buttons, model::MessageButtons::kYesNo);
        EXPECT_EQ(message.icon, model::MessageIcon::kQuestion);
    }
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  TV", "    Power", "    Play", "  Radio", "    On"}));
    // Every answer was No, so nothing is changed or signalled.
    EXPECT_FALSE(db_.databaseModified);
    EXPECT_EQ(changed_->count(), 0);
}

// Delete with a Group selected takes the Group with its Entries and Device Control bytes.
TEST_F(EntriesPageTest, DeleteOnAGroupDeletesItWithAllItHolds) {
    // TV 0, Radio 1, Lights 2; Radio also gets a port byte on slot 0.
    Add("TV", "Power", 0);
    Add("Radio", "On", 1);
    Add("Radio", "Off", 2);
    Add("Lights", "Dim", 3);
    db_.EditSlot(1, 0, [](EntrySlot& slot) {
        slot.groupName = "Radio";
        slot.keyName = "Power";
        slot.portAssigned = 1;
    });
    // Lights is active and must stay active after moving down.
    db_.SetActiveGroup(2);
    page_->RebuildFromModel();
    changed_->clear();

    Select("Radio");
    page_->deleteButton()->click();
    EXPECT_EQ(sink_.texts(),
              std::vector<std::string>{"Delete the Group \"Radio\" and its 2 Entries (On, Off)? "
                                       "Its 1 Device Control byte goes too."});
    EXPECT_EQ(db_.groupNames(), (std::vector<std::string>{"TV", "Lights"}));
    EXPECT_EQ(TreeLines(page_->tree()),
              (std::vector<std::string>{"ROOT", "  TV", "    Power", "  Lights", "    Dim"}));
    // Lights moves from index 2 to 1 with its slots; index 2 is emptied.
    EXPECT_EQ(db_.Slot(1, 3).entryName, "Dim");
    EXPECT_EQ(UsedSlots(2), 0);
    EXPECT_EQ(db_.activeGroup(), 1) << "the active Group is still Lights";
    EXPECT_TRUE(db_.databaseModified);
    EXPECT_EQ(changed_->count(), 1);

    // A Group of the same name made afterwards starts empty.
    Add("Radio", "Off", 2);
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Power", "  Lights",
                                                                  "    Dim", "  Radio", "    Off"}));
}

// With ROOT selected, Delete shows nothing and removes nothing.
TEST_F(EntriesPageTest, DeleteOnRootDoesNothingAndAStaleEntryIsRefused) {
    Add("TV", "Power", 0);
    db_.databaseModified = false;
    Select(QString());
    page_->DeleteEntry();
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(db_.Slot(0, 0).entryInUse, 1);
    EXPECT_FALSE(db_.databaseModified);

    // The item no longer matches the Entry shown for it (renamed behind the page's back).
    Select("TV", "Power");
    // The database is changed without a rebuild; Delete compares the slot with the Entry shown and
    // refuses because they differ.
    db_.EditSlot(0, 0, [](EntrySlot& slot) { slot.entryName = "Renamed"; });
    page_->DeleteEntry();
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"Error : No Entry selected "});
    EXPECT_EQ(db_.Slot(0, 0).entryInUse, 1);
}

TEST_F(EntriesPageTest, DeleteAfterKeysMovedClearsTheShownEntryNotItsOldSlot) {
    Add("TV", "Power", 0);
    Add("TV", "Stop", 2);
    Select("TV", "Stop");
    // Deleting key 0 moves Stop's slot from 2 to 1; Power's Entry goes with its key.
    db_.DeleteKey(0);  // the Keys page: slot 2 moves to 1, "Power" goes with its key
    page_->RebuildFromModel();
    // After the rebuild the selected Entry points at the slot's new index.
    ASSERT_EQ(page_->selectedEntry().key, 1);
    EXPECT_EQ(page_->keyList()->currentText(), "Stop") << "the chosen key follows its name";

    // Index 0 is now Play, since the key list lost Power.
    Add("TV", "Play", 0);  // key "Play", now index 0
    Select("TV", "Stop");
    // The deletion clears Stop's current slot 1 and leaves Play in slot 0.
    page_->DeleteEntry();
    EXPECT_EQ(db_.Slot(0, 0).entryName, "Play");
    EXPECT_EQ(db_.Slot(0, 1).entryInUse, 0);
}

// --- Showing ---

struct InfoCase {
    const char* name;
    std::function<void(EntriesPage&)> setUp;
    const char* window;
    const char* info;
};

class ShowSelectedItemTexts : public EntriesPageTest, public ::testing::WithParamInterface<InfoCase> {};

// Entry Info holds seven texts: name, Group, key, command, action kind, detail and trigger. A
// launch case, whose detail starts with '/', shows no command.
TEST_P(ShowSelectedItemTexts, NameTheActionAndItsDetail) {
    GetParam().setUp(*page_);
    Add("TV", "Power", 1);
    ASSERT_TRUE(sink_.texts().empty());
    // Cleared so that selecting the Entry must fill the Group name again.
    page_->groupNameBox()->clear();
    Select("TV", "Power");
    EXPECT_EQ(page_->entryInfo(),
              (std::vector<QString>{"Power", "TV", "Play", GetParam().info[0] == '/' ? "" : "Ctrl + C",
                                    GetParam().window, GetParam().info, "Pressed"}));
    EXPECT_EQ(page_->groupNameBox()->text(), "TV");
    EXPECT_EQ(page_->selectedEntry().group, 0);
    // Key index 1 is Play.
    EXPECT_EQ(page_->selectedEntry().key, 1);
}

// Accepts the dialog with the given matchers ticked and makes the next Entry a specific-window
// one.
void ConfirmTarget(EntriesPage& page, bool byTitle, bool byClass) {
    TargetWindowDialog* dialog = page.targetWindowDialog();
    dialog->titleEdit()->setText("Player");
    dialog->classEdit()->setText("MediaPlayer");
    dialog->matchByTitleBox()->setChecked(byTitle);
    dialog->matchByClassBox()->setChecked(byClass);
    dialog->accept();
    page.ChooseTargetWindow();
}

// The detail texts are compared exactly, the leading space of " Title + Class" included.
INSTANTIATE_TEST_SUITE_P(
    Actions, ShowSelectedItemTexts,
    ::testing::Values(InfoCase{"TopWindow", [](EntriesPage&) {}, "Top Window", ""},
                      InfoCase{"TitleAndClass", [](EntriesPage& p) { ConfirmTarget(p, true, true); },
                               "Specific Window", " Title + Class"},
                      InfoCase{"ClassOnly", [](EntriesPage& p) { ConfirmTarget(p, false, true); },
                               "Specific Window", "Class"},
                      InfoCase{"TitleOnly", [](EntriesPage& p) { ConfirmTarget(p, true, false); },
                               "Specific Window", "Title"},
                      InfoCase{"Launch",
                               [](EntriesPage& p) {
                                   p.ChooseLaunchApplication();
                                   p.applicationPathBox()->setText("/opt/tv/viewer");
                               },
                               "Launch Application", "/opt/tv/viewer"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

// A Group item empties all seven info texts but leaves the last selected Entry record as it was;
// ROOT empties the Group name.
TEST_F(EntriesPageTest, SelectingRootOrAGroupClearsTheInfoAndSetsTheGroupName) {
    Add("TV", "Power", 0);
    Select("TV", "Power");
    Select("TV");
    EXPECT_EQ(page_->entryInfo(), std::vector<QString>(7));
    EXPECT_EQ(page_->groupNameBox()->text(), "TV");
    EXPECT_EQ(page_->selectedEntry().slot.entryName, "Power") << "the record changes only with an Entry";
    Select(QString());
    EXPECT_EQ(page_->groupNameBox()->text(), "");
}

// --- Action controls, Browse, Return and Escape ---

TEST_F(EntriesPageTest, ActionButtonsEnableTheirControls) {
    // In order: settings button, application path box, browse button.
    auto enabled = [&] {
        return std::vector<bool>{page_->settingsButton()->isEnabled(),
                                 page_->applicationPathBox()->isEnabled(),
                                 page_->browseButton()->isEnabled()};
    };
    // Top Window is the default choice and needs none of the three controls.
    EXPECT_TRUE(page_->topWindowButton()->isChecked());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    page_->targetWindowButton()->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
    page_->launchButton()->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
    page_->topWindowButton()->click();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
}

// The settings button opens the dialog; a zero-delay timer on the dialog fills it in and answers
// once the event loop runs, and the click returns after the dialog has closed.
TEST_F(EntriesPageTest, CancellingTheTargetWindowSettingsLeavesTheEntryAsItWas) {
    TargetWindowDialog* dialog = page_->targetWindowDialog();
    page_->targetWindowButton()->click();
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->titleEdit()->setText("Player");
        dialog->classEdit()->setText("MediaPlayer");
        dialog->matchByClassBox()->setChecked(true);
        // An OK with match-by-class ticked and a class given is accepted.
        dialog->okButton()->click();
    });
    page_->settingsButton()->click();
    Add("TV", "Target", 0);
    Select("TV", "Target");

    // Changes in the dialog, a refused OK among them, then Cancel.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->titleEdit()->setText("Other");
        dialog->classEdit()->clear();
        dialog->matchByTitleBox()->setChecked(true);
        // Match by class is still ticked with the class cleared, so this OK is refused with a
        // message; the reject that follows closes the dialog.
        dialog->okButton()->click();
        dialog->reject();
    });
    page_->settingsButton()->click();
    EXPECT_TRUE(page_->targetWindowButton()->isChecked());
    EXPECT_TRUE(page_->settingsButton()->isEnabled());

    // The update stores the values accepted before, not the cancelled ones.
    page_->UpdateEntry();
    const EntrySlot& slot = db_.Slot(0, 0);
    EXPECT_EQ(slot.actionKind, model::kTargetWindow);
    EXPECT_EQ(slot.windowTitle, "Player");
    EXPECT_EQ(slot.windowClass, "MediaPlayer");
    EXPECT_EQ(slot.matchByTitle, 0);
    EXPECT_EQ(slot.matchByClass, 1);
    // The only message is the refused OK's.
    EXPECT_EQ(sink_.texts(),
              std::vector<std::string>{"ERROR : \"Match By Class\" is ticked but the Class is empty"});
}

TEST_F(EntriesPageTest, BrowseFillsThePathAndCancelEmptiesIt) {
    QString answer = "/usr/bin/viewer";
    QString filter;
    // Replaces the file dialog; the chooser records the filter it is given and returns the
    // prepared answer.
    page_->SetOpenFileChooser([&](QWidget*, const QString& f) {
        filter = f;
        return answer;
    });
    page_->launchButton()->click();
    page_->browseButton()->click();
    EXPECT_EQ(page_->applicationPathBox()->text(), "/usr/bin/viewer");
    EXPECT_EQ(filter, "All File (*.*)");
    // An empty answer, as from a cancelled chooser, empties the path.
    answer.clear();
    page_->browseButton()->click();
    EXPECT_EQ(page_->applicationPathBox()->text(), "");
}

TEST_F(EntriesPageTest, ReturnInAnyBoxAddsAndEscapeDoesNothing) {
    page_->show();
    Fill("TV", "Power", 0);
    // Escape is neither captured as a command nor closes or adds anything.
    QTest::keyClick(page_->commandBox(), Qt::Key_Escape);
    QTest::keyClick(page_->entryNameBox(), Qt::Key_Escape);
    EXPECT_EQ(db_.CountUsedSlots(), 0);
    EXPECT_TRUE(page_->isVisible());
    EXPECT_EQ(page_->commandBox()->text(), "Ctrl + C") << "Escape is not captured";

    // Return in the capture box adds the Entry and is not recorded as a key.
    QTest::keyClick(page_->commandBox(), Qt::Key_Return);
    EXPECT_EQ(db_.Slot(0, 0).entryName, "Power");
    EXPECT_EQ(db_.Slot(0, 0).commandText, "Ctrl + C") << "Return is not captured";

    Fill("TV", "Play", 1);
    // The keypad Enter in another box adds as well.
    QTest::keyClick(page_->groupNameBox(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(db_.Slot(0, 1).entryName, "Play");
    EXPECT_TRUE(sink_.texts().empty());
}

TEST_F(EntriesPageTest, TitleClassEditingSwitchReachesTheFinder) {
    page_->SetReadOnlyStrings(false);
    EXPECT_FALSE(page_->targetWindowDialog()->readOnlyStrings());
    page_->SetReadOnlyStrings(true);
    EXPECT_TRUE(page_->targetWindowDialog()->readOnlyStrings());
}

TEST_F(EntriesPageTest, WhenAnEntryRunsIsChosenStoredMovedWithItAndShown) {
    // Until triggers are given, the "when" box is hidden and every Entry runs on a press.
    EXPECT_FALSE(page_->whenBox()->isVisibleTo(page_.get()))
        << "without triggers every Entry runs on a press";
    model::EntryTriggers triggers;
    int saves = 0;
    // The callback is called once per stored change and counts the saves.
    page_->SetEntryTriggers(&triggers, [&] {
        ++saves;
        return true;
    });
    EXPECT_TRUE(page_->whenBox()->isVisibleTo(page_.get()));
    const QStringList labels = {"Pressed", "Held", "Long press", "Double press"};
    for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(page_->whenBox()->itemText(i), labels[i]);

    // Key 3 is VolUp; Held stores kHold under the Group and key name.
    Fill("TV", "Louder", 3);
    page_->whenBox()->setCurrentIndex(1);
    page_->AddEntry();
    Fill("TV", "Guide", 1);
    page_->whenBox()->setCurrentIndex(2);
    page_->AddEntry();
    EXPECT_EQ(triggers.Of("TV", "VolUp"), model::EntryTrigger::kHold);
    EXPECT_EQ(triggers.Of("TV", "Play"), model::EntryTrigger::kLong);
    // One save for each Add that stored a trigger.
    EXPECT_EQ(saves, 2);
    Select("TV", "Louder");
    EXPECT_EQ(page_->entryInfo()[6], "Held");
    EXPECT_EQ(page_->whenBox()->currentIndex(), 1);

    // Updated onto another key as a double press: the old key's line goes, the new one comes.
    Select("TV", "Guide");
    // The move to Stop as a double press sets Play back to a plain press and stores kDouble for
    // Stop.
    page_->keyList()->setCurrentIndex(2);
    page_->whenBox()->setCurrentIndex(3);
    page_->UpdateEntry();
    EXPECT_EQ(triggers.Of("TV", "Play"), model::EntryTrigger::kPress);
    EXPECT_EQ(triggers.Of("TV", "Stop"), model::EntryTrigger::kDouble);
    Select("TV", "Guide");
    EXPECT_EQ(page_->entryInfo()[6], "Double press");
    // Back to a plain press: no line.
    page_->whenBox()->setCurrentIndex(0);
    page_->UpdateEntry();
    // Back to a press removes Guide's line, leaving only Louder's Held.
    EXPECT_EQ(triggers.size(), 1u);
}

// A key that runs an Entry of the Group takes a second one on another trigger: both are listed, the
// second shows its trigger, is updated and deleted like any; the first one's deletion hands the key
// to it, and the Group goes only with the last.
TEST_F(EntriesPageTest, AKeyTakesASecondEntryOnAnotherTrigger) {
    // The second Entry on a key goes into db_.moreEntries rather than a slot, and the key's own
    // trigger stays a press for the slot's Entry.
    model::EntryTriggers triggers;
    page_->SetEntryTriggers(&triggers, [] { return true; });
    Add("TV", "On", 0);
    Fill("TV", "Off", 0);
    page_->whenBox()->setCurrentIndex(2);
    page_->AddEntry();
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    On", "    Off"}));
    EXPECT_EQ(db_.Slot(0, 0).entryName, "On");
    ASSERT_TRUE(db_.moreEntries.Find("TV", "Power", model::EntryTrigger::kLong));
    EXPECT_EQ(triggers.Of("TV", "Power"), model::EntryTrigger::kPress);

    // Reset so that selecting Off must load its own trigger back into the box.
    page_->whenBox()->setCurrentIndex(0);
    Select("TV", "Off");
    EXPECT_EQ(page_->entryInfo()[0], "Off");
    EXPECT_EQ(page_->entryInfo()[2], "Power");
    EXPECT_EQ(page_->entryInfo()[6], "Long press");
    EXPECT_EQ(page_->whenBox()->currentIndex(), 2);

    // The same trigger again is refused, as a key already associated always was.
    Fill("TV", "Again", 0);
    page_->whenBox()->setCurrentIndex(0);
    // A press on Power is On's trigger, so this Add is refused with the usual key message.
    page_->AddEntry();
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"Key \"Power\" already associated with TV->On"});
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    On", "    Off"}));

    // Update moves it to the double press, under a new name.
    sink_.Clear();
    Select("TV", "Off");
    page_->entryNameBox()->setText("Input");
    page_->whenBox()->setCurrentIndex(3);
    // The update renames the further Entry and moves it from the long press to the double press.
    page_->UpdateEntry();
    EXPECT_TRUE(sink_.texts().empty());
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    On", "    Input"}));
    EXPECT_EQ(page_->entryInfo()[6], "Double press");
    EXPECT_FALSE(db_.moreEntries.Find("TV", "Power", model::EntryTrigger::kLong));
    EXPECT_EQ(db_.moreEntries.Find("TV", "Power", model::EntryTrigger::kDouble)->entryName, "Input");

    // Deleting On leaves Power to Input, on its double press; the Group stays.
    Select("TV", "On");
    // Deleting the slot's Entry moves Input into the slot, gives the key Input's double press and
    // empties moreEntries.
    page_->DeleteEntry();
    EXPECT_EQ(sink_.texts().back(), "Delete the Entry \"On\" of the Group \"TV\"?");
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Input"}));
    EXPECT_EQ(db_.Slot(0, 0).entryName, "Input");
    EXPECT_EQ(triggers.Of("TV", "Power"), model::EntryTrigger::kDouble);
    EXPECT_TRUE(db_.moreEntries.empty());

    // A further Entry is deleted on its own; a Group deleted takes its further Entries along.
    Fill("TV", "Mute", 0);
    page_->whenBox()->setCurrentIndex(1);
    // The when box is still on Held, so Mute becomes a further Entry; deleting it takes it out of
    // moreEntries only.
    page_->AddEntry();
    Select("TV", "Mute");
    page_->DeleteEntry();
    EXPECT_EQ(TreeLines(page_->tree()), (std::vector<std::string>{"ROOT", "  TV", "    Input"}));
    EXPECT_TRUE(db_.moreEntries.empty());
    Fill("TV", "Mute", 0);
    // The box stays on Held, so Mute is a further Entry again; deleting the Group takes it along.
    page_->AddEntry();
    Select("TV");
    page_->DeleteEntry();
    EXPECT_EQ(TreeLines(page_->tree()), std::vector<std::string>{"ROOT"});
    EXPECT_TRUE(db_.moreEntries.empty());
}

TEST_F(EntriesPageTest, AGroupsWindowIsTypedOrPickedSavedShownAndCleared) {
    // Rules live in this object; the page calls the save callback after each change and undoes the
    // change when it returns false.
    model::GroupWindowRules rules;
    int saves = 0;
    bool saveWorks = true;
    page_->SetGroupWindowRules(&rules, [&] {
        ++saves;
        return saveWorks;
    });
    Add("Video", "Play", 1);
    TargetWindowDialog* dialog = page_->groupWindowDialog();
    // Typed into the dialog: the ticked matchers make the rule; the texts are never read-only.
    auto answer = [&](const QString& title, const QString& className, bool byTitle, bool byClass) {
        QTimer::singleShot(0, dialog, [=] {
            dialog->titleEdit()->setText(title);
            dialog->classEdit()->setText(className);
            dialog->matchByTitleBox()->setChecked(byTitle);
            dialog->matchByClassBox()->setChecked(byClass);
            dialog->accept();
        });
    };
    page_->groupNameBox()->setText("Video");
    answer("Big Buck Bunny", "mpv", false, true);
    page_->groupWindowButton()->click();
    EXPECT_FALSE(dialog->readOnlyStrings());
    // Only class matching was ticked, so the stored rule keeps the class and no title.
    EXPECT_EQ(rules.rules(), (std::vector<model::GroupWindowRule>{{"Video", "mpv", ""}}));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(page_->clearGroupWindowButton()->isEnabled());
    EXPECT_TRUE(page_->groupWindowButton()->toolTip().contains("class mpv"));
    // The Group's item shows it.
    Select("Video");
    // The Group item's info shows the rule in the fifth and sixth texts.
    EXPECT_EQ(page_->entryInfo()[4], "Group Window");
    EXPECT_EQ(page_->entryInfo()[5], "class mpv");

    // Opened again, the dialog shows the rule; a save that fails takes the change back.
    saveWorks = false;
    answer("Big Buck Bunny", "mpv", true, true);
    page_->groupWindowButton()->click();
    EXPECT_EQ(dialog->windowClass(), "mpv");
    EXPECT_EQ(rules.rules(), (std::vector<model::GroupWindowRule>{{"Video", "mpv", ""}}));
    saveWorks = true;

    // Clearing removes the rule and disables the clear button.
    page_->clearGroupWindowButton()->click();
    EXPECT_TRUE(rules.rules().empty());
    EXPECT_FALSE(page_->clearGroupWindowButton()->isEnabled());
    EXPECT_EQ(page_->entryInfo()[4], "");

    // Only for a Group that exists.
    sink_.Clear();
    // A rule needs an existing Group: an unknown name gives NoSuchGroupMessage and an empty one
    // the Group-name message, and no rule is stored.
    page_->groupNameBox()->setText("Music");
    page_->groupWindowButton()->click();
    EXPECT_EQ(sink_.texts(), (std::vector<std::string>{NoSuchGroupMessage("Music")}));
    page_->groupNameBox()->clear();
    page_->groupWindowButton()->click();
    EXPECT_EQ(sink_.texts().back(), kGroupNameEmptyMessage);
    EXPECT_TRUE(rules.rules().empty());
}

}  // namespace
}  // namespace zembrix::ui
