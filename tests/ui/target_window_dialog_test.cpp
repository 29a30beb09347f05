// "Target Window Settings": the finder's drag and drop (with a fake window system), the values kept
// between uses, and OK's checks.
#include "ui/target_window_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

using model::RecordingMessageSink;

// The fixture calls this before creating the dialog.
QApplication& App() { return testing::TestApp(); }

// The window system: a window (or none) under the pointer, and a log of what the dialog asked.
class FakePicker : public platform::WindowPicker {
  public:
    // Holds a reference to the fixture's log, so the log must outlive the picker; the dialog owns
    // the picker, and log_ is declared before dialog_, so it is destroyed after it.
    explicit FakePicker(std::vector<std::string>& log) : log_(log) {}

    bool BeginDrag(unsigned long grabWindow) override {
        // The log records whether the dialog passed a real window to grab; the grab always
        // succeeds.
        log_.push_back(grabWindow != 0 ? "grab" : "grab without a window");
        dragging_ = true;
        return true;
    }
    void EndDrag() override {
        log_.push_back("ungrab");
        dragging_ = false;
    }
    bool dragging() const override { return dragging_; }
    std::optional<platform::PickedWindow> WindowUnderPointer() override {
        // The log shows whether picking happened while the grab was still held; a test that leaves
        // underPointer empty means there is no window under the pointer.
        log_.push_back(dragging_ ? "pick while grabbed" : "pick");
        return underPointer;
    }

    std::optional<platform::PickedWindow> underPointer;

  private:
    std::vector<std::string>& log_;
    bool dragging_ = false;
};

class TargetWindowDialogTest : public ::testing::Test {
  protected:
    TargetWindowDialogTest() {
        App();
        auto picker = std::make_unique<FakePicker>(log_);
        // The raw pointer is taken before ownership moves into the dialog, and it stays valid only
        // while dialog_ lives.
        picker_ = picker.get();
        dialog_ = std::make_unique<TargetWindowDialog>(sink_, std::move(picker));
    }

    void Drag() {
        // A press starts the finder's drag and the release drops it: one complete pick.
        QTest::mousePress(dialog_->finderButton(), Qt::LeftButton);
        QTest::mouseRelease(dialog_->finderButton(), Qt::LeftButton);
    }

    // Opens the dialog modally, lets `inside` look at it, then closes it with Cancel unless an OK
    // inside closed it.
    template <typename Inside>
    int RunAndCancel(Inside inside) {
        // Running the timer in the dialog's context makes `inside` run inside Run's modal loop;
        // the reject happens only if the dialog is still shown, so an accepted OK is not
        // overridden.
        QTimer::singleShot(0, dialog_.get(), [&] {
            inside();
            if (dialog_->isVisible()) dialog_->reject();
        });
        return dialog_->Run();
    }

    // accept() runs OK's checks; a refused OK posts a message to sink_ and leaves the dialog open.
    void Confirm(const QString& title, const QString& className, bool byTitle, bool byClass) {
        dialog_->titleEdit()->setText(title);
        dialog_->classEdit()->setText(className);
        dialog_->matchByTitleBox()->setChecked(byTitle);
        dialog_->matchByClassBox()->setChecked(byClass);
        dialog_->accept();
    }

    std::vector<std::string> log_;
    RecordingMessageSink sink_;
    FakePicker* picker_ = nullptr;
    std::unique_ptr<TargetWindowDialog> dialog_;
};

TEST_F(TargetWindowDialogTest, DropFillsTitleAndClassAfterTheGrabEnds) {
    picker_->underPointer = platform::PickedWindow{"Untitled - Editor", "Editor"};
    QTest::mousePress(dialog_->finderButton(), Qt::LeftButton);
    // The dialog marks itself as dragging only between press and release.
    EXPECT_TRUE(dialog_->finderDragging());
    EXPECT_TRUE(picker_->dragging());
    QTest::mouseRelease(dialog_->finderButton(), Qt::LeftButton);

    EXPECT_FALSE(dialog_->finderDragging());
    // The pick comes after the ungrab, so the window system's grab never sees the window being
    // read.
    EXPECT_EQ(log_, (std::vector<std::string>{"grab", "ungrab", "pick"}));
    EXPECT_EQ(dialog_->titleEdit()->text(), "Untitled - Editor");
    EXPECT_EQ(dialog_->classEdit()->text(), "Editor");
    EXPECT_TRUE(sink_.texts().empty());
    // Only OK takes the boxes.
    EXPECT_EQ(dialog_->windowTitle(), "");
}

