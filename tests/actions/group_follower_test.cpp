#include "actions/group_follower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace zembrix::actions {
namespace {

using ::testing::ElementsAre;

// Groups Desk (0), Video (1), Reading (2) and Browser (3); Video and Reading follow windows, and
// both rules can match the same window, where the earlier Group wins.
class GroupFollowerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"Desk", "Video", "Reading", "Browser"}) db_.AddGroup(name);
        rules_.Set({"Video", "mpv", ""});
        rules_.Set({"Reading", "", "Manual.pdf"});
        rules_.Set({"Gone", "firefox", ""});  // a Group that no longer exists
        follower_.AddListener(
            [this](const GroupInForce& inForce) { told_.push_back(DescribeGroupInForce(inForce)); });
        follower_.SetRules(rules_);
    }

    model::KeyDatabase db_;
    model::GroupWindowRules rules_;
    GroupFollower follower_{db_};
    std::vector<std::string> told_;
};

TEST_F(GroupFollowerTest, TheFirstMatchingGroupIsInForceElseTheHandChosenOne) {
    struct Case {
        platform::FocusedWindow window;
        int group;
        const char* told;
    };
    const Case cases[] = {
        {{"mpv", "Big Buck Bunny"}, 1, "Group Video, for mpv"},
        {{"MPV", ""}, 1, "Group Video, for MPV"},              // compared without regard to case
        {{"mpv-extra", ""}, 0, "Group Desk, chosen by hand"},  // and whole
        {{"Evince", "Manual.pdf"}, 2, "Group Reading, for Evince"},
        {{"", "manual.PDF"}, 2, "Group Reading, for manual.PDF"},  // no class: named by its title
        {{"mpv", "Manual.pdf"}, 1, "Group Video, for mpv"},        // both match: Group order decides
        {{"firefox", "News"}, 0, "Group Desk, chosen by hand"},    // the rule of a Group that is gone
        {{}, 0, "Group Desk, chosen by hand"},                     // no window has the focus
    };
    for (const Case& c : cases) {
        follower_.OnFocusChanged(c.window);
        EXPECT_EQ(db_.groupInForce(), c.group) << c.window.className << " / " << c.window.title;
        EXPECT_EQ(DescribeGroupInForce(follower_.Current()), c.told);
        EXPECT_EQ(db_.activeGroup(), 0);  // the hand's choice, the one Zembrix.bin keeps, is untouched
    }
    // Told once per change, not once per focus event.
    EXPECT_THAT(told_, ElementsAre("Group Desk, chosen by hand", "Group Video, for mpv",
                                   "Group Video, for MPV", "Group Desk, chosen by hand",
                                   "Group Reading, for Evince", "Group Reading, for manual.PDF",
                                   "Group Video, for mpv", "Group Desk, chosen by hand"));
}

TEST_F(GroupFollowerTest, AChoiceByHandWhileARuleIsInForceIsTheFallback) {
    follower_.OnFocusChanged({"mpv", "Film"});
    follower_.ChooseByHand(3);
    EXPECT_EQ(db_.groupInForce(), 1);
    EXPECT_EQ(db_.activeGroup(), 3);
    EXPECT_EQ(follower_.Current().handChosenName, "Browser");
    follower_.OnFocusChanged({"xterm", "~"});
    EXPECT_EQ(DescribeGroupInForce(follower_.Current()), "Group Browser, chosen by hand");
    EXPECT_TRUE(follower_.ChooseByHand(std::string("Reading")));
    EXPECT_FALSE(follower_.ChooseByHand(std::string("reading")));
    EXPECT_EQ(db_.groupInForce(), 2);
}

TEST_F(GroupFollowerTest, RulesFollowTheirGroupWhenGroupsMoveAndWhenTheyChange) {
    follower_.OnFocusChanged({"", "Manual.pdf"});
    EXPECT_EQ(db_.groupInForce(), 2);
    // Video goes: Reading moves down to index 1, and the rule goes with it.
    db_.RemoveGroup(1);
    EXPECT_EQ(db_.windowRuleGroup(), 1);
    follower_.Refresh();
    EXPECT_EQ(DescribeGroupInForce(follower_.Current()), "Group Reading, for Manual.pdf");
    // Reading goes too: no rule in force until the follower looks again, then the hand's choice.
    db_.RemoveGroup(1);
    EXPECT_EQ(db_.groupInForce(), 0);
    follower_.Refresh();
    EXPECT_EQ(DescribeGroupInForce(follower_.Current()), "Group Desk, chosen by hand");
    // A Group of that name comes back: its rule applies again.
    db_.AddGroup("Reading");
    follower_.Refresh();
    EXPECT_EQ(DescribeGroupInForce(follower_.Current()), "Group Reading, for Manual.pdf");
    // New rules apply at once.
    rules_.Clear("Reading");
    follower_.SetRules(rules_);
    EXPECT_EQ(db_.groupInForce(), 0);
    // Without any Group.
    model::KeyDatabase empty;
    GroupFollower none(empty);
    none.OnFocusChanged({"mpv", ""});
    EXPECT_EQ(DescribeGroupInForce(none.Current()), "No Group");
}

TEST_F(GroupFollowerTest, FocusEventsAndHandChoicesFromSeveralThreadsAreToldInOrder) {
    std::vector<GroupInForce> seen;
    GroupFollower follower(db_);
    follower.SetRules(rules_);
    follower.AddListener([&](const GroupInForce& inForce) { seen.push_back(inForce); });
    std::thread focus([&] {
        for (int i = 0; i < 2000; ++i)
            follower.OnFocusChanged(i % 2 ? platform::FocusedWindow{"mpv", ""}
                                          : platform::FocusedWindow{"xterm", ""});
    });
    std::thread hand([&] {
        for (int i = 0; i < 2000; ++i) follower.ChooseByHand(i % 2 ? 3 : 0);
    });
    for (int i = 0; i < 2000; ++i) (void)db_.groupInForce();
    focus.join();
    hand.join();
    // The last told state is the one in force, and no two told in a row are the same.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), follower.Current());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
    EXPECT_EQ(follower.Current().group, db_.groupInForce());
}

}  // namespace
}  // namespace zembrix::actions
