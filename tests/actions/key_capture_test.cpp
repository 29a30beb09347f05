/*
 * Checks how KeyCapture builds a combination from key-down and key-up events. It covers the text
 * joined by " + ", codes and names kept in step, and whether the combination is complete.
 * Parameterised cases replay stroke sequences and compare all three. The other tests cover the
 * empty start and restoring a saved combination from its text and codes.
 */
#include "actions/key_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zembrix::actions {
namespace {

using ::testing::IsEmpty;

// One event of a sequence: down or up, the key code, and the display name that goes into the text.
struct Stroke {
    bool down;
    int32_t code;
    const char* name;
};

struct CaptureCase {
    const char* label;
    std::vector<Stroke> strokes;
    std::string text;
    std::vector<int32_t> codes;
    bool complete;
};

// D and U let the stroke tables read as down and up.
constexpr bool D = true;
constexpr bool U = false;

class KeyCaptureSequence : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(KeyCaptureSequence, BuildsTextAndCodes) {
    KeyCapture capture;
    for (const Stroke& stroke : GetParam().strokes) {
        if (stroke.down) {
            capture.OnCaptureKeyDown(stroke.code, stroke.name);
        } else {
            capture.OnCaptureKeyUp(stroke.code, stroke.name);
        }
    }
    EXPECT_EQ(capture.captureText(), GetParam().text);
    EXPECT_EQ(capture.keyCodeList(), GetParam().codes);
    // Names and codes must stay the same length after every sequence.
    EXPECT_EQ(capture.keyNameList().size(), capture.keyCodeList().size());
    EXPECT_EQ(capture.combinationComplete(), GetParam().complete);
}

// Before completion, a key-up removes that key, and an up for an unlisted key changes nothing. A
// non-modifier key completes the combination, after which releases leave it shown. The next
// key-down starts over: Alt alone is incomplete, while a repeated C is complete on its own. Two
// downs with code 17 but different names are both listed, while the same name pressed twice is
// listed once.
INSTANTIATE_TEST_SUITE_P(
    Combinations, KeyCaptureSequence,
    ::testing::Values(
        CaptureCase{"CtrlShiftF5StaysAfterReleases",
                    {{D, 17, "Ctrl"},
                     {D, 16, "Shift"},
                     {D, 116, "F5"},
                     {U, 116, "F5"},
                     {U, 16, "Shift"},
                     {U, 17, "Ctrl"}},
                    "Ctrl + Shift + F5",
                    {17, 16, 116},
                    true},
        CaptureCase{"ReleasingAModifierRemovesIt",
                    {{D, 17, "Ctrl"}, {D, 16, "Shift"}, {U, 16, "Shift"}},
                    "Ctrl",
                    {17},
                    false},
        CaptureCase{"ReleasingAllModifiersEmpties",
                    {{D, 17, "Ctrl"}, {D, 16, "Shift"}, {U, 16, "Shift"}, {U, 17, "Ctrl"}},
                    "",
                    {},
                    false},
        CaptureCase{"RepeatedModifierListedOnce", {{D, 17, "Ctrl"}, {D, 17, "Ctrl"}}, "Ctrl", {17}, false},
        CaptureCase{"KeyAfterCompleteStartsAgain",
                    {{D, 17, "Ctrl"}, {D, 67, "C"}, {D, 18, "Alt"}},
                    "Alt",
                    {18},
                    false},
        CaptureCase{"LeftAndRightCtrlBothListed",
                    {{D, 17, "Ctrl"}, {D, 17, "Right Ctrl"}, {D, 65, "A"}},
                    "Ctrl + Right Ctrl + A",
                    {17, 17, 65},
                    true},
        CaptureCase{"AutoRepeatOfCompletingKeyLeavesItAlone",
                    {{D, 17, "Ctrl"}, {D, 67, "C"}, {D, 67, "C"}},
                    "C",
                    {67},
                    true},
        CaptureCase{"SixKeysAllShown",
                    {{D, 17, "Ctrl"},
                     {D, 18, "Alt"},
                     {D, 16, "Shift"},
                     {D, 91, "Left Windows"},
                     {D, 92, "Right Windows"},
                     {D, 65, "A"}},
                    "Ctrl + Alt + Shift + Left Windows + Right Windows + A",
                    {17, 18, 16, 91, 92, 65},
                    true},
        CaptureCase{
            "KeyUpOfUnlistedKeyChangesNothing", {{D, 17, "Ctrl"}, {U, 16, "Shift"}}, "Ctrl", {17}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A new capture has no text, no names and is not complete.
TEST(KeyCapture, StartsEmpty) {
    KeyCapture capture;
    EXPECT_THAT(capture.captureText(), IsEmpty());
    EXPECT_THAT(capture.keyNameList(), IsEmpty());
    EXPECT_FALSE(capture.combinationComplete());
}

TEST(KeyCapture, RestoredCombinationReadsBackAndGivesWayToTheNextKey) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Ctrl + Alt + Delete", {"Ctrl", "Alt", "Delete"}},
        {"Ctrl + +", {"Ctrl", "+"}},
        {"F5", {"F5"}},
        {"", {}},
    };
    for (const auto& [text, names] : cases) {
        SCOPED_TRACE(text);
        KeyCapture capture;
        // The same codes are passed for every text, and the names follow the text alone. Splitting
        // on " + " turns "Ctrl + +" into Ctrl and +. Any non-empty text counts as complete.
        capture.RestoreCombination(text, {17, 18});
        EXPECT_EQ(capture.captureText(), text);
        EXPECT_EQ(capture.keyNameList(), names);
        EXPECT_EQ(capture.combinationComplete(), !names.empty());
    }
    KeyCapture capture;
    capture.RestoreCombination("Ctrl + C", {17, 67});
    EXPECT_EQ(capture.keyCodeList(), (std::vector<int32_t>{17, 67}));
    // A restored combination counts as complete, so a key-up keeps it and the next key-down
    // replaces it entirely.
    capture.OnCaptureKeyUp(17, "Ctrl");  // a finished combination keeps its keys
    capture.OnCaptureKeyDown(16, "Shift");
    EXPECT_EQ(capture.captureText(), "Shift");
    EXPECT_EQ(capture.keyCodeList(), std::vector<int32_t>{16});
}

}  // namespace
}  // namespace zembrix::actions
