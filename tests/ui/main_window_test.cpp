#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/message_sink.h"
#include "qt_test_app.h"
#include "ui/group_combo.h"
#include "ui/group_cycling.h"
#include "ui/page.h"
#include "ui/qt_message_sink.h"
#include "ui/skin_button.h"
#include "ui/skin_colours.h"
#include "ui/skin_resources.h"
#include "ui/status_label.h"
#include "ui/wrapped_tool_tip.h"

namespace zembrix::ui {
namespace {

using model::MessageAnswer;

// A page that counts its rebuilds and can report a change.
class ProbePage : public Page {
  public:
    using Page::Page;
    void RebuildFromModel() override { ++rebuilds; }
    void ReportChange() { emit databaseChanged(); }
    int rebuilds = 0;
};

// The window with every hook recording what it was asked to do, in order.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() { testing::TestApp(); }

    MainWindowHooks RecordingHooks() {
        MainWindowHooks hooks;
        hooks.registerHotKey = [this](int id) {
            log.push_back("hotkey " + std::to_string(id));
            return id != refusedHotKey;
        };
        hooks.createPage = [this](int index, QWidget* parent) -> Page* {
            log.push_back("page " + std::to_string(index));
            auto* page = new ProbePage(parent);
            if (index == MainWindow::kSettingsPage && onSettingsPage) onSettingsPage();
            pages.push_back(page);
            return page;
        };
        hooks.trayAvailable = [this] {
            log.push_back("tray");
            return trayAvailable;
        };
        hooks.loadDatabase = [this] {
            log.push_back("load");
            if (onLoad) onLoad();
        };
        hooks.saveDatabase = [this] {
            log.push_back("save");
            return saveSucceeds;
        };
        hooks.releaseSystemKeyMode = [this] { log.push_back("release system key"); };
        hooks.minimizeToTray = [this] { return minimizeToTray; };
        hooks.trayClicksAreSingle = [this] { return trayClicksAreSingle; };
        hooks.debugMode = [] { return true; };
        hooks.closeDebugLog = [this] { log.push_back("close debug log"); };
        hooks.stopCapture = [this] { log.push_back("stop capture"); };
        hooks.repeatDelayElapsed = [this] { log.push_back("repeat delay"); };
        hooks.networkReceivers = [this] {
            ++networkLooks;
            return networkReceivers;
        };
        return hooks;
    }

    MainWindow& Start() {
        window = std::make_unique<MainWindow>(db, sink, blink, RecordingHooks());
        window->Initialise();
        return *window;
    }

    void AddGroups(int count) {
        for (int g = 0; g < count; ++g) db.AddGroup("Group " + std::to_string(g));
    }

    std::vector<std::string> LogSince(size_t from) const { return {log.begin() + from, log.end()}; }