TEST_F(TargetWindowDialogTest, DropFillsReadOnlyBoxesThatCannotBeTypedIn) {
    dialog_->SetReadOnlyStrings(true);
    picker_->underPointer = platform::PickedWindow{"Player", "MediaPlayer"};
    RunAndCancel([&] {
        for (QLineEdit* edit : {dialog_->titleEdit(), dialog_->classEdit()}) {
            EXPECT_TRUE(edit->isReadOnly());
            // Looks read-only (the dialog's grey) and says how to unlock it.
            EXPECT_EQ(edit->palette().color(QPalette::Base), dialog_->palette().color(QPalette::Window));
            EXPECT_TRUE(
                edit->toolTip().contains("\"Enable Title/Class String Editing\" on the Settings page"));
        }
        QTest::keyClicks(dialog_->titleEdit(), "typed");
        // Typing into a read-only box changes nothing, but the drop still fills it.
        EXPECT_EQ(dialog_->titleEdit()->text(), "");
        Drag();
        EXPECT_EQ(dialog_->titleEdit()->text(), "Player");
        EXPECT_EQ(dialog_->classEdit()->text(), "MediaPlayer");
    });

    dialog_->SetReadOnlyStrings(false);
    RunAndCancel([&] {
        EXPECT_FALSE(dialog_->classEdit()->isReadOnly());
        // Once editing is unlocked, the box gets its normal colour, loses its tooltip and accepts
        // typing.
        EXPECT_NE(dialog_->classEdit()->palette().color(QPalette::Base),
                  dialog_->palette().color(QPalette::Window));
        EXPECT_TRUE(dialog_->classEdit()->toolTip().isEmpty());
        QTest::keyClicks(dialog_->classEdit(), "typed");
        EXPECT_EQ(dialog_->classEdit()->text(), "typed");
    });
}

// A drop ticks the matchers of the texts it found, so that OK is accepted right after it.
TEST_F(TargetWindowDialogTest, DropTicksTheMatchersOfTheTextsFoundAndOkTakesThem) {
    struct DropCase {
        const char* title;
        const char* className;
        bool byTitle;
        bool byClass;
    };
    // An empty title leaves Match By Title unticked, and an empty class leaves Match By Class
    // unticked.
    for (const DropCase& c : {DropCase{"Film - mpv", "mpv", true, true}, DropCase{"", "xterm", false, true},
                              DropCase{"Notes", "", true, false}}) {
        picker_->underPointer = platform::PickedWindow{c.title, c.className};
        QTimer::singleShot(0, dialog_.get(), [&] {
            // Boxes left from before the drop do not count.
            dialog_->matchByTitleBox()->setChecked(!c.byTitle);
            dialog_->matchByClassBox()->setChecked(!c.byClass);
            Drag();
            EXPECT_EQ(dialog_->matchByTitleBox()->isChecked(), c.byTitle) << c.title;
            EXPECT_EQ(dialog_->matchByClassBox()->isChecked(), c.byClass) << c.className;
            // A real click on OK, so the drop must have left the boxes in a state that OK accepts.
            QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
            if (dialog_->isVisible()) dialog_->reject();
        });
        // Run returns Accepted only if the click above closed the dialog; otherwise the reject in
        // the timer makes it Rejected.
        EXPECT_EQ(dialog_->Run(), QDialog::Accepted) << c.title << " " << c.className;
        EXPECT_EQ(dialog_->windowTitle(), c.title);
        EXPECT_EQ(dialog_->windowClass(), c.className);
        EXPECT_EQ(dialog_->matchByTitle(), c.byTitle ? 1 : 0);
        EXPECT_EQ(dialog_->matchByClass(), c.byClass ? 1 : 0);
    }
    EXPECT_TRUE(sink_.texts().empty());
}

