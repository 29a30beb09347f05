/*
 * Tests the settings page against a temporary working directory: each test writes an ini file,
 * builds the page through the fixture's Page(), then drives its buttons and boxes and checks the
 * widgets, the shared active values, the message sink and the file the page writes. Page() reads
 * the file before building the page, as the runtime does, and hands it hooks and callbacks that
 * record capture starts, debug mode, read-only switches, save-file requests and parallel port
 * openings in fixture members. Resetting the page and calling Page() again stands for a restart.
 * Many cases check that optional settings land after a fixed block of 28 lines by counting the
 * newlines before their key.
 */
#include "ui/settings_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "qt_test_app.h"
#include "ui/group_hot_key_choice.h"

namespace zembrix::ui {
namespace {

using model::RecordingMessageSink;

// The fixture's first member is initialised from this, so the application object exists before any
// widget member or the page is built.
QApplication& App() { return testing::TestApp(); }

// Binary mode keeps the "\r\n" line ends intact, so the tests can search for whole lines with
// their exact endings.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FakePort : public actions::PortBackend {
  public:
    // Holds only a reference, so the counter must outlive the port; the fixture passes its own
    // portReads member.
    explicit FakePort(int& reads) : reads_(reads) {}
    void PortOut(uint8_t) override {}
    uint8_t PortIn() override {
        ++reads_;
        return 0x81;
    }