    model::KeyDatabase db;
    model::RecordingMessageSink sink{MessageAnswer::kCancel};
    capture::SignalBlink blink;
    std::vector<std::string> log;
    std::vector<ProbePage*> pages;
    int refusedHotKey = 0;
    bool trayAvailable = false;
    bool minimizeToTray = false;
    bool saveSucceeds = true;
    bool trayClicksAreSingle = false;
    std::function<void()> onSettingsPage;
    std::function<void()> onLoad;
    std::vector<actions::NetworkReceiverStatus> networkReceivers;
    int networkLooks = 0;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsInOrderAndTheFileFillsACleanTable) {
    // The settings read (inside page 3) may touch the table; the flags are cleared before the load.
    onSettingsPage = [this] {
        db.EditSlot(4, 7, [](model::EntrySlot& slot) {
            slot.entryInUse = 1;
            slot.portAssigned = 1;
        });
    };
    onLoad = [this] {
        EXPECT_EQ(db.Slot(4, 7).entryInUse, 0);
        EXPECT_EQ(db.Slot(4, 7).portAssigned, 0);
        db.AddGroup("Living room");
        db.AddGroup("Music");
        db.SetActiveGroup(1);
    };
    Start();
    EXPECT_EQ(log, (std::vector<std::string>{"hotkey 100", "hotkey 200", "page 0", "page 1", "page 2",
                                             "page 3", "page 4", "load"}));
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(window->windowTitle(), "Zembrix");
    // The lists were rendered from the loaded database, with the stored Group selected.
    for (ProbePage* page : pages) EXPECT_GE(page->rebuilds, 1);
    ASSERT_EQ(window->groupList()->count(), 2);
    EXPECT_EQ(window->groupList()->currentIndex(), 1);
    EXPECT_EQ(window->trayIconId(), skin::kLampGrey);
    EXPECT_EQ(window->indicatorIconId(), skin::kLampGrey);
    EXPECT_EQ(window->signalIndicator()->toolTip(), "Signal Indicator");
    // Pages in place, only the first one shown.
    for (int p = 0; p < MainWindow::kPageCount; ++p) {
        EXPECT_EQ(window->page(p)->geometry(), QRect(18, 73, 608, 500)) << "page " << p;
        EXPECT_EQ(window->page(p)->isHidden(), p != 0) << "page " << p;
    }
    EXPECT_EQ(window->currentPage(), MainWindow::kEntriesPage);
}

TEST_F(MainWindowTest, HotKeyHeldElsewhereIsReportedOnceAndTheOtherStillCycles) {
    refusedHotKey = MainWindow::kHotKeyNextGroup;
    AddGroups(3);
    Start();
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to register hotkey"});
    window->OnHotKey(MainWindow::kHotKeyPreviousGroup);
    EXPECT_EQ(db.activeGroup(), 2);
}

// A notice longer than its status line ends in an ellipsis there and is read whole in a tooltip
// wrapped to a readable width; a short one needs none.
TEST_F(MainWindowTest, EveryStatusNoticeCanBeReadWhole) {
    MainWindow& shown = Start();
    shown.show();
    StatusLabel* line = shown.statusValue(MainWindow::kWindow);
    const std::string longNotice =
        "Group hot keys: Ctrl+Alt+Page Down (next group) and Ctrl+Alt+Page Up (previous group), because "
        "this keyboard layout keeps Ctrl+Alt+F9 and Ctrl+Alt+F10 for switching consoles.";
    const auto toolTipShown = [line] {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), line->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(line, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    shown.ShowNotice(longNotice);
    EXPECT_TRUE(line->cut());
    EXPECT_EQ(line->text().toStdString(), longNotice);
    EXPECT_EQ(toolTipShown(), WrappedToolTip(QString::fromStdString(longNotice)));
    QToolTip::hideText();

    // Cut or not, a status value without a tooltip of its own shows its whole text in one.
    StatusLabel* key = shown.statusValue(MainWindow::kKeyName);
    key->setToolTip(QString());
    key->SetText(QString::fromStdString(longNotice));
    EXPECT_EQ(key->shownToolTip().toStdString(), longNotice);
    key->SetText(QStringLiteral("Power"));
    EXPECT_FALSE(key->cut());
    EXPECT_TRUE(key->shownToolTip().isEmpty());
}

TEST_F(MainWindowTest, StoredActiveGroupBeyondTheListSelectsTheFirst) {
    onLoad = [this] {
        AddGroups(3);
        db.SetActiveGroup(3);
    };
    Start();
    EXPECT_EQ(window->groupList()->currentIndex(), 0);
    EXPECT_EQ(db.activeGroup(), 0);
}

TEST_F(MainWindowTest, GroupHotKeysCycleThroughTheList) {
    struct Case {
        int groups;
        int selected;  // before the key
        int hotKey;
        int expected;  // selection after; -1: none
    };
    const int next = MainWindow::kHotKeyNextGroup;
    const int previous = MainWindow::kHotKeyPreviousGroup;
    const Case cases[] = {
        {0, -1, next, -1}, {0, -1, previous, -1},  // nothing to cycle
        {1, 0, next, 0},   {1, 0, previous, 0},    // one Group stays
        {3, 0, next, 1},   {3, 2, next, 0},       {3, 1, previous, 0}, {3, 0, previous, 2},
    };
    for (const Case& c : cases) {
        db.SetGroupNames({});
        AddGroups(c.groups);
        db.SetActiveGroup(std::max(c.selected, 0));
        Start();
        window->OnHotKey(c.hotKey);
        EXPECT_EQ(window->groupList()->currentIndex(), c.expected)
            << c.groups << " groups, " << c.selected << " selected, hot key " << c.hotKey;
        if (c.expected >= 0) {
            EXPECT_EQ(db.activeGroup(), c.expected);
        }
    }
    // Without a selection both keys start at the first item.
    EXPECT_EQ(NextGroupSelection(3, -1), 0);
    EXPECT_EQ(PreviousGroupSelection(3, -1), 0);
}

TEST_F(MainWindowTest, ChoosingAGroupInTheListMakesItActiveAndPagesRebuildTheList) {
    AddGroups(2);
    Start();
    window->groupList()->setCurrentIndex(1);
    EXPECT_EQ(db.activeGroup(), 1);

    // A page adds a Group: every page and the list follow.
    db.AddGroup("Kitchen");
    const int rebuildsBefore = pages[3]->rebuilds;
    pages[0]->ReportChange();
    EXPECT_EQ(pages[3]->rebuilds, rebuildsBefore + 1);
    ASSERT_EQ(window->groupList()->count(), 3);
    EXPECT_EQ(window->groupList()->itemText(2), "Kitchen");
    EXPECT_EQ(window->groupList()->currentIndex(), 1);
    EXPECT_EQ(db.activeGroup(), 1);
}

TEST_F(MainWindowTest, TabsSwitchPagesAndShowTheLitCaptionOfTheShownPage) {
    Start();
    window->tabButton(MainWindow::kKeysPage)->click();
    EXPECT_EQ(window->currentPage(), MainWindow::kKeysPage);
    for (int p = 0; p < MainWindow::kPageCount; ++p) {
        EXPECT_EQ(window->page(p)->isHidden(), p != MainWindow::kKeysPage) << "page " << p;
        // Not under the pointer: only the shown page's tab is lit (it has no dark icon).
        EXPECT_EQ(window->tabButton(p)->shownIcon(), p == MainWindow::kKeysPage ? 1 : 2) << "tab " << p;
    }
    window->SwitchPage(MainWindow::kKeysPage);  // the tab already shown: nothing changes
    EXPECT_EQ(window->currentPage(), MainWindow::kKeysPage);
    EXPECT_FALSE(window->page(MainWindow::kKeysPage)->isHidden());
    window->SwitchPage(MainWindow::kAboutPage);
    EXPECT_TRUE(window->page(MainWindow::kKeysPage)->isHidden());
    EXPECT_FALSE(window->page(MainWindow::kAboutPage)->isHidden());
}

TEST_F(MainWindowTest, OneEdgeBlinksRedGreenThriceThenGreyAndEnds) {
    Start();
    blink.Start();  // what the capture thread does on an edge
    std::thread capture([this] { window->StartSignalBlink(); });
    capture.join();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->blinkTimerActive(); }, 5000));
    // The ticks are driven by hand from here (no event loop runs meanwhile).
    std::vector<int> lamps;
    for (int tick = 0; tick < 10; ++tick) {
        window->OnBlinkTick();
        lamps.push_back(window->trayIconId());
        EXPECT_EQ(window->indicatorIconId(), window->trayIconId());
        if (tick == 8) {
            EXPECT_FALSE(window->blinkTimerActive());
            EXPECT_FALSE(blink.running());
        }
    }
    EXPECT_EQ(lamps, (std::vector<int>{143, 144, 143, 144, 143, 144, 146, 146, 146, 146}));
}

