#include "capture/key_conflicts.h"

#include <gtest/gtest.h>

#include "model/key_database.h"

namespace zembrix::capture {
namespace {

model::KeyTemplates Keys(const std::vector<std::pair<std::string, std::vector<uint32_t>>>& keys) {
    model::KeyDatabase db;
    for (const auto& [name, samples] : keys) db.AppendKey(name, samples);
    return *db.Templates();
}

TEST(KeyConflictsTest, EachKindIsFoundAndFramingLeavesOnlySimilarCodes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint32_t>>> keys;
        std::vector<KeyConflict> off;
        std::vector<KeyConflict> framed;
    };
    const Case cases[] = {
        {"similar codes: the later key is never recognised",
         {{"Power", {9000, 4500, 560}}, {"Mute", {9100, 4400, 600}}},
         {{1, 0, ConflictKind::kSimilar}},
         {{1, 0, ConflictKind::kSimilar}}},
        {"a short code at the end of a longer press, first in key order",
         {{"Tail", {560, 1690, 560}}, {"Long", {9000, 4500, 560, 1690, 560}}},
         {{1, 0, ConflictKind::kTail}},
         {}},
        {"the same codes in the other key order do not conflict",
         {{"Long", {9000, 4500, 560, 1690, 560}}, {"Tail", {560, 1690, 560}}},
         {},
         {}},
        {"a short code inside a longer press, whatever the order",
         {{"Long", {9000, 4500, 560, 1690, 560, 560, 560}}, {"Short", {560, 1690, 560}}},
         {{0, 1, ConflictKind::kInside}},
         {}},
        {"codes just outside the tolerance", {{"A", {1000, 1000}}, {"B", {1000, 1350}}}, {}, {}},
        {"a key without samples is left out", {{"Empty", {}}, {"A", {500}}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const model::KeyTemplates keys = Keys(c.keys);
        EXPECT_EQ(FindKeyConflicts(keys, 35, false), c.off);
        EXPECT_EQ(FindKeyConflicts(keys, 35, true), c.framed);
    }
}

TEST(KeyConflictsTest, ToleranceDecidesAndTheTextNamesBothKeys) {
    const model::KeyTemplates keys = Keys({{"Power", {1000, 1000}}, {"Mute", {1000, 1300}}});
    EXPECT_TRUE(FindKeyConflicts(keys, 25, false).empty());
    const std::vector<KeyConflict> conflicts = FindKeyConflicts(keys, 35, false);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(ConflictText(conflicts[0], keys),
              "Pressing Mute may be recognised as Power: their codes look alike at this tolerance.");
}

}  // namespace
}  // namespace zembrix::capture