  private:
    int& reads_;
};

// Keeps every value passed to ShowDataBits, in order, so tests can check both how often the pins
// were shown and what was shown.
class BitsRecorder : public actions::DataBitsView {
  public:
    void ShowDataBits(uint8_t data) override { shown.push_back(data); }
    std::vector<int> shown;
};

// A working directory of its own, the capture and debug switches recorded, a port that is there
// (or not, as the test says).
class SettingsPageTest : public ::testing::Test {
  protected:
    // The directory name carries the process id so that separate test processes do not share
    // files. Removing it first clears anything a crashed earlier run left behind. Pointing the key
    // database's working directory there makes the page write its ini file and Remote.dat into it.
    SettingsPageTest() {
        dir =
            std::filesystem::temp_directory_path() / ("zembrix_settings_page_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db.workingDirectory = dir.string();
        // Routes the port's pin display into the recorder so that tests can see each refresh.
        port.SetDataBitsView(&bits);
    }
    // The page is destroyed first, while the directory and the members its callbacks capture still
    // exist; only then are the files removed.
    ~SettingsPageTest() override {
        page.reset();
        std::filesystem::remove_all(dir);
    }

    // Builds a fresh hook set on each call, but every hook reads or writes the same fixture
    // members. The hooks given to ReadSettings and the ones given to the page therefore share one
    // capture, one debug flag and one log path. enableDebugMode always reports success.
    model::SettingsHooks Hooks() {
        model::SettingsHooks hooks;
        hooks.startCapture = [this](const model::CapturePort& chosen) {
            active = chosen;
            ++captureStarts;
        };
        hooks.activeCapture = [this] { return active; };
        hooks.debugMode = [this] { return debugMode; };
        hooks.enableDebugMode = [this](const std::string& path) {
            debugLogPath = path;
            debugMode = true;
            return true;
        };
        return hooks;
    }

    // Builds the page lazily on first use. After page.reset() the next call reads the ini file
    // again, which is how the tests simulate a restart.
    SettingsPage& Page() {
        if (!page) {
            // The file is read before the page is made, as the runtime does.
            model::Settings read = model::DefaultSettings(values);
            // Reading may start the capture through the hooks: after Page() the tests find the
            // port it chose in `active`, even when there is no file.
            model::ReadSettings((dir / "Zembrix.ini").string(), read, values, sink, Hooks());
            page = std::make_unique<SettingsPage>(
                db, values, sink, read, Hooks(), port, systemKeys,
                [this](bool readOnly) { readOnlySwitches.push_back(readOnly); });
            // The presence probe records the address it was asked about and answers with
            // portPresent, so no real hardware is touched.
            page->SetPresenceTest([this](uint16_t address) {
                testedAddress = address;
                return portPresent;
            });
            // The file chooser records each request and returns `chosen`. An empty `chosen`
            // behaves like a cancelled dialog: ExportAndSaveAsWriteWhereTheUserChose expects
            // nothing to be written then.
            page->SetSaveFileChooser([this](QWidget*, const SaveFileRequest& request) {
                requests.push_back(request);
                return chosen;
            });
            // Shown so that the test mouse clicks and the visibility checks act on a live widget
            // tree.
            page->show();
        }
        return *page;
    }

    // Truncates any earlier file and writes the text byte for byte, keeping its "\r\n" line ends.
    void WriteIni(const std::string& text) { std::ofstream(dir / "Zembrix.ini", std::ios::binary) << text; }
    // A real mouse click fires the same clicked and toggled signals a user's click would, unlike
    // calling setChecked.
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Members are built in declaration order, so this comes first, ahead of every widget. The
    // page, declared last, is destroyed first.
    QApplication& app = App();
    std::filesystem::path dir;
    model::KeyDatabase db;
    model::ActiveValues values;
    RecordingMessageSink sink;
    model::CapturePort active;
    int captureStarts = 0;
    bool debugMode = false;
    std::string debugLogPath;
    int portReads = 0;
    bool portPresent = false;
    uint16_t testedAddress = 0;
    BitsRecorder bits;
    std::vector<uint16_t> openedAddresses;
    // Each time the port opens, the opener records the active address at that moment and hands
    // over a new FakePort. SavedParallelPortAddressIsUsedAtOnce counts these entries to tell a
    // reopen from reuse. sink is declared earlier, so it already exists when the port is built
    // with it.
    actions::ParallelPort port{[this] {
                                   openedAddresses.push_back(values.activeParallelPortAddress.load());
                                   return std::make_unique<FakePort>(portReads);
                               },
                               sink};
    actions::RecordingKeystrokeInjector injector;
    // Key events for the system-key switch go into the recording injector, which is declared just
    // above so that it is built first.
    actions::SystemKeyMode systemKeys{injector};
    std::vector<bool> readOnlySwitches;
    std::vector<SaveFileRequest> requests;
    QString chosen;
    std::unique_ptr<SettingsPage> page;
};

// Whatever the file leaves unset falls back to the values in force: COM1, the first signal,
// address 0x378, and the active tolerance and repeat delay. Loading shows no message. A plain save
// then writes those values out and shows only the plain notice.
TEST_F(SettingsPageTest, WhatTheFileLeavesOpenShowsWhatIsInForceAndAPlainSaveKeepsIt) {
    struct Case {
        const char* name;
        const char* ini;  // nullptr: no file
        const char* tolerance;
    };
    const Case cases[] = {
        {"first start", nullptr, "35"},
        {"empty choices", "[STARTUP]\r\nVERSION = 1.0\r\nPORT = \r\nSIGNAL = \r\nREPEAT_DELAY   = \r\n",
         "35"},
        {"only a tolerance", "[STARTUP]\r\nVERSION = 1.0\r\nERROR_TOLERANCE  = 20\r\n", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting before deleting the file makes each case read its own file from scratch.
        page.reset();
        std::filesystem::remove(dir / "Zembrix.ini");
        // Put back before each case because the save at the end of a case stores the shown values
        // into `values`.
        values.activeTolerance = 35;
        values.activeRepeatDelayMs = 500;
        // A null ini leaves no file at all, the first-start case.
        if (c.ini) WriteIni(c.ini);
        sink.Clear();
        Page();
        EXPECT_EQ(active, (model::CapturePort{"COM1", 0x20, {}}));
        EXPECT_TRUE(Page().portButton(0)->isChecked());
        EXPECT_TRUE(Page().signalButton(0)->isChecked());
        EXPECT_EQ(Page().toleranceBox()->text(), c.tolerance);
        EXPECT_EQ(Page().addressBox()->text(), "0x378");
        EXPECT_EQ(Page().repeatDelayBox()->text(), "500");
        EXPECT_TRUE(sink.texts().empty());

        Click(Page().saveButton());
        EXPECT_EQ(sink.texts(), std::vector<std::string>{"Configurations Saved!"});
        const std::string file = ReadFile(dir / "Zembrix.ini");
        // Empty "PORT =" and "SIGNAL =" entries come back filled with the defaults, so a bare file
        // is repaired by one save.
        for (const char* line : {"PORT = COM1\r\n", "SIGNAL = DCD\r\n", "REPEAT_DELAY   = 500\r\n"})
            EXPECT_NE(file.find(line), std::string::npos) << line;
        EXPECT_EQ(values.activeRepeatDelayMs, 500);
    }
    // The first page built had no title-class editing line in its file, so the first switch it
    // reported was read-only.
    EXPECT_EQ(readOnlySwitches.front(), true);
}

// A file with every switch on is shown in full and its effects are restored: the capture starts on
// COM2, parallel access is enabled and editing is writable. The system-key tick is restored
// without sending any key, so the injector stays empty until the box is clicked.
TEST_F(SettingsPageTest, ShowsTheFileAndRestoresTheSwitchesWithoutActing) {
    WriteIni(
        "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\nSIGNAL = CTS\r\nERROR_TOLERANCE  = 20\r\n"
        "PARALLEL_PORT_ADDRESS   = 0x278\r\nREPEAT_DELAY   = 300\r\nALLOW_TO_ENTER_SYSTEM_KEY = YES \r\n"
        "MINIMIZE_TO_SYSTEM_TRAY = YES \r\nENABLE_PARALLEL_PORT_ACCESS = YES \r\n"
        "ENABLE_TITLE_CLASS_STRING_EDITING = YES \r\n");
    Page();
    EXPECT_TRUE(Page().portButton(1)->isChecked());
    EXPECT_TRUE(Page().signalButton(2)->isChecked());
    EXPECT_EQ(Page().toleranceBox()->text(), "20");
    EXPECT_EQ(Page().addressBox()->text(), "0x278");
    EXPECT_EQ(Page().repeatDelayBox()->text(), "300");
    EXPECT_TRUE(Page().allowSystemKeyBox()->isChecked());
    EXPECT_TRUE(Page().minimizeToTray());
    EXPECT_TRUE(Page().parallelPortAccessBox()->isChecked());
    EXPECT_TRUE(Page().titleClassEditingBox()->isChecked());
    // The capture was started from the file's COM2 entry; the second field is compared exactly as
    // the reader produced it.
    EXPECT_EQ(active, (model::CapturePort{"COM2", 0x08, {}}));
    EXPECT_TRUE(port.accessEnabled());
    EXPECT_EQ(readOnlySwitches, std::vector<bool>{false});
    EXPECT_TRUE(systemKeys.ticked());
    EXPECT_TRUE(injector.events().empty());

    // Unticking sends Shift up without a matching down.
    Click(Page().allowSystemKeyBox());
    EXPECT_EQ(injector.events(), (std::vector<actions::KeyEvent>{{0x10, false}}));
}

// Tolerance is applied at once in both cases. Choosing another port adds the restart request to
// the notice, and the running capture stays on COM1.
TEST_F(SettingsPageTest, SaveShowsItsNoticeAndWritesTheFile) {
    struct Case {
        const char* name;
        int port;  // radio to click, -1 none
        const char* tolerance;
        const char* message;
    };
    const Case cases[] = {
        {"tolerance only", 0, "20", "Configurations Saved!"},
        {"another port", 1, "20", "Configurations Saved! Please restart Zembrix to take changes into effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\n");
        page.reset();
        sink.Clear();
        // Port button 0 is COM1, the port already in the file, so this case changes nothing but
        // the tolerance and gets the plain notice.
        Click(Page().portButton(c.port));
        Page().toleranceBox()->setText(c.tolerance);
        Click(Page().saveButton());
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(values.activeTolerance, 20);
        EXPECT_EQ(active.activePortName, "COM1");  // the capture stays until the next start
        const std::string file = ReadFile(dir / "Zembrix.ini");
        EXPECT_NE(file.find("ERROR_TOLERANCE  = 20\r\n"), std::string::npos);
        EXPECT_NE(file.find(c.port == 0 ? "PORT = COM1\r\n" : "PORT = COM2\r\n"), std::string::npos);
    }
}

// The group hot keys: the stored choice is shown, a new one acts at once and is saved as an extra
// line; the default stays out of the file.
TEST_F(SettingsPageTest, GroupHotKeyChoiceActsAtOnceAndIsSavedAfterTheFirstLines) {
    // The file stores a previous-group key that is not among the offered choices. The page still
    // shows it, and passes it to the callback until it is replaced.
    WriteIni(
        "[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\nPREVIOUS_GROUP_HOT_KEY = "
        "Ctrl+Alt+Q\r\n");
    // Each change reports the pair (next, previous) as it stands after the change.
    std::vector<std::pair<std::string, std::string>> applied;
    Page().SetGroupHotKeysChanged(
        [&](const std::string& next, const std::string& previous) { applied.emplace_back(next, previous); });
    GroupHotKeyChoice* choice = Page().groupHotKeyChoice();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->nextBox()->currentText(), "Ctrl+Alt+F9");
    EXPECT_EQ(choice->previousBox()->currentText(), "Ctrl+Alt+Q");  // not on offer, but kept

    // The callback fires on the index change alone, with no save, and ASSERT_EQ shows it fired
    // exactly once.
    choice->nextBox()->setCurrentIndex(choice->nextBox()->findText("Ctrl+Alt+Page Down"));
    ASSERT_EQ(applied,
              (std::vector<std::pair<std::string, std::string>>{{"Ctrl+Alt+Page Down", "Ctrl+Alt+Q"}}));
    // Index 0 of the previous box reports an empty key. After the save, the test finds no
    // PREVIOUS_GROUP_HOT_KEY line at all.
    choice->previousBox()->setCurrentIndex(0);
    EXPECT_EQ(applied.back(), (std::pair<std::string, std::string>{"Ctrl+Alt+Page Down", ""}));

    Click(Page().saveButton());
    const std::string file = ReadFile(dir / "Zembrix.ini");
    // The leading "\r\n" in the searched text proves the new key stands on a line of its own.
    EXPECT_NE(file.find("\r\nNEXT_GROUP_HOT_KEY = Ctrl+Alt+Page Down\r\n"), std::string::npos);
    EXPECT_EQ(file.find("PREVIOUS_GROUP_HOT_KEY"), std::string::npos);
}

// A warning about the hot keys shows a sign with the text as its tooltip and name; none, no sign.
TEST_F(SettingsPageTest, GroupHotKeyWarningShowsASignOnlyWhileThereIsOne) {
    // No group hot key warning is set when the page is first built.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\n");
    GroupHotKeyChoice* choice = Page().groupHotKeyChoice();
    // The sign is the one label in the choice with no text, since it shows only a pixmap. The
    // lookup runs again on each call so the checks always see the current child.
    const auto sign = [&]() -> QLabel* {
        for (QLabel* label : choice->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) return label;
        }
        return nullptr;
    };
    ASSERT_NE(sign(), nullptr);
    // isVisibleTo(choice) checks the sign's own shown state relative to the choice, independent of
    // whether the window itself is on screen.
    EXPECT_FALSE(sign()->isVisibleTo(choice));
    choice->SetWarning("Unable to register hotkey");
    EXPECT_TRUE(sign()->isVisibleTo(choice));
    EXPECT_FALSE(sign()->pixmap().isNull());
    EXPECT_EQ(sign()->accessibleName(), "Unable to register hotkey");
    EXPECT_TRUE(sign()->toolTip().contains("Unable to register hotkey"));
    // An empty warning counts as none and hides the sign again.
    choice->SetWarning("");
    EXPECT_FALSE(sign()->isVisibleTo(choice));
}

// The key sender starts on AUTO and is not written while it stays there. A user's pick is reported
// through keySenderChosen at once and written on the next save.
TEST_F(SettingsPageTest, KeySenderChoiceActsAtOnceAndIsSavedOnlyOnceChosen) {
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM1\r\nSIGNAL = DCD\r\n");
    std::vector<std::string> chosenSenders;
    QObject::connect(&Page(), &SettingsPage::keySenderChosen,
                     [&](const std::string& setting) { chosenSenders.push_back(setting); });
    EXPECT_EQ(Page().keySenderBox()->currentData().toString(), "AUTO");
    Click(Page().saveButton());
    EXPECT_EQ(ReadFile(dir / "Zembrix.ini").find("KEY_SENDER"), std::string::npos);  // still the 28 lines

    const int uinput = Page().keySenderBox()->findData(QStringLiteral("UINPUT"));
    Page().keySenderBox()->setCurrentIndex(uinput);
    // QComboBox emits activated only for user interaction, so the test emits it by hand after
    // moving the index. chosenSenders holds a single entry afterwards, so the two steps report the
    // choice only once.
    emit Page().keySenderBox()->activated(uinput);
    EXPECT_EQ(chosenSenders, std::vector<std::string>{"UINPUT"});
    Click(Page().saveButton());
    EXPECT_NE(ReadFile(dir / "Zembrix.ini").find("KEY_SENDER = UINPUT\r\n"), std::string::npos);

    // A value written by hand in another case is shown as its choice.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nKEY_SENDER = xtest\r\n");
    page.reset();
    EXPECT_EQ(Page().keySenderBox()->currentData().toString(), "XTEST");
}

// The broker fields show the file's lines and save them after the others; only a save that changes
// them tells the window to connect again.
TEST_F(SettingsPageTest, MqttFieldsAreShownSavedAsExtraLinesAndToldWhenChanged) {
    // Saving with the broker fields unchanged does not emit mqttSettingsSaved. Editing them and
    // saving emits it once.
    WriteIni(
        "[STARTUP]\r\nVERSION = 1.0\r\nMQTT = mqtt://alice@broker.lan\r\nMQTT_PASSWORD_FILE = pw.txt\r\n");
    int told = 0;
    QObject::connect(&Page(), &SettingsPage::mqttSettingsSaved, [&] { ++told; });
    EXPECT_EQ(Page().mqttAddressBox()->text(), "mqtt://alice@broker.lan");
    EXPECT_EQ(Page().mqttNodeBox()->text(), "");
    EXPECT_EQ(Page().mqttPasswordFileBox()->text(), "pw.txt");
    Click(Page().saveButton());
    EXPECT_EQ(told, 0);

    // The spaces around the address are dropped in the file. The space inside the node name is
    // removed, giving "LivingRoom", and page settings() hold the same cleaned value.
    Page().mqttAddressBox()->setText(QStringLiteral(" mqtts://alice@broker.lan:8884 "));
    Page().mqttNodeBox()->setText(QStringLiteral("Living Room"));
    Click(Page().saveButton());
    EXPECT_EQ(told, 1);
    const std::string text = ReadFile(dir / "Zembrix.ini");
    // The three broker lines are written together and in this order, right after one another.
    EXPECT_NE(text.find("\r\nMQTT = mqtts://alice@broker.lan:8884\r\nMQTT_NODE = LivingRoom\r\n"
                        "MQTT_PASSWORD_FILE = pw.txt\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Page().settings().mqttNode, "LivingRoom");
}

TEST_F(SettingsPageTest, SavedParallelPortAddressIsUsedAtOnce) {
    // Access is switched on by hand, and the refresh opens the port at the file's 0x378, which is
    // the first entry in openedAddresses.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPARALLEL_PORT_ADDRESS   = 0x378\r\n");
    Page();
    port.SetAccessEnabled(true);
    port.RefreshDataPins();
    Page().addressBox()->setText("0x278");
    // Saving a new address reopens at once at 0x278 and shows the pins again: two opens and two
    // shows in all.
    Click(Page().saveButton());
    EXPECT_EQ(openedAddresses, (std::vector<uint16_t>{0x378, 0x278})) << "the new port is opened at the save";
    EXPECT_EQ(bits.shown.size(), 2u) << "and its pins are shown";
    // A save that leaves the address unchanged, followed by a refresh, reuses the open port, so
    // the opener is not called a third time.
    Click(Page().saveButton());
    port.RefreshDataPins();
    EXPECT_EQ(openedAddresses.size(), 2u) << "an unchanged address keeps the open port";
}

// The receiver is chosen beside the port, kept after the first lines, and an unplugged one stays chosen.
TEST_F(SettingsPageTest, ReceiverChoiceIsListedSavedAfterTheFirstLinesAndNeedsARestart) {
    // The file names a receiver the lister does not return. The box offers three items: the COM
    // port entry, the one listed device, and the stored device marked as not present. The capture
    // still got the stored device from the file.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\nSIGNAL = DCD\r\nRECEIVER = /dev/ttyUSB3\r\n");
    Page().SetReceiverLister([] {
        return std::vector<platform::ReceiverInfo>{{"/dev/lirc0", "eHome (mceusb)"}};
    });
    QComboBox* box = Page().receiverBox();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "The COM port above");
    EXPECT_EQ(box->itemText(1), "/dev/lirc0 - eHome (mceusb)");
    EXPECT_EQ(box->currentText(), "/dev/ttyUSB3 (not present)");
    EXPECT_EQ(active.receiverDevice, "/dev/ttyUSB3");

    // All cases share one page and one box, so each runs after the previous case's save has
    // rewritten the file.
    struct Case {
        int item;
        const char* receiverLine;
        const char* message;
    };
    const Case cases[] = {
        {2, "RECEIVER = /dev/ttyUSB3\r\n", "Configurations Saved!"},
        {1, "RECEIVER = /dev/lirc0\r\n",
         "Configurations Saved! Please restart Zembrix to take changes into effect"},
        {0, nullptr, "Configurations Saved! Please restart Zembrix to take changes into effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        sink.Clear();
        box->setCurrentIndex(c.item);
        Click(Page().saveButton());
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        const std::string file = ReadFile(dir / "Zembrix.ini");
        EXPECT_NE(file.find("PORT = COM2\r\n"), std::string::npos);
        // Choosing the COM port entry removes the RECEIVER line, while the PORT line stays in
        // every case.
        if (c.receiverLine == nullptr) {
            EXPECT_EQ(file.find("RECEIVER"), std::string::npos);
        } else {
            // After the 28 lines the file always has.
            const size_t at = file.find(c.receiverLine);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(std::count(file.begin(), file.begin() + static_cast<long>(at), '\n'), 28);
        }
    }
}

// The tolerance is checked before the repeat delay. That is why "101" with delay "x" reports only
// the tolerance message. Any rejection writes no file and leaves the active tolerance at 35.
TEST_F(SettingsPageTest, BadNumbersStopTheSaveInExchangeOrder) {
    struct Case {
        const char* tolerance;
        const char* repeatDelay;
        const char* message;
    };
    const Case cases[] = {
        {"101", "x", "Please enter an integer between 0 and 100."},
        {"", "500", "Please enter an integer between 0 and 100."},
        {"-1", "500", "Please enter an integer between 0 and 100."},
        {"50", "", "Please enter an integer for the repeat delay."},
        {"50", "99999999999", "Please enter an integer for the repeat delay."},
    };
    Page();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tolerance) + " / " + c.repeatDelay);
        sink.Clear();
        Page().toleranceBox()->setText(c.tolerance);
        Page().repeatDelayBox()->setText(c.repeatDelay);
        Click(Page().saveButton());
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(std::filesystem::exists(dir / "Zembrix.ini"));
        EXPECT_EQ(values.activeTolerance, 35);
    }
}