TEST_F(MainWindowTest, WorkerThreadsReachThePanelAndTheRepeatDelay) {
    Start();
    std::thread recognition([this] {
        window->ShowRecognition({"Play", "Power", "Living room", "Ctrl + P", "0xA", "TOP Window"});
        window->SetStatusColour(actions::kStatusGreen);
        window->StartRepeatDelay(1);
    });
    recognition.join();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !log.empty() && log.back() == "repeat delay"; }, 5000));
    EXPECT_FALSE(window->repeatTimerActive());  // one tick only
    const std::pair<MainWindow::StatusField, const char*> expected[] = {
        {MainWindow::kEntryName, "Play"},        {MainWindow::kKeyName, "Power"},
        {MainWindow::kGroupName, "Living room"}, {MainWindow::kCommand, "Ctrl + P"},
        {MainWindow::kPortData, "0xA"},          {MainWindow::kWindow, "TOP Window"},
    };
    for (auto [field, text] : expected) {
        EXPECT_EQ(window->statusValue(field)->text(), text);
        EXPECT_EQ(window->statusValue(field)->textColour(), kStatusGreenColour);
    }
}

// How the window is asked to close, and what the user answers to the save question.
enum class CloseBy { kButton, kRequest, kTrayExit };

struct CloseCase {
    const char* name;
    CloseBy by;
    bool modified;
    MessageAnswer answer;
    bool ends;
    std::vector<std::string> actions;  // in order, after start-up
    bool asked;
    bool saveRefused = false;  // e.g. a data file that could not be read: the edits must survive
};

TEST_F(MainWindowTest, ClosingAsksToSaveOnlyWhenChangedAndHonoursTheAnswer) {
    const CloseCase cases[] = {
        {"button, unchanged",
         CloseBy::kButton,
         false,
         MessageAnswer::kYes,
         true,
         {"release system key", "stop capture"},
         false},
        {"button, Yes",
         CloseBy::kButton,
         true,
         MessageAnswer::kYes,
         true,
         {"save", "release system key", "stop capture"},
         true},
        {"button, No",
         CloseBy::kButton,
         true,
         MessageAnswer::kNo,
         true,
         {"release system key", "stop capture"},
         true},
        {"button, Cancel", CloseBy::kButton, true, MessageAnswer::kCancel, false, {}, true},
        {"request, Yes",
         CloseBy::kRequest,
         true,
         MessageAnswer::kYes,
         true,
         {"close debug log", "save", "release system key", "stop capture"},
         true},
        {"request, Cancel",
         CloseBy::kRequest,
         true,
         MessageAnswer::kCancel,
         false,
         {"close debug log"},
         true},
        {"tray exit, changed", CloseBy::kTrayExit, true, MessageAnswer::kYes, true, {"stop capture"}, false},
        {"button, Yes, save refused",
         CloseBy::kButton,
         true,
         MessageAnswer::kYes,
         false,
         {"save"},
         true,
         true},
        {"request, Yes, save refused",
         CloseBy::kRequest,
         true,
         MessageAnswer::kYes,
         false,
         {"close debug log", "save"},
         true,
         true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        sink.Clear();
        sink.ScriptAnswers({c.answer});
        db.databaseModified = c.modified;
        saveSucceeds = !c.saveRefused;
        Start();
        window->show();
        QSignalSpy finished(window.get(), &MainWindow::finished);
        const size_t from = log.size();
        switch (c.by) {
            case CloseBy::kButton:
                window->closeButton()->click();
                break;
            case CloseBy::kRequest:
                window->close();
                break;
            case CloseBy::kTrayExit:
                window->ExitFromTray();
                break;
        }
        EXPECT_EQ(LogSince(from), c.actions);
        EXPECT_EQ(window->hasEnded(), c.ends);
        EXPECT_EQ(finished.count(), c.ends ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.ends);
        if (c.asked) {
            ASSERT_EQ(sink.messages().size(), 1u);
            EXPECT_EQ(sink.messages()[0].text, "Do you want to save changes ? ");
            EXPECT_EQ(sink.messages()[0].buttons, model::MessageButtons::kYesNoCancel);
            EXPECT_EQ(sink.messages()[0].icon, model::MessageIcon::kQuestion);
        } else {
            EXPECT_TRUE(sink.messages().empty());
        }
        window.reset();
    }
}

TEST_F(MainWindowTest, ReturnAndEscapeNeverCloseTheWindow) {
    Start();
    window->show();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->hasEnded());
}

