#include "actions/keystroke_injector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zembrix::actions {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

model::EntrySlot EntryWithCodes(std::array<int32_t, model::kKeyCodeCount> codes) {
    model::EntrySlot entry;
    entry.entryInUse = 1;
    entry.keyCodes = codes;
    return entry;
}

struct InjectCase {
    const char* label;
    std::array<int32_t, model::kKeyCodeCount> codes;
    std::vector<KeyEvent> events;
};

class InjectKeystrokesSequence : public ::testing::TestWithParam<InjectCase> {};

TEST_P(InjectKeystrokesSequence, AllDownsThenAllUpsInPlaceOrder) {
    RecordingKeystrokeInjector injector;
    InjectKeystrokes(injector, EntryWithCodes(GetParam().codes));
    EXPECT_THAT(injector.events(), ElementsAreArray(GetParam().events));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, InjectKeystrokesSequence,
    ::testing::Values(
        InjectCase{"CtrlC", {17, 67, 0, 0, 0}, {{17, true}, {67, true}, {17, false}, {67, false}}},
        InjectCase{"FiveKeys",
                   {17, 18, 16, 91, 65},
                   {{17, true},
                    {18, true},
                    {16, true},
                    {91, true},
                    {65, true},
                    {17, false},
                    {18, false},
                    {16, false},
                    {91, false},
                    {65, false}}},
        InjectCase{"NoCodes", {0, 0, 0, 0, 0}, {}},
        InjectCase{"GapsAreSkipped", {0, 17, 0, 65, 0}, {{17, true}, {65, true}, {17, false}, {65, false}}},
        InjectCase{"OnlyLowByteIsSent", {0x1141, 0, 0, 0, 0}, {{0x41, true}, {0x41, false}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SystemKeyMode, TickHoldsShiftAndReleaseLetsGoOnce) {
    RecordingKeystrokeInjector injector;
    SystemKeyMode mode(injector);
    mode.OnAllowSystemKeyClicked(true);
    EXPECT_TRUE(mode.ReleaseSystemKeyMode());   // the caller unticks the box
    EXPECT_FALSE(mode.ReleaseSystemKeyMode());  // already off: nothing more
    EXPECT_THAT(injector.events(), ElementsAre(KeyEvent{kVkShift, true}, KeyEvent{kVkShift, false}));
    EXPECT_FALSE(mode.ticked());
}

TEST(SystemKeyMode, RestoredTickSendsNothingUntilUnticked) {
    RecordingKeystrokeInjector injector;
    SystemKeyMode mode(injector);
    mode.RestoreTick(true);
    EXPECT_THAT(injector.events(), IsEmpty());
    mode.OnAllowSystemKeyClicked(false);  // a key-up without a matching key-down
    EXPECT_THAT(injector.events(), ElementsAre(KeyEvent{kVkShift, false}));
}

TEST(SystemKeyMode, ReleaseWhenOffDoesNothing) {
    RecordingKeystrokeInjector injector;
    SystemKeyMode mode(injector);
    EXPECT_FALSE(mode.ReleaseSystemKeyMode());
    EXPECT_THAT(injector.events(), IsEmpty());
}

}  // namespace
}  // namespace zembrix::actions