// This pair of entries switches debug mode on through the hook instead of applying the numbers.
// The first message announces it, and the log path handed to the hook ends in the debug file name
// checked below. The tolerance and delay in force stay 35 and 500, and the file still gets
// written, with delay 500.
TEST_F(SettingsPageTest, HiddenDebugSwitch) {
    Page().toleranceBox()->setText("94");
    Page().repeatDelayBox()->setText("86420137");
    Click(Page().saveButton());
    ASSERT_FALSE(sink.texts().empty());
    EXPECT_EQ(sink.texts().front(), "Debug mode enabled");
    EXPECT_TRUE(debugMode);
    EXPECT_EQ(std::filesystem::path(debugLogPath).filename(), "Zembrix_Debug.txt");
    EXPECT_EQ(values.activeTolerance, 35);
    EXPECT_EQ(values.activeRepeatDelayMs, 500);
    EXPECT_NE(ReadFile(dir / "Zembrix.ini").find("REPEAT_DELAY   = 500\r\n"), std::string::npos);
}

// Ticking parallel access first probes the active address (0x278 here). If nothing answers, the
// box unticks itself and one error message appears. The click writes no ini file.
TEST_F(SettingsPageTest, ParallelPortAccessNeedsThePort) {
    values.activeParallelPortAddress = 0x278;
    Click(Page().parallelPortAccessBox());
    EXPECT_EQ(testedAddress, 0x278);
    EXPECT_FALSE(Page().parallelPortAccessBox()->isChecked());
    EXPECT_FALSE(port.accessEnabled());
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text, "Unable to open Parallel-Port");
    EXPECT_EQ(sink.messages()[0].icon, model::MessageIcon::kError);
    EXPECT_FALSE(std::filesystem::exists(dir / "Zembrix.ini"));  // nothing saved by the click

    portPresent = true;
    // With a port present, access is enabled and the pins show FakePort's register value straight
    // away.
    Click(Page().parallelPortAccessBox());
    EXPECT_TRUE(Page().parallelPortAccessBox()->isChecked());
    EXPECT_TRUE(port.accessEnabled());
    EXPECT_EQ(bits.shown, std::vector<int>{0x81});  // the pins show the register at once

    // A third click turns access off again.
    Click(Page().parallelPortAccessBox());
    EXPECT_FALSE(port.accessEnabled());
}

