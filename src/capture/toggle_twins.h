#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/key_templates.h"

namespace zembrix::capture {

// The learned keys as recognition matches them: a key whose code has a toggle bit (RC5, RC5X, RC6,
// RC6 MCE) also matches with that bit flipped, so that every press of its button is recognised,
// whichever toggle it was learned with. The flipped codes are extra keys after the learned ones;
// RealKey and Toggle say whose they are. Derived when the keys are loaded; the files keep one code.
struct ToggleTwins {
    std::shared_ptr<const model::KeyTemplates> keys;  // the learned keys, then the twins
    int32_t learnedCount = 0;
    std::vector<int32_t> twinOf;   // per twin (index - learnedCount): its learned key
    std::vector<uint8_t> hasTwin;  // per learned key

    // The learned key a matched key stands for.
    int RealKey(int key) const { return key >= learnedCount ? twinOf[key - learnedCount] : key; }
    // 0 for the code as learned, 1 for its twin, -1 for a key without a toggle bit.
    int Toggle(int key) const {
        if (key < 0) return -1;
        if (key >= learnedCount) return 1;
        return hasTwin[key] != 0 ? 0 : -1;
    }
};

// `learned` with the twins of its toggling keys; `learned` itself (no copy) when none toggles.
ToggleTwins AddToggleTwins(std::shared_ptr<const model::KeyTemplates> learned);

}  // namespace zembrix::capture
