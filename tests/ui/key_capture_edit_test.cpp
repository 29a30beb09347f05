// The "Command" box driven by real Qt key events carrying X11 keysyms, as the keyboard sends them.
#include "ui/key_capture_edit.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

QApplication& App() { return testing::TestApp(); }

struct Stroke {
    bool down;
    unsigned long keysym;
    bool autoRepeat = false;
};

Stroke Down(unsigned long keysym) { return {true, keysym}; }
Stroke Up(unsigned long keysym) { return {false, keysym}; }
// X11 repeats a held key as a release and a press, both marked as auto-repeat.
Stroke RepeatUp(unsigned long keysym) { return {false, keysym, true}; }
Stroke RepeatDown(unsigned long keysym) { return {true, keysym, true}; }

// A key event as Qt builds it on X11: the keysym in nativeVirtualKey, Qt's key code only loosely
// related (it plays no part here).
void Send(QWidget& widget, const Stroke& stroke) {
    QKeyEvent event(stroke.down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, 0,
                    static_cast<quint32>(stroke.keysym), 0, QString(), stroke.autoRepeat);
    QCoreApplication::sendEvent(&widget, &event);
}

struct CaptureCase {
    const char* name;
    std::vector<Stroke> strokes;
    std::string text;
    std::vector<int32_t> codes;
};

class KeyCaptureSequences : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(KeyCaptureSequences, ShowsTheCombinationAndKeepsItsCodes) {
    App();
    KeyCaptureEdit edit;
    for (const Stroke& stroke : GetParam().strokes) Send(edit, stroke);
    EXPECT_EQ(edit.text().toStdString(), GetParam().text);
    EXPECT_EQ(edit.captureText(), GetParam().text);
    EXPECT_EQ(edit.capture().keyCodeList(), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyCaptureSequences,
    ::testing::Values(
        CaptureCase{
            "CompleteCombinationSurvivesItsReleases",
            {Down(XK_Control_L), Down(XK_Shift_L), Down(XK_F5), Up(XK_F5), Up(XK_Shift_L), Up(XK_Control_L)},
            "Ctrl + Shift + F5",
            {17, 16, 116}},
        CaptureCase{"ReleasedModifiersLeaveAnUnfinishedCombination",
                    {Down(XK_Control_L), Down(XK_Shift_L), Up(XK_Shift_L)},
                    "Ctrl",
                    {17}},
        CaptureCase{"AllModifiersReleasedEmptiesTheBox",
                    {Down(XK_Control_L), Down(XK_Shift_L), Up(XK_Shift_L), Up(XK_Control_L)},
                    "",
                    {}},
        CaptureCase{"SameModifierTwiceIsListedOnce", {Down(XK_Control_L), Down(XK_Control_L)}, "Ctrl", {17}},
        CaptureCase{"NextKeyDownStartsANewCombination",
                    {Down(XK_Control_L), Down(XK_c), Up(XK_c), Up(XK_Control_L), Down(XK_Alt_L)},
                    "Alt",
                    {18}},
        CaptureCase{"LeftAndRightKeysAreTwoKeysWithOneCode",
                    {Down(XK_Control_L), Down(XK_Control_R), Down(XK_Delete)},
                    "Ctrl + Right Ctrl + Delete",
                    {17, 17, 46}},
        CaptureCase{
            "AltAndF10CombinationsAreCaptured", {Down(XK_Alt_L), Down(XK_F10)}, "Alt + F10", {18, 121}},
        CaptureCase{"ShiftedSymbolNamesItsKey", {Down(XK_Shift_L), Down(XK_exclam)}, "Shift + 1", {16, 49}},
        CaptureCase{
            "DeleteAloneEmptiesTheBox",
            {Down(XK_Control_L), Down(XK_c), Up(XK_c), Up(XK_Control_L), Down(XK_Delete), Up(XK_Delete)},
            "",
            {}},
        CaptureCase{"DeleteWithAModifierIsRecorded",
                    {Down(XK_Control_L), Down(XK_Alt_L), Down(XK_Delete)},
                    "Ctrl + Alt + Delete",
                    {17, 18, 46}},
        CaptureCase{"KeypadDeleteAloneIsRecorded", {Down(XK_KP_Delete)}, "Num Del", {46}},
        CaptureCase{"BackspaceIsRecorded", {Down(XK_BackSpace)}, "Backspace", {8}},
        CaptureCase{"MediaKeyIsRecordedByName",
                    {Down(XF86XK_AudioRaiseVolume), Up(XF86XK_AudioRaiseVolume)},
                    "Volume Up",
                    {0xAF}},
        CaptureCase{"HeldKeyRepeatsAsKeyDownsOnly",
                    {Down(XK_Control_L), Down(XK_a), RepeatUp(XK_a), RepeatDown(XK_a)},
                    "A",
                    {65}}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

TEST(KeyCaptureEdit, SixKeysAreShownAndTheFirstFiveAreKept) {
    App();
    KeyCaptureEdit edit;
    for (unsigned long keysym : {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_Super_L, XK_Control_R, XK_a})
        Send(edit, Down(keysym));
    EXPECT_EQ(edit.captureText(), "Ctrl + Alt + Shift + Left Windows + Right Ctrl + A");
    EXPECT_EQ(edit.FirstKeyCodes(), (std::array<int32_t, 5>{17, 18, 16, 91, 17}));

    KeyCaptureEdit shortOne;
    Send(shortOne, Down(XK_Control_L));
    Send(shortOne, Down(XK_c));
    EXPECT_EQ(shortOne.FirstKeyCodes(), (std::array<int32_t, 5>{17, 67, 0, 0, 0}));
}

TEST(KeyCaptureEdit, TypedCharactersNeverAppear) {
    App();
    KeyCaptureEdit edit;
    edit.show();
    // No native keysyms here (as on a platform without X11): Qt's key codes stand in for them.
    QTest::keyClicks(&edit, "hello");
    EXPECT_EQ(edit.text(), "O");
    QTest::keyClick(&edit, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Ctrl + F5");
}

// Shortcuts of the window must not take the combinations the user presses into the box, while the
// same keys pressed elsewhere in the window do reach them.
TEST(KeyCaptureEdit, KeepsAltAndF10CombinationsFromShortcuts) {
    App();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new KeyCaptureEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    int fired = 0;
    for (QKeySequence sequence : {QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(sequence, &window);
        QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    other->setFocus();
    QTest::keyClick(other, Qt::Key_F10);
    ASSERT_EQ(fired, 1) << "the shortcut does not fire at all; the check below would prove nothing";

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(edit->text(), "Alt + F");
    QTest::keyClick(edit, Qt::Key_F10);
    EXPECT_EQ(edit->text(), "F10");
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace zembrix::ui