TEST_F(SettingsPageTest, TitleClassEditingAndSystemKeyActAtOnce) {
    Page();
    // Clears the switch the page reported at load, so only the two clicks are compared.
    readOnlySwitches.clear();
    Click(Page().titleClassEditingBox());
    Click(Page().titleClassEditingBox());
    EXPECT_EQ(readOnlySwitches, (std::vector<bool>{false, true}));

    // Ticking the system-key box sends Shift down; ReleaseSystemKeyMode unticks the box and sends
    // the matching up.
    Click(Page().allowSystemKeyBox());
    EXPECT_EQ(injector.events(), (std::vector<actions::KeyEvent>{{0x10, true}}));
    Page().ReleaseSystemKeyMode();
    EXPECT_FALSE(Page().allowSystemKeyBox()->isChecked());
    Page().ReleaseSystemKeyMode();  // nothing more once released
    EXPECT_EQ(injector.events(), (std::vector<actions::KeyEvent>{{0x10, true}, {0x10, false}}));
}

// Both buttons ask for a path through the chooser. An empty answer writes nothing, not even
// Remote.dat. With a path, Export writes the learned keys as text, and Save As writes its 8-byte
// file there and also writes Remote.dat into the working directory.
TEST_F(SettingsPageTest, ExportAndSaveAsWriteWhereTheUserChose) {
    db.AppendKey("Power", {9000, 4500});
    const auto out = dir / "out";
    std::filesystem::create_directories(out);

    chosen.clear();
    Click(Page().exportButton());
    Click(Page().saveAsButton());
    // Cancelled dialogs still count as requests, which is why four are recorded in all.
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_FALSE(std::filesystem::exists(dir / "Remote.dat"));

    chosen = QString::fromStdString((out / "keys.dat").string());
    Click(Page().exportButton());
    EXPECT_NE(ReadFile(out / "keys.dat").find("KEY_NAME Power\r\n9000 4500 \r\n"), std::string::npos);

    chosen = QString::fromStdString((out / "mine.bin").string());
    Click(Page().saveAsButton());
    // One learned key still gives 8 bytes, since it takes none of the file's used slots.
    EXPECT_EQ(ReadFile(out / "mine.bin").size(), 8u);          // no used slots
    EXPECT_TRUE(std::filesystem::exists(dir / "Remote.dat"));  // always beside the program's files

    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].title, "Export Learned Keys");
    EXPECT_EQ(requests[1].title, "Save Entries As");
    EXPECT_EQ(requests[0].defaultName, "Zembrix");
    EXPECT_EQ(requests[0].defaultSuffix, "dat");
    EXPECT_EQ(requests[0].filter, "DAT File (*.dat)");
    EXPECT_EQ(requests[1].defaultSuffix, "bin");
    EXPECT_EQ(requests[1].filter, "BIN File (*.bin)");
    // Only a written export says so, and where.
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>{"1 learned key exported to " + (out / "keys.dat").string()});
    sink.Clear();
    chosen = QString::fromStdString((dir / "no such folder" / "keys.dat").string());
    Click(Page().exportButton());
    ASSERT_EQ(sink.texts().size(), 1u);
    // rfind with start position 0 checks that the message begins with "Unable to write ", whatever
    // path follows.
    EXPECT_EQ(sink.texts()[0].rfind("Unable to write ", 0), 0u);
}