TEST_F(TargetWindowDialogTest, DropOnNoWindowSaysSoAndKeepsTheBoxes) {
    dialog_->titleEdit()->setText("kept");
    picker_->underPointer.reset();
    Drag();
    // With nothing under the pointer, one message is posted, the boxes are kept and the grab is
    // released.
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"target window null"});
    EXPECT_EQ(dialog_->titleEdit()->text(), "kept");
    EXPECT_FALSE(picker_->dragging());
}

TEST_F(TargetWindowDialogTest, ReleaseWithoutPressPicksNothing) {
    picker_->underPointer = platform::PickedWindow{"Other", "Other"};
    QTest::mouseRelease(dialog_->finderButton(), Qt::LeftButton);
    // A release with no press before it neither grabs nor picks.
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(dialog_->titleEdit()->text(), "");
    EXPECT_TRUE(sink_.texts().empty());
}

TEST_F(TargetWindowDialogTest, WithoutAWindowSystemEveryDropFindsNoWindow) {
    // With no picker at all, every drop reports the same message as a drop on no window.
    TargetWindowDialog dialog(sink_, nullptr);
    QTest::mousePress(dialog.finderButton(), Qt::LeftButton);
    QTest::mouseRelease(dialog.finderButton(), Qt::LeftButton);
    EXPECT_EQ(sink_.texts(), std::vector<std::string>{"target window null"});
    EXPECT_FALSE(dialog.finderDragging());
}

struct OkCase {
    const char* name;
    const char* title;
    const char* className;
    bool byTitle;
    bool byClass;
    // name becomes the parameterised test's suffix through the lambda at the end of
    // INSTANTIATE_TEST_SUITE_P.
    const char* message;  // nullptr: accepted
};

class TargetWindowOk : public TargetWindowDialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(TargetWindowOk, ChecksTextsThenMatcherAndKeepsTheValuesEitherWay) {
    const OkCase& c = GetParam();
    // Confirm stores the values before checking them, so the four getters below match the inputs
    // whether OK was accepted or refused.
    Confirm(c.title, c.className, c.byTitle, c.byClass);
    if (c.message == nullptr) {
        EXPECT_TRUE(sink_.texts().empty());
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    } else {
        EXPECT_EQ(sink_.texts(), std::vector<std::string>{c.message});
        // Refusal messages carry no icon.
        EXPECT_EQ(sink_.messages()[0].icon, model::MessageIcon::kNone);
        EXPECT_NE(dialog_->result(), QDialog::Accepted);
    }
    EXPECT_EQ(dialog_->windowTitle(), c.title);
    EXPECT_EQ(dialog_->windowClass(), c.className);
    EXPECT_EQ(dialog_->matchByTitle(), c.byTitle ? 1 : 0);
    EXPECT_EQ(dialog_->matchByClass(), c.byClass ? 1 : 0);
}

