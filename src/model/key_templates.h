#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zembrix::model {

// A learned button: its name and the durations (µs) of its code, in captured order.
struct RemoteKey {
    std::string name;
    std::vector<uint32_t> samples;

    bool operator==(const RemoteKey&) const = default;
};

// Immutable copy of the learned keys, column-wise as the database keeps them, handed to the
// recognition thread so that it never reads a table the UI thread is changing.
struct KeyTemplates {
    std::vector<std::string> names;
    std::vector<int32_t> sampleCounts;
    std::vector<int32_t> sampleStarts;  // keyCount + 1 elements, the first 0
    std::vector<uint32_t> samples;

    int32_t keyCount() const { return static_cast<int32_t>(names.size()); }
};

}  // namespace zembrix::model
