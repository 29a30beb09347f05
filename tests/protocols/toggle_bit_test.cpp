#include "protocols/toggle_bit.h"

#include <gtest/gtest.h>

namespace zembrix::protocols {
namespace {

Durations Join(const Durations& a, uint32_t pause, const Durations& b) {
    Durations out = a;
    out.push_back(pause);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(ToggleBitTest, FlipsTheToggleOfEveryFrameAndOnlyIt) {
    const IrCode codes[] = {{"RC5", 5, 12},   {"RC5", 0, 0}, {"RC5X", 31, 0x7F},
                            {"RC6", 4, 0x0C}, {"RC6", 0, 0}, {"RC6MCE", 0x800F, 0x040D}};
    for (const IrCode& code : codes) {
        const Durations press = *Encode(code);
        const std::optional<Durations> twin = WithToggleFlipped(press);
        ASSERT_TRUE(twin) << FormatCode(code);
        EXPECT_NE(*twin, press) << FormatCode(code);
        const std::optional<DecodedSignal> decoded = Decode(*twin);
        ASSERT_TRUE(decoded) << FormatCode(code);
        EXPECT_EQ(decoded->code, code);
        // Flipped back it is the press again; and a capture of two copies flips both.
        EXPECT_EQ(WithToggleFlipped(*twin), press) << FormatCode(code);
        const std::optional<Durations> twinOfTwo = WithToggleFlipped(Join(press, 90000, press));
        EXPECT_EQ(twinOfTwo, Join(*twin, 90000, *twin)) << FormatCode(code);
    }
}

TEST(ToggleBitTest, KeepsTheReceiversBiasAndLeavesOtherCodesAlone) {
    // Marks 80 µs long, spaces 80 µs short, as many receivers see them; a flash before the code.
    Durations press = *Encode(IrCode{"RC5", 3, 7});
    for (size_t i = 0; i < press.size(); ++i) press[i] += i % 2 == 0 ? 80 : -80;
    const Durations withFlash = Join({300}, 40000, press);
    const std::optional<Durations> twin = WithToggleFlipped(withFlash);
    ASSERT_TRUE(twin);
    EXPECT_EQ((*twin)[0], 300u);
    for (size_t i = 2; i < twin->size(); ++i) {
        const uint32_t units = ((*twin)[i] + 444) / 889;
        EXPECT_EQ((*twin)[i], units * 889 + (i % 2 == 0 ? 80 : -80)) << i;
    }
    EXPECT_FALSE(WithToggleFlipped(*Encode(IrCode{"NEC", 4, 8})));
    EXPECT_FALSE(WithToggleFlipped(Durations{500, 500, 500}));
    EXPECT_FALSE(WithToggleFlipped(Durations{}));
}

}  // namespace
}  // namespace zembrix::protocols