TEST_F(MainWindowTest, MinimiseHidesInTheTrayOnlyWhenAskedAndATrayExists) {
    struct Case {
        bool tray;
        bool toTray;
        bool hidden;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        trayAvailable = c.tray;
        minimizeToTray = c.toTray;
        log.clear();
        Start();
        window->show();
        window->minimiseButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->isHidden(), c.hidden) << "tray " << c.tray << ", to tray " << c.toTray;
        EXPECT_EQ(std::count(log.begin(), log.end(), "release system key"), 1);
        window->ShowFromTray();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        window.reset();
    }
}

TEST_F(MainWindowTest, TrayClickRestoresAsTheTrayReportsIt) {
    struct Case {
        bool singleClicks;
        QSystemTrayIcon::ActivationReason reason;
        bool restored;
    };
    const Case cases[] = {
        {false, QSystemTrayIcon::DoubleClick, true},
        {false, QSystemTrayIcon::Trigger, false},  // the first click of every double click
        {true, QSystemTrayIcon::Trigger, true},
        {true, QSystemTrayIcon::Context, false},
    };
    trayAvailable = true;
    minimizeToTray = true;
    for (const Case& c : cases) {
        trayClicksAreSingle = c.singleClicks;
        Start();
        window->show();
        window->minimiseButton()->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isHidden());
        auto* tray = window->findChild<QSystemTrayIcon*>();
        ASSERT_NE(tray, nullptr);
        emit tray->activated(c.reason);
        EXPECT_EQ(window->isVisible(), c.restored)
            << "single clicks " << c.singleClicks << ", reason " << c.reason;
        window.reset();
    }
}

TEST_F(MainWindowTest, TrayMenuShowsAndExitsWithoutAskingAndIsThereBeforeATrayIs) {
    trayAvailable = false;  // the notification area may start after us
    Start();
    auto* tray = window->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(tray->contextMenu(), nullptr);
    const QList<QAction*> actions = tray->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Show Zembrix");
    EXPECT_EQ(actions[1]->text(), "Exit Zembrix");
    EXPECT_EQ(tray->toolTip(), "Zembrix");

    window->showMinimized();
    actions[0]->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    db.databaseModified = true;
    QSignalSpy finished(window.get(), &MainWindow::finished);
    actions[1]->trigger();
    EXPECT_TRUE(window->hasEnded());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(sink.messages().empty()) << "Exit never asks to save";
}