// Two empty texts are reported before the matcher check: BothEmptyNoMatcher gets "No target
// window", not "No matcher".
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetWindowOk,
    ::testing::Values(
        OkCase{"BothEmptyWithMatcher", "", "", true, true, "ERROR : No target window specified"},
        OkCase{"BothEmptyNoMatcher", "", "", false, false, "ERROR : No target window specified"},
        OkCase{"NoMatcher", "Editor", "", false, false, "ERROR : No matcher selected "},
        OkCase{"ClassMatcherWithTitleOnly", "Editor", "", false, true,
               "ERROR : \"Match By Class\" is ticked but the Class is empty"},
        OkCase{"BothMatchersWithTitleOnly", "Editor", "", true, true,
               "ERROR : \"Match By Class\" is ticked but the Class is empty"},
        OkCase{"TitleMatcherWithClassOnly", "", "EditorClass", true, false,
               "ERROR : \"Match By Title\" is ticked but the Title is empty"},
        OkCase{"TitleMatcherWithTitleOnly", "Editor", "", true, false, nullptr},
        OkCase{"ClassMatcherWithClassOnly", "", "EditorClass", false, true, nullptr},
        OkCase{"TitleAndClass", "Editor", "EditorClass", true, true, nullptr}),
    [](const ::testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

TEST_F(TargetWindowDialogTest, OpenWindowsListIsOfferedOnlyWithALister) {
    // Without a lister the list box stays hidden; setting one makes it visible.
    EXPECT_FALSE(dialog_->openWindowsBox()->isVisibleTo(dialog_.get()));
    std::vector<platform::TopLevelWindow> open = {{1, "mpv", "Film"}, {2, "org.example.Editor", "Notes"}};
    dialog_->SetWindowLister([&] { return open; });
    EXPECT_TRUE(dialog_->openWindowsBox()->isVisibleTo(dialog_.get()));

    RunAndCancel([&] {
        // Each Run lists the windows open at that moment, after the prompt.
        ASSERT_EQ(dialog_->openWindowsBox()->count(), 3);
        // Entries read "title (class)".
        EXPECT_EQ(dialog_->openWindowsBox()->itemText(2), "Notes (org.example.Editor)");
        emit dialog_->openWindowsBox()->activated(2);
        EXPECT_EQ(dialog_->titleEdit()->text(), "Notes");
        EXPECT_EQ(dialog_->classEdit()->text(), "org.example.Editor");
        emit dialog_->openWindowsBox()->activated(0);  // the prompt changes nothing
        EXPECT_EQ(dialog_->titleEdit()->text(), "Notes");
    });
    open.erase(open.begin());
    // After one window is removed, the next Run lists 2 entries, because the list is rebuilt on
    // every Run.
    RunAndCancel([&] { EXPECT_EQ(dialog_->openWindowsBox()->count(), 2); });
}

// The list offers other programs' windows only: neither Zembrix's own (its main window, this very
// dialog: by window or by class) nor entries without a title.
TEST_F(TargetWindowDialogTest, OpenWindowsListLeavesOutOwnAndNamelessWindows) {
    QWidget ownWindow;
    // Shown so that winId gives a real native window id.
    ownWindow.show();
    const auto ownId = static_cast<platform::WindowId>(ownWindow.winId());
    const std::vector<platform::TopLevelWindow> open = {
        {ownId, "whatever", "Zembrix"},
        {7, QCoreApplication::applicationName().toLower().toStdString(), "Target Window Settings"},
        {8, "xdg-desktop-portal-gtk", ""},
        {9, "", ""},
        {10, "mpv", "Film"},
    };
    dialog_->SetWindowLister([&] { return open; });
    RunAndCancel([&] {
        // Five entries go in: the app's own window id, its lowercased application name as class,
        // and both entries with an empty title are all dropped, leaving the prompt and "Film
        // (mpv)".
        ASSERT_EQ(dialog_->openWindowsBox()->count(), 2);
        EXPECT_EQ(dialog_->openWindowsBox()->itemText(1), "Film (mpv)");
        emit dialog_->openWindowsBox()->activated(1);
        EXPECT_EQ(dialog_->classEdit()->text(), "mpv");
    });
}

TEST_F(TargetWindowDialogTest, OpensWithTheValuesOfTheLastOk) {
    RunAndCancel([&] {
        EXPECT_EQ(dialog_->titleEdit()->text(), "");
        EXPECT_FALSE(dialog_->matchByTitleBox()->isChecked());
        EXPECT_FALSE(dialog_->matchByClassBox()->isChecked());
        // An accepted OK inside the first Run stores these values for the next one.
        Confirm("Player", "MediaPlayer", false, true);
    });
    RunAndCancel([&] {
        EXPECT_EQ(dialog_->titleEdit()->text(), "Player");
        EXPECT_EQ(dialog_->classEdit()->text(), "MediaPlayer");
        EXPECT_TRUE(dialog_->matchByClassBox()->isChecked());
        // Edits left by Cancel are not kept.
        dialog_->titleEdit()->setText("changed");
        dialog_->matchByTitleBox()->setChecked(true);
    });
    RunAndCancel([&] {
        EXPECT_EQ(dialog_->titleEdit()->text(), "Player");
        EXPECT_FALSE(dialog_->matchByTitleBox()->isChecked());
        // A refused OK takes the boxes; the Cancel after it gives the old values back.
        Confirm("", "", true, false);
        EXPECT_EQ(dialog_->windowTitle(), "");
    });
    EXPECT_EQ(dialog_->windowTitle(), "Player");
    EXPECT_EQ(dialog_->windowClass(), "MediaPlayer");
    EXPECT_EQ(dialog_->matchByTitle(), 0);
    EXPECT_EQ(dialog_->matchByClass(), 1);
}

}  // namespace
}  // namespace zembrix::ui
