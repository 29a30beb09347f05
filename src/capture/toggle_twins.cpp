#include "capture/toggle_twins.h"

#include <optional>

#include "protocols/toggle_bit.h"

namespace zembrix::capture {

ToggleTwins AddToggleTwins(std::shared_ptr<const model::KeyTemplates> learned) {
    ToggleTwins twins;
    twins.learnedCount = learned->keyCount();
    twins.hasTwin.assign(static_cast<size_t>(twins.learnedCount), 0);
    std::vector<std::optional<protocols::Durations>> flipped(static_cast<size_t>(twins.learnedCount));
    for (int32_t k = 0; k < twins.learnedCount; ++k) {
        const protocols::DurationSpan samples(learned->samples.data() + learned->sampleStarts[k],
                                              static_cast<size_t>(learned->sampleCounts[k]));
        flipped[k] = protocols::WithToggleFlipped(samples);
        if (flipped[k]) {
            twins.hasTwin[k] = 1;
            twins.twinOf.push_back(k);
        }
    }
    if (twins.twinOf.empty()) {
        twins.keys = std::move(learned);
        return twins;
    }
    auto keys = std::make_shared<model::KeyTemplates>(*learned);
    for (const int32_t k : twins.twinOf) {
        keys->names.push_back(learned->names[k]);
        keys->sampleCounts.push_back(static_cast<int32_t>(flipped[k]->size()));
        keys->samples.insert(keys->samples.end(), flipped[k]->begin(), flipped[k]->end());
        keys->sampleStarts.push_back(static_cast<int32_t>(keys->samples.size()));
    }
    twins.keys = std::move(keys);
    return twins;
}

}  // namespace zembrix::capture