// Presses as the recognition thread tells them: the Entry's texts (when one runs), then the press
// event. A press on the network names its receiver beside the button, also when its Entry runs
// later (a long press); a local press shows the texts as they were. Only a press lights the lamp,
// not its repeats.
TEST_F(MainWindowTest, PressesShowTheirButtonOnceNamingANetworkReceiverAndLightTheLamp) {
    db.AppendKey("Power", {9000, 4500, 560});
    db.AppendKey("Mute", {2400, 600, 1200});
    Start();
    using capture::PressEvent;
    using capture::PressEventKind;
    StatusLabel* key = window->statusValue(MainWindow::kKeyName);
    const auto fromRecognition = [](const std::function<void()>& tell) {
        std::thread recognition(tell);
        recognition.join();
        QCoreApplication::processEvents();
    };
    const actions::StatusTexts powerRuns{"Switch", "Power", "TV", "Ctrl + P", "", "TOP Window"};

    fromRecognition([&] {
        window->ShowRecognition(powerRuns);
        window->ShowPressEvent(PressEvent{PressEventKind::Press, 0, 0, 1000, "bedroom"});
    });
    EXPECT_EQ(key->text(), "Power from bedroom");
    EXPECT_EQ(window->statusValue(MainWindow::kEntryName)->text(), "Switch");
    EXPECT_TRUE(window->blinkTimerActive());
    for (int tick = 0; tick < 9; ++tick) window->OnBlinkTick();  // the blink ends
    ASSERT_FALSE(window->blinkTimerActive());

    // Its repeats and release change nothing; its long-press Entry runs later and keeps the name.
    fromRecognition([&] {
        window->ShowPressEvent(PressEvent{PressEventKind::Repeat, 0, 1, 109'000, "bedroom"});
        window->ShowPressEvent(PressEvent{PressEventKind::Release, 0, 1, 300'000, "bedroom"});
    });
    EXPECT_FALSE(window->blinkTimerActive());
    fromRecognition([&] { window->ShowRecognition({"Off", "Power", "TV", "Ctrl + O", "", "TOP Window"}); });
    EXPECT_EQ(key->text(), "Power from bedroom");
    EXPECT_EQ(window->statusValue(MainWindow::kEntryName)->text(), "Off");

    // A button with no Entry is shown as it is pressed; the local receiver's presses as before.
    fromRecognition([&] {
        window->ShowPressEvent(PressEvent{PressEventKind::Press, 1, 0, 2000, "kitchen"});
    });
    EXPECT_EQ(key->text(), "Mute from kitchen");
    EXPECT_TRUE(window->blinkTimerActive());
    fromRecognition([&] {
        window->ShowRecognition(powerRuns);
        window->ShowPressEvent(PressEvent{PressEventKind::Press, 0, 0, 3000, ""});
    });
    EXPECT_EQ(key->text(), "Power");
    fromRecognition([&] { window->ShowRecognition(powerRuns); });
    EXPECT_EQ(key->text(), "Power");
}

// The Receiver row: the local receiver, then each network receiver with its last message time. A
// burst of messages looks at the receivers once, not once per message, and no timer runs after.
TEST_F(MainWindowTest, ReceiverRowListsTheNetworkReceiversWithTheirLastMessage) {
    Start();
    window->ShowReceiverInUse("COM1 (DCD)", "");
    const auto at = [](int h, int m, int s) {
        return QDateTime(QDate::currentDate(), QTime(h, m, s)).toMSecsSinceEpoch();
    };
    networkReceivers = {{"bedroom", "tele/bedroom-ir/RESULT", 3, 1, 2, at(12, 3, 45), false},
                        {"kitchen", "kitchen/ir", 0, 0, 0, 0, false}};
    std::thread([this] { window->NetworkReceiversChanged(); }).join();
    QCoreApplication::processEvents();
    StatusLabel* row = window->receiverLine();
    EXPECT_EQ(row->text(), "COM1 (DCD); Network: bedroom (12:03:45), kitchen (never)");
    EXPECT_TRUE(
        row->toolTip().contains("bedroom on tele/bedroom-ir/RESULT: last message 12:03:45, 3 messages, "
                                "2 presses, 1 refused"))
        << row->toolTip().toStdString();
    EXPECT_EQ(networkLooks, 1);

    networkReceivers[1].lastMessageUnixMs = at(12, 4, 0);
    networkReceivers[1].offline = true;
    std::thread([this] {
        for (int message = 0; message < 1000; ++message) window->NetworkReceiversChanged();
    }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->text().contains("kitchen (12:04:00, offline)"); }, 5000));
    EXPECT_EQ(networkLooks, 2);
    QTest::qWait(2 * MainWindow::kNetworkRowIntervalMs);
    EXPECT_FALSE(window->networkRowTimerActive()) << "no timer runs while nothing comes";
    EXPECT_EQ(networkLooks, 2);

    // The local receiver's line changes; the network part stays.
    window->ShowReceiverInUse("No receiver: choose one on the Settings page", "Unable to open port COM1");
    EXPECT_TRUE(row->text().startsWith("No receiver: choose one on the Settings page; Network: bedroom"));
    EXPECT_TRUE(row->toolTip().contains("Unable to open port COM1"));
}

// Counts the queued calls that reach an object.
class QueuedCallCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++calls;
        return false;
    }
    int calls = 0;
};

TEST_F(MainWindowTest, BurstOfPressesLeavesOneStatusUpdateWithTheNewestValues) {
    Start();
    QueuedCallCounter counter;
    window->installEventFilter(&counter);
    std::thread recognition([this] {
        for (int press = 0; press < 5000; ++press) {
            actions::StatusTexts texts;
            texts.keyName = "Key " + std::to_string(press);
            texts.entryName = "Entry " + std::to_string(press);
            window->ShowRecognition(texts);
            window->SetStatusColour(press % 2 == 0 ? actions::kStatusGreen : actions::kStatusBlue);
        }
    });
    recognition.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(window->statusValue(MainWindow::kKeyName)->text(), "Key 4999");
    EXPECT_EQ(window->statusValue(MainWindow::kEntryName)->text(), "Entry 4999");
    EXPECT_EQ(window->statusValue(MainWindow::kKeyName)->textColour(), kStatusBlueColour);

    window->ShowRecognition(actions::StatusTexts{"Later", "", "", "", "", ""});
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.calls, 2) << "the next press is shown again";
    EXPECT_EQ(window->statusValue(MainWindow::kEntryName)->text(), "Later");
}