// "Start Zembrix when I log in" is the autostart entry of the configuration folder, written or
// removed as the box is clicked; Zembrix.ini is not touched.
TEST_F(SettingsPageTest, LogInStartIsAnAutostartEntryWrittenAtOnce) {
    // XDG_CONFIG_HOME is pointed into the test directory so that the user's real autostart folder
    // is never touched. Its old value is kept for the end of the test.
    const std::filesystem::path config = dir / "config";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::filesystem::path entry = config / "autostart" / "zembrix.desktop";

    EXPECT_FALSE(Page().autostartBox()->isChecked());
    Click(Page().autostartBox());
    EXPECT_TRUE(Page().autostartBox()->isChecked());
    EXPECT_NE(ReadFile(entry).find("Exec="), std::string::npos);
    // The entry starts the program with "--dir" and the current directory.
    EXPECT_NE(ReadFile(entry).find("--dir " + std::filesystem::current_path().string()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "Zembrix.ini"));

    page.reset();  // the next start finds the box as it was left
    EXPECT_TRUE(Page().autostartBox()->isChecked());
    Click(Page().autostartBox());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // A configuration folder that cannot be made: said so, and the box shows what is true.
    std::ofstream(dir / "blocked") << "a file";
    ::setenv("XDG_CONFIG_HOME", (dir / "blocked").c_str(), 1);
    page.reset();
    Click(Page().autostartBox());
    // After the failure the box shows that no entry exists, and the one message starts with the
    // fixed prefix.
    EXPECT_FALSE(Page().autostartBox()->isChecked());
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0].rfind("Unable to change the start at log-in: ", 0), 0u) << sink.texts()[0];

    // Restores the environment so later tests see the user's own setting again.
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