namespace zembrix::ui {
namespace {

// A worker (a press whose program is missing) tells something and goes on; another thread waits for
// an answer to a question the user never gives; the program is closed meanwhile. Capture stops
// (the threads are joined) without waiting for a box, and the notice not yet shown is dropped.
TEST(MainWindowShutdownTest, ClosingNeverWaitsForAWorkersMessageBox) {
    testing::TestApp();
    model::KeyDatabase db;
    capture::SignalBlink blink;
    QtMessageSink sink;
    sink.SetPresenter([](const std::string&, model::MessageButtons, model::MessageIcon) {
        ADD_FAILURE() << "the box must not be shown once the window has ended";
        return MessageAnswer::kOk;
    });
    std::atomic<int> told{-1};
    std::atomic<int> answer{-1};
    std::thread recognition;
    std::thread asking;
    std::vector<std::string> order;
    MainWindowHooks hooks;
    hooks.stopCapture = [&] {
        order.push_back("stop capture");
        sink.Shutdown();
        recognition.join();
        asking.join();
        order.push_back("joined");
    };
    MainWindow window(db, sink, blink, hooks);
    window.Initialise();
    recognition = std::thread([&] {
        told = static_cast<int>(
            sink.Show("Cannot find target-window", model::MessageButtons::kOk, model::MessageIcon::kError));
    });
    asking = std::thread([&] {
        answer = static_cast<int>(
            sink.Show("Replace?", model::MessageButtons::kYesNo, model::MessageIcon::kQuestion));
    });
    while (told.load() < 0 || sink.waitingWorkers() == 0) std::this_thread::yield();

    window.CloseByButton();
    EXPECT_TRUE(window.hasEnded());
    EXPECT_EQ(order, (std::vector<std::string>{"stop capture", "joined"}));
    EXPECT_EQ(told.load(), static_cast<int>(MessageAnswer::kOk));
    EXPECT_EQ(answer.load(), static_cast<int>(MessageAnswer::kNo));
    QCoreApplication::processEvents();  // the queued boxes are dropped, not shown
}

// Presses whose program is missing, one after another while the first box is still open: the
// worker never waits, and the notices gather in that one box, the same text counted.
TEST(MessageSinkTest, NoticesFromAWorkerGoOnAtOnceAndGatherInOneBox) {
    testing::TestApp();
    QtMessageSink sink;
    const auto tellFromWorker = [&sink](const std::vector<std::string>& texts) {
        std::thread worker([&] {
            for (const std::string& text : texts) sink.NotifyError(text);
        });
        worker.join();  // returns without anybody answering
        QCoreApplication::processEvents();
    };
    tellFromWorker({"\"https://example.com/\" is not opened"});
    ASSERT_NE(sink.noticeBox(), nullptr);
    QPointer<QMessageBox> box = sink.noticeBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "\"https://example.com/\" is not opened");
    tellFromWorker({"\"https://example.com/\" is not opened", "\"/usr/bin/gone\" file not found",
                    "\"https://example.com/\" is not opened"});
    EXPECT_EQ(sink.noticeBox(), box.data()) << "one box, not one per press";
    EXPECT_EQ(box->text(),
              "\"https://example.com/\" is not opened\n(3 times)\n\n\"/usr/bin/gone\" file not found");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    // A flood of different ones lists the first few and counts the rest.
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i) many.push_back("failure " + std::to_string(i));
    tellFromWorker(many);
    EXPECT_EQ(sink.noticeBox(), box.data());
    EXPECT_TRUE(box->text().endsWith("failure 7\n\n... and 22 more.")) << box->text().toStdString();

    box->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.noticeBox(), nullptr);
    // The next one opens a fresh box with only itself.
    tellFromWorker({"later"});
    ASSERT_NE(sink.noticeBox(), nullptr);
    EXPECT_EQ(sink.noticeBox()->text(), "later");
    sink.Shutdown();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace zembrix::ui

namespace zembrix::ui {
namespace {

// Sent from the capture thread; shown once the window thread gets to it, cleared on reconnection.
TEST_F(MainWindowTest, ReceiverStatusFromAnotherThreadShowsInTheTitleUntilItIsBack) {
    MainWindow& shown = Start();
    std::thread([&] { shown.ShowReceiverStatus("Receiver disconnected: /dev/ttyUSB0"); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.windowTitle(), "Zembrix - Receiver disconnected: /dev/ttyUSB0");
    std::thread([&] { shown.ShowReceiverStatus("Receiver connected: /dev/ttyUSB0"); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.windowTitle(), "Zembrix");
}

// The Group a window's rule puts in force, told from the focus tracker's thread: shown in the list
// with the reason below it and in the tooltips; the hot keys and the list still set the hand's
// choice, which comes back when the focus leaves.
TEST_F(MainWindowTest, TheGroupInForceAndWhyAreShownWhileTheHandsChoiceStaysTheFallback) {
    for (const char* name : {"Desk", "Video", "Reading"}) db.AddGroup(name);
    actions::GroupFollower follower(db);
    model::GroupWindowRules rules;
    rules.Set({"Video", "mpv", ""});
    follower.SetRules(rules);
    MainWindowHooks hooks = RecordingHooks();
    hooks.groupsChanged = [&] { follower.Refresh(); };
    window = std::make_unique<MainWindow>(db, sink, blink, std::move(hooks));
    follower.AddListener(
        [w = window.get()](const actions::GroupInForce& inForce) { w->ShowGroupInForce(inForce); });
    window->Initialise();

    std::thread([&] { follower.OnFocusChanged({"mpv", "Film"}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->groupList()->currentIndex(), 1);
    EXPECT_EQ(window->groupReason()->text(), "for mpv");
    EXPECT_TRUE(window->trayToolTip().contains("Group Video, for mpv"))
        << window->trayToolTip().toStdString();
    EXPECT_TRUE(window->groupList()->toolTip().contains("Desk when no window rule applies"));
    EXPECT_EQ(db.activeGroup(), 0);

    // The next-Group key moves the hand's choice on from Desk; Video stays in force meanwhile.
    window->OnHotKey(MainWindow::kHotKeyNextGroup);
    QCoreApplication::processEvents();
    EXPECT_EQ(db.activeGroup(), 1);
    window->OnHotKey(MainWindow::kHotKeyNextGroup);
    QCoreApplication::processEvents();
    EXPECT_EQ(db.activeGroup(), 2);
    EXPECT_EQ(window->groupList()->currentIndex(), 1);
    EXPECT_TRUE(window->groupList()->toolTip().contains("Reading when no window rule applies"));

    std::thread([&] { follower.OnFocusChanged({"xterm", "shell"}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->groupList()->currentIndex(), 2);
    EXPECT_EQ(window->groupReason()->text(), "");
    EXPECT_TRUE(window->trayToolTip().contains("Group Reading, chosen by hand"));
    EXPECT_EQ(db.groupInForce(), 2);
}

}  // namespace
}  // namespace zembrix::ui

// Pages left for later are made when first shown or asked for, showing the database as it is then,
// and from then on follow its changes as the others do.
TEST_F(MainWindowTest, PagesLeftForLaterAreMadeWhenFirstWanted) {
    MainWindowHooks hooks = RecordingHooks();
    hooks.createPageLater = [](int index) {
        return index == MainWindow::kKeysPage || index == MainWindow::kAboutPage;
    };
    window = std::make_unique<MainWindow>(db, sink, blink, std::move(hooks));
    window->Initialise();
    EXPECT_EQ(log,
              (std::vector<std::string>{"hotkey 100", "hotkey 200", "page 0", "page 1", "page 3", "load"}));

    const size_t before = log.size();
    window->SwitchPage(MainWindow::kKeysPage);
    EXPECT_EQ(LogSince(before), (std::vector<std::string>{"page 2"}));
    ASSERT_EQ(pages.size(), 4u);
    ProbePage* keys = pages.back();
    EXPECT_EQ(window->page(MainWindow::kKeysPage), keys);
    EXPECT_EQ(keys->rebuilds, 1);
    EXPECT_FALSE(keys->isHidden());
    EXPECT_TRUE(pages.front()->isHidden());
    EXPECT_EQ(window->currentPage(), MainWindow::kKeysPage);
    pages.front()->ReportChange();
    EXPECT_EQ(keys->rebuilds, 2);

    // Asked for without being shown: made, hidden.
    Page* about = window->page(MainWindow::kAboutPage);
    EXPECT_EQ(about, pages.back());
    EXPECT_TRUE(about->isHidden());
    EXPECT_EQ(window->page(MainWindow::kAboutPage), about);
}

// A shell that makes the tray icon itself after the first paint gets one that shows what happened
// meanwhile: the lamp, the receiver's state in the tooltip, the Groups.
TEST_F(MainWindowTest, ATrayIconMadeLaterShowsTheStateOfTheWindow) {
    for (const char* name : {"Desk", "Video"}) db.AddGroup(name);
    MainWindowHooks hooks = RecordingHooks();
    hooks.trayIconLater = true;
    window = std::make_unique<MainWindow>(db, sink, blink, std::move(hooks));
    window->Initialise();
    window->ShowReceiverStatus("Receiver disconnected: /dev/ttyUSB0");
    QCoreApplication::processEvents();
    EXPECT_EQ(window->findChild<QSystemTrayIcon*>(), nullptr);
    EXPECT_EQ(window->trayIconId(), skin::kLampGrey);

    window->CreateTrayIcon();
    window->CreateTrayIcon();  // once
    ASSERT_EQ(window->findChildren<QSystemTrayIcon*>().size(), 1);
    auto* tray = window->findChild<QSystemTrayIcon*>();
    EXPECT_TRUE(tray->isVisible());
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_TRUE(tray->toolTip().startsWith("Zembrix - Receiver disconnected: /dev/ttyUSB0"))
        << tray->toolTip().toStdString();
    std::vector<std::string> menu;
    for (QAction* action : tray->contextMenu()->actions())
        menu.push_back(action->isSeparator() ? "--" : action->text().toStdString());
    EXPECT_EQ(menu, (std::vector<std::string>{"Desk", "Video", "--", "Show Zembrix", "Exit Zembrix"}));
}

// The tray names the Group in force and lists the Groups: a click makes one active, the one in force
// is checked, whichever way it changed (a hot key, the list, a rebuild after a new Group).
TEST_F(MainWindowTest, TrayMenuListsTheGroupsAndItsTooltipNamesTheOneInForce) {
    for (const char* name : {"Desk", "Video & Music"}) db.AddGroup(name);
    actions::GroupFollower follower(db);
    MainWindowHooks hooks = RecordingHooks();
    hooks.groupsChanged = [&] { follower.Refresh(); };
    window = std::make_unique<MainWindow>(db, sink, blink, std::move(hooks));
    follower.AddListener(
        [w = window.get()](const actions::GroupInForce& inForce) { w->ShowGroupInForce(inForce); });
    window->Initialise();
    QCoreApplication::processEvents();
    auto* tray = window->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    const auto shownMenu = [&] {
        std::vector<std::string> shown;
        for (QAction* action : tray->contextMenu()->actions()) {
            if (action->isSeparator())
                shown.push_back("--");
            else
                shown.push_back((action->isChecked() ? "* " : "") + action->text().toStdString());
        }
        return shown;
    };
    using Menu = std::vector<std::string>;
    EXPECT_EQ(shownMenu(), (Menu{"* Desk", "Video && Music", "--", "Show Zembrix", "Exit Zembrix"}));
    EXPECT_TRUE(tray->toolTip().contains("Group Desk")) << tray->toolTip().toStdString();

    tray->contextMenu()->actions()[1]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(db.activeGroup(), 1);
    EXPECT_EQ(window->groupList()->currentIndex(), 1);
    EXPECT_EQ(shownMenu(), (Menu{"Desk", "* Video && Music", "--", "Show Zembrix", "Exit Zembrix"}));
    EXPECT_TRUE(tray->toolTip().contains("Group Video & Music")) << tray->toolTip().toStdString();

    window->OnHotKey(MainWindow::kHotKeyNextGroup);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownMenu(), (Menu{"* Desk", "Video && Music", "--", "Show Zembrix", "Exit Zembrix"}));
    EXPECT_TRUE(tray->toolTip().contains("Group Desk")) << tray->toolTip().toStdString();

    db.AddGroup("Reading");
    window->RebuildFromModel();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownMenu(),
              (Menu{"* Desk", "Video && Music", "Reading", "--", "Show Zembrix", "Exit Zembrix"}));
}

// The receiver line under the status panel: whole for a receiver's usual name, with why there is none
// in its tooltip.
TEST_F(MainWindowTest, ReceiverLineSaysWhichReceiverListensOrWhyNone) {
    Start();
    window->ShowReceiverInUse("/dev/lirc0 - Media Center Ed. eHome Infrared (mceusb)", "");
    StatusLabel* line = window->receiverLine();
    EXPECT_EQ(line->text(), "/dev/lirc0 - Media Center Ed. eHome Infrared (mceusb)");
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    window->ShowReceiverInUse("No receiver: choose one on the Settings page",
                              "Unable to open port COM1 (/dev/ttyS0): No such file or directory");
    EXPECT_EQ(line->text(), "No receiver: choose one on the Settings page");
    EXPECT_TRUE(line->toolTip().contains("Unable to open port COM1 (/dev/ttyS0)"));
}

// A message while the window is hidden in the tray is a notice in the status panel, not a box: the
// worker that told it goes on at once. Before the window was first shown, and while it is shown,
// the box stays.
TEST_F(MainWindowTest, MessagesWhileHiddenInTheTrayOpenNoBox) {
    trayAvailable = true;
    minimizeToTray = true;
    QtMessageSink boxes;
    std::vector<std::string> boxed;
    boxes.SetPresenter([&](const std::string& text, model::MessageButtons, model::MessageIcon) {
        boxed.push_back(text);
        return MessageAnswer::kOk;
    });
    window = std::make_unique<MainWindow>(db, boxes, blink, RecordingHooks());
    boxes.SetHiddenRoute([&](const std::string& text, model::MessageIcon icon) {
        return window->CarryWhileHidden(text, icon);
    });
    window->Initialise();
    const auto tellFromWorker = [&](const std::string& text) {
        std::thread worker([&] { boxes.NotifyError(text); });
        worker.join();  // a notice never waits for the window
        QCoreApplication::processEvents();
    };
    tellFromWorker("before the first show");
    window->show();
    tellFromWorker("while shown");
    window->minimiseButton()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isHidden());
    tellFromWorker("\"/usr/bin/gone\" file not found");
    EXPECT_EQ(boxed, (std::vector<std::string>{"before the first show", "while shown"}));
    EXPECT_EQ(window->statusValue(MainWindow::kWindow)->text(), "\"/usr/bin/gone\" file not found");
    // A question still waits for its answer.
    EXPECT_EQ(boxes.Show("Replace?", model::MessageButtons::kYesNo, model::MessageIcon::kQuestion),
              MessageAnswer::kOk);
    EXPECT_EQ(boxed.back(), "Replace?");
    window->ShowFromTray();
    tellFromWorker("shown again");
    EXPECT_EQ(boxed.back(), "shown again");
}

}  // namespace
}  // namespace zembrix::ui