namespace zembrix::ui {
namespace {

TEST_F(SettingsPageTest, EndOfCodeFramingIsShownSavedAsAnExtraLineAndTakesEffect) {
    // A YES in the file ticks the box and sets the active value before any save.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nEND_OF_CODE_FRAMING = YES\r\n");
    EXPECT_TRUE(Page().endOfCodeFramingBox()->isChecked());
    EXPECT_TRUE(values.activeEndOfCodeFraming);

    // Unticking takes effect only at the save, which then leaves the line out entirely.
    Click(Page().endOfCodeFramingBox());
    Click(Page().saveButton());
    EXPECT_FALSE(values.activeEndOfCodeFraming);
    EXPECT_EQ(ReadFile(dir / "Zembrix.ini").find("END_OF_CODE_FRAMING"), std::string::npos);

    Click(Page().endOfCodeFramingBox());
    Click(Page().saveButton());
    EXPECT_TRUE(values.activeEndOfCodeFraming);
    const std::string file = ReadFile(dir / "Zembrix.ini");
    EXPECT_NE(file.find("END_OF_CODE_FRAMING = YES\r\n"), std::string::npos);
    // After the 28 lines that every reader knows.
    EXPECT_EQ(std::count(file.begin(), file.begin() + file.find("END_OF_CODE_FRAMING"), '\n'), 28);
}

TEST_F(SettingsPageTest, ServingLircProgramsIsASwitchThatActsAtOnceAndIsSavedAsAnExtraLine) {
    // A socket path in the file ticks the serving box. Each click emits lircdServingChosen with
    // the new state before any save. This local vector shadows the fixture's chosen path.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nLIRCD_SOCKET = /tmp/mine/lircd\r\n");
    std::vector<bool> chosen;
    QObject::connect(&Page(), &SettingsPage::lircdServingChosen, [&](bool on) { chosen.push_back(on); });
    EXPECT_TRUE(Page().lircdBox()->isChecked());

    Click(Page().lircdBox());
    EXPECT_EQ(chosen, std::vector<bool>{false});
    Click(Page().saveButton());
    EXPECT_EQ(ReadFile(dir / "Zembrix.ini").find("LIRCD_SOCKET"), std::string::npos);  // the 28 lines

    // Switched on again: the usual place, as the protocol's clients look for it there.
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    Click(Page().lircdBox());
    EXPECT_EQ(chosen, (std::vector<bool>{false, true}));
    EXPECT_EQ(Page().settings().lircdSocket, "/run/user/4242/lirc/lircd");
    Click(Page().saveButton());
    const std::string file = ReadFile(dir / "Zembrix.ini");
    EXPECT_NE(file.find("\r\nLIRCD_SOCKET = /run/user/4242/lirc/lircd\r\n"), std::string::npos);
    EXPECT_EQ(std::count(file.begin(), file.begin() + file.find("LIRCD_SOCKET"), '\n'), 28);

    // Serving could not start: the switch goes back and nothing is stored.
    Page().ShowLircdServing(false);
    EXPECT_FALSE(Page().lircdBox()->isChecked());
    EXPECT_TRUE(Page().settings().lircdSocket.empty());
}

// On by default and never written then, so an untouched file keeps its lines.
TEST_F(SettingsPageTest, CleanUpLearnedSignalsIsOnByDefaultAndSavedOnlyWhenOff) {
    // The file has no clean-up line, so the setting starts on.
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\n");
    EXPECT_TRUE(Page().cleanUpLearnedSignalsBox()->isChecked());
    EXPECT_TRUE(values.activeCleanUpLearnedSignals);

    // Turning it off is saved as an explicit NO line after the 28 fixed lines. Turning it back on
    // removes the line again.
    Click(Page().cleanUpLearnedSignalsBox());
    Click(Page().saveButton());
    EXPECT_FALSE(values.activeCleanUpLearnedSignals);
    const std::string file = ReadFile(dir / "Zembrix.ini");
    ASSERT_NE(file.find("CLEAN_UP_LEARNED_SIGNALS = NO\r\n"), std::string::npos);
    EXPECT_EQ(std::count(file.begin(), file.begin() + file.find("CLEAN_UP_LEARNED_SIGNALS"), '\n'), 28);

    Click(Page().cleanUpLearnedSignalsBox());
    Click(Page().saveButton());
    EXPECT_TRUE(values.activeCleanUpLearnedSignals);
    EXPECT_EQ(ReadFile(dir / "Zembrix.ini").find("CLEAN_UP_LEARNED_SIGNALS"), std::string::npos);
}

// The group hot keys and "Minimize To System Tray" work as soon as they are chosen, so they are
// stored as soon as they are chosen: they hold after a restart without Save, and other unsaved
// edits on the page are not written with them.
TEST_F(SettingsPageTest, ChoicesThatApplyAtOnceAreSavedAtOnce) {
    // Typed but not saved. The at-once save below must write 35, the value in force, not this
    // edit.
    Page().toleranceBox()->setText("50");  // typed, not saved
    EXPECT_FALSE(std::filesystem::exists(dir / "Zembrix.ini")) << "showing the page writes nothing";

    // A single click writes the whole file at once, with the tolerance still at 35.
    Click(Page().minimizeToTrayBox());
    std::string file = ReadFile(dir / "Zembrix.ini");
    EXPECT_NE(file.find("MINIMIZE_TO_SYSTEM_TRAY = YES"), std::string::npos) << file;
    EXPECT_NE(file.find("ERROR_TOLERANCE  = 35"), std::string::npos) << file;
    // Index 4 of the next-group box is the entry reported as "Ctrl+Alt+N".
    Page().groupHotKeyChoice()->nextBox()->setCurrentIndex(4);
    file = ReadFile(dir / "Zembrix.ini");
    EXPECT_NE(file.find("NEXT_GROUP_HOT_KEY = Ctrl+Alt+N\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("MINIMIZE_TO_SYSTEM_TRAY = YES"), std::string::npos) << file;
    EXPECT_EQ(std::count(file.begin(), file.begin() + file.find("NEXT_GROUP_HOT_KEY"), '\n'), 28);
    // Saves made on the way show no notice, unlike the Save button.
    EXPECT_TRUE(sink.texts().empty()) << "no box for a choice saved on the way";

    // After the restart, the at-once choices hold and the typed tolerance is gone. The file is
    // byte-for-byte what the last at-once save wrote.
    page.reset();  // a restart
    EXPECT_TRUE(Page().minimizeToTray());
    EXPECT_EQ(Page().groupHotKeyChoice()->nextText(), "Ctrl+Alt+N");
    EXPECT_EQ(Page().toleranceBox()->text(), "35");
    EXPECT_EQ(ReadFile(dir / "Zembrix.ini"), file) << "reading the file writes nothing";
}

}  // namespace
}  // namespace zembrix::ui

// Every switch says what it does, in a tooltip that wraps to a readable width when shown.
TEST_F(SettingsPageTest, EverySwitchHasATooltipOfReadableWidth) {
    // Combo boxes and the hot key choice have no "text" property, so the trace falls back to their
    // class name.
    Page();
    const std::vector<QWidget*> switches = {
        page->allowSystemKeyBox(),
        page->minimizeToTrayBox(),
        page->parallelPortAccessBox(),
        page->titleClassEditingBox(),
        page->autostartBox(),
        page->endOfCodeFramingBox(),
        page->lircdBox(),
        page->cleanUpLearnedSignalsBox(),
        page->groupHotKeyChoice(),
        page->keySenderBox(),
        page->receiverBox(),
    };
    for (QWidget* widget : switches) {
        const QString name = widget->property("text").toString();
        SCOPED_TRACE(name.isEmpty() ? widget->metaObject()->className() : name.toStdString());
        ASSERT_FALSE(widget->toolTip().isEmpty());
        // Shows the tip as hovering would, then finds it as the visible top-level QTipLabel. That
        // is the class Qt uses for tooltip windows.
        QToolTip::showText(widget->mapToGlobal(QPoint(2, 2)), widget->toolTip(), widget);
        QWidget* tip = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_LE(tip->width(), 520) << widget->toolTip().toStdString();
        // A "&lt;" in the shown text would mean markup had been escaped and was displayed
        // literally rather than rendered.
        EXPECT_FALSE(qobject_cast<QLabel*>(tip)->text().contains(QLatin1String("&lt;")));
        QToolTip::hideText();
    }
}

// The receiver choice has its label and room for a receiver's full name; while a receiver of its
// own is chosen the COM port buttons are greyed, and the signal buttons too unless it is serial.
TEST_F(SettingsPageTest, ReceiverChoiceIsLabelledUnclippedAndGreysThePortButtonsItReplaces) {
    // The font the program sets for the whole window.
    const QFont before = QApplication::font();
    // Sets the 11-pixel window font before the page is built, so the width check below measures
    // text in that font. RestoreFont puts back the old font when the test ends, even if an
    // assertion returns early.
    QFont font = before;
    font.setPixelSize(11);
    QApplication::setFont(font);
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{before};
    WriteIni("[STARTUP]\r\nVERSION = 1.0\r\nPORT = COM2\r\nSIGNAL = DCD\r\n");
    // Item 1 will be the listed infrared device and item 2 the USB serial device, after item 0,
    // the COM port entry.
    Page().SetReceiverLister([] {
        return std::vector<platform::ReceiverInfo>{
            {"/dev/lirc0", "Formosa21 eHome Infrared Transceiver (mceusb)"},
            {"/dev/ttyUSB0", "FT232R USB UART (ftdi_sio)"}};
    });
    QComboBox* box = Page().receiverBox();
    bool labelled = false;
    // The box counts as labelled only if a label's buddy is the box and its text is "Receiver".
    for (QLabel* label : Page().findChildren<QLabel*>())
        labelled |= label->buddy() == box && label->text() == "Receiver";
    EXPECT_TRUE(labelled);

    struct Case {
        int item;
        bool portsEnabled;
        bool signalsEnabled;
    };
    // A receiver of its own greys the COM port buttons. The signal buttons stay usable only for
    // the serial receiver. Choosing the COM port entry enables both groups again.
    for (const Case& c : {Case{1, false, false}, Case{2, false, true}, Case{0, true, true}}) {
        SCOPED_TRACE(c.item);
        box->setCurrentIndex(c.item);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Page().portButton(p)->isEnabled(), c.portsEnabled);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(Page().signalButton(s)->isEnabled(), c.signalsEnabled);
        // The edit field's width is taken from the style for a non-editable combo box. The current
        // item's text, measured in the box's font, must fit within it.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->currentText()), field.width())
            << box->currentText().toStdString();
    }
    // Whatever was chosen, the ports stay in the file as they were.
    Click(Page().saveButton());
    // Saving keeps the file's PORT line even though the receiver choice greyed the port buttons.
    EXPECT_NE(ReadFile(dir / "Zembrix.ini").find("PORT = COM2\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zembrix::ui
