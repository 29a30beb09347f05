#include "capture/key_learning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/capture_state.h"

namespace zembrix::capture {
namespace {

using zembrix::model::EntrySlot;
using zembrix::model::KeyDatabase;
using zembrix::model::MessageAnswer;
using zembrix::model::RecordingMessageSink;
using zembrix::model::RemoteKey;

class KeyLearningTest : public ::testing::Test {
  protected:
    void Learn(std::initializer_list<Duration> edges) {
        StartSampling(capture);
        for (Duration d : edges) capture.AppendEdge(d);
    }

    CaptureState capture;
    KeyDatabase db;
    RecordingMessageSink sink;
};

TEST_F(KeyLearningTest, TwoEdgesGiveOneSampleAndEndLearning) {
    capture.AppendEdge(123);  // an edge before sampling starts is not learned
    Learn({777777, 560});
    AddKeyResult result = AddKey("  Power ", capture, db, sink);
    EXPECT_TRUE(result.added());
    EXPECT_EQ(result.keyIndex, 0);
    EXPECT_EQ(db.GetKey(0), (RemoteKey{"Power", {560}}));
    EXPECT_EQ(db.keySampleStarts(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(capture.learningActive, 0);
    EXPECT_TRUE(db.databaseModified);
    EXPECT_TRUE(sink.texts().empty());
}

TEST_F(KeyLearningTest, SingleEdgeGivesKeyWithoutSamples) {
    Learn({9000});
    EXPECT_TRUE(AddKey("Blank", capture, db, sink).added());
    EXPECT_EQ(db.GetKey(0), (RemoteKey{"Blank", {}}));
}

TEST_F(KeyLearningTest, StartSamplingEmptiesBothListsAndResetsEdgeCount) {
    for (Duration d : {1u, 2u, 3u}) capture.AppendEdge(d);
    ASSERT_GT(capture.handOverCount(), 0u);
    StartSampling(capture);
    EXPECT_EQ(capture.learningActive, 1);
    EXPECT_EQ(capture.handOverCount(), 0u);
    EXPECT_EQ(capture.edgeCount, 0);
    EXPECT_TRUE(capture.CopyLearningList().durations.empty());
}

TEST_F(KeyLearningTest, RefusalsShowTheirMessageAndChangeNothing) {
    db.AppendKey("Power", {1});
    db.databaseModified = false;
    struct Case {
        const char* name;
        bool withEdges;
        AddKeyOutcome outcome;
        std::string message;
    };
    const Case cases[] = {
        {"Power", false, AddKeyOutcome::kNoSamples, "No samples received, unable to add this key !"},
        {" Power  ", true, AddKeyOutcome::kAlreadyPresent, "\"Power\"Already Present"},
        {"   ", true, AddKeyOutcome::kNameMissing, "Key Name not specified"},
        {"", true, AddKeyOutcome::kNameMissing, "Key Name not specified"},
        {"Vol Up", true, AddKeyOutcome::kNameHasBlank, kNameHasBlankMessage},
        {"REMOTE_ENDS", true, AddKeyOutcome::kNameReserved, kNameReservedMessage},
        {" KEY_NAME ", true, AddKeyOutcome::kNameReserved, kNameReservedMessage},
        {"REMOTE_BEGINS", true, AddKeyOutcome::kNameReserved, kNameReservedMessage},
        {"KEY\nNAME", true, AddKeyOutcome::kNameReserved, kNameReservedMessage},  // written as KEY_NAME
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        StartSampling(capture);
        if (c.withEdges) capture.AppendEdge(100), capture.AppendEdge(200);
        AddKeyResult result = AddKey(c.name, capture, db, sink);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(db.keyCount(), 1);
        EXPECT_EQ(capture.learningActive, 1);
        EXPECT_FALSE(db.databaseModified);
    }
}

TEST_F(KeyLearningTest, NamesDifferingInCaseAreDifferentKeys) {
    db.AppendKey("Power", {1});
    Learn({1, 2});
    EXPECT_TRUE(AddKey("power", capture, db, sink).added());
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"Power", "power"}));
}

TEST_F(KeyLearningTest, FailedAddKeepsSamplingSoTheRetryGetsEveryDuration) {
    Learn({50, 10, 20});
    EXPECT_EQ(AddKey("", capture, db, sink).outcome, AddKeyOutcome::kNameMissing);
    capture.AppendEdge(30);
    EXPECT_TRUE(AddKey("Play", capture, db, sink).added());
    EXPECT_EQ(db.GetKey(0).samples, (std::vector<uint32_t>{10, 20, 30}));
    // A second Add after success: the page has emptied its box.
    EXPECT_EQ(AddKey("", capture, db, sink).outcome, AddKeyOutcome::kNameMissing);
}

TEST_F(KeyLearningTest, HundredFirstKeyIsRefused) {
    for (int k = 0; k < kMaxKeys; ++k) db.AppendKey("K" + std::to_string(k), {1});
    Learn({1, 2});
    AddKeyResult result = AddKey("Extra", capture, db, sink);
    EXPECT_EQ(result.outcome, AddKeyOutcome::kTooManyKeys);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{kTooManyKeysMessage});
    EXPECT_EQ(db.keyCount(), kMaxKeys);
}

EntrySlot Used(const std::string& key, bool entry, bool port) {
    EntrySlot slot;
    slot.groupName = "G";
    slot.keyName = key;
    slot.entryName = entry ? "e" + key : "";
    slot.entryInUse = entry ? 1 : 0;
    slot.portAssigned = port ? 1 : 0;
    return slot;
}

TEST_F(KeyLearningTest, DeletingKeyZeroOfThreeTakesItsSlotsInEveryGroup) {
    db.AppendKey("A", {1});
    db.AppendKey("B", {2, 2});
    db.AppendKey("C", {3});
    for (int g : {0, 5, 29}) {
        db.SetSlot(g, 0, Used("A", true, g == 5));
        db.SetSlot(g, 1, Used("B", true, false));
        db.SetSlot(g, 2, Used("C", false, true));
    }
    DeleteKeyResult result = DeleteSelectedKey(0, db, sink);
    ASSERT_TRUE(result.deleted);
    EXPECT_EQ(
        sink.messages().at(0).text,
        "Deleting key \"A\" will also delete all its associated entries. Do you want to continue the delete "
        "operation ?");
    EXPECT_EQ(sink.messages().at(0).buttons, zembrix::model::MessageButtons::kYesNo);
    ASSERT_EQ(result.removedSlots.size(), 3u);
    EXPECT_EQ(result.removedSlots[1].group, 5);
    EXPECT_EQ(result.removedSlots[1].slot.portAssigned, 1);
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(db.keySampleStarts(), (std::vector<int32_t>{0, 2, 3}));
    for (int g : {0, 5, 29}) {
        EXPECT_EQ(db.Slot(g, 0).keyName, "B");
        EXPECT_EQ(db.Slot(g, 1).keyName, "C");
        EXPECT_FALSE(db.Slot(g, 2).IsUsed());
        EXPECT_EQ(db.Slot(g, 99), EntrySlot{});
    }
    EXPECT_TRUE(db.databaseModified);
}

// A Group whose last Entry belonged to the key leaves the group lists, as when that Entry is deleted
// on its own; one that keeps another slot, or only lost a PortAssignment, stays.
TEST_F(KeyLearningTest, DeletingAKeyRemovesGroupsLeftWithoutEntries) {
    db.AppendKey("A", {1});
    db.AppendKey("B", {2});
    db.SetGroupNames({"Media", "Solo", "Ports", "Office"});
    db.SetSlot(0, 0, Used("A", true, false));
    db.SetSlot(0, 1, Used("B", true, false));
    db.SetSlot(1, 0, Used("A", true, true));
    db.SetSlot(2, 0, Used("A", false, true));
    db.SetSlot(3, 0, Used("A", true, false));
    db.SetSlot(3, 1, Used("B", false, true));
    db.SetActiveGroup(3);

    ASSERT_TRUE(DeleteSelectedKey(0, db, sink).deleted);
    EXPECT_EQ(db.groupNames(), (std::vector<std::string>{"Media", "Ports", "Office"}));
    EXPECT_EQ(db.activeGroup(), 2);  // still Office
    EXPECT_EQ(db.Slot(0, 0).entryName, "eB");
    EXPECT_FALSE(db.Slot(1, 0).IsUsed());
    EXPECT_EQ(db.Slot(2, 0).keyName, "B");
    EXPECT_EQ(db.Slot(2, 0).portAssigned, 1);
    EXPECT_FALSE(db.Slot(3, 0).IsUsed());
}

TEST_F(KeyLearningTest, DeleteAnsweredNoOrWithoutSelectionChangesNothing) {
    db.AppendKey("Only", {4, 5});
    sink.ScriptAnswers({MessageAnswer::kNo});
    EXPECT_FALSE(DeleteSelectedKey(0, db, sink).deleted);
    EXPECT_FALSE(DeleteSelectedKey(-1, db, sink).deleted);
    EXPECT_FALSE(DeleteSelectedKey(1, db, sink).deleted);
    EXPECT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(db.keyCount(), 1);
    EXPECT_FALSE(db.databaseModified);

    EXPECT_TRUE(DeleteSelectedKey(0, db, sink).deleted);
    EXPECT_EQ(db.keySampleStarts(), std::vector<int32_t>{0});
}

// The capture thread keeps appending while the key is added: the key's samples are always the
// learning list from its second duration on, as far as edgeCount went.
TEST_F(KeyLearningTest, AddWhileEdgesArriveTakesAConsistentCopy) {
    for (int round = 0; round < 20; ++round) {
        Learn({});
        std::atomic<bool> stop{false};
        std::thread edges([&] {
            for (Duration d = 1; !stop; ++d) capture.AppendEdge(d);
        });
        while (capture.edgeCount < 3) std::this_thread::yield();
        PressLearningRules asCaptured;
        asCaptured.cleanUp = false;
        AddKeyResult result = AddKey("K" + std::to_string(round), capture, db, sink, asCaptured);
        stop = true;
        edges.join();
        ASSERT_TRUE(result.added());
        std::vector<uint32_t> samples = db.GetKey(result.keyIndex).samples;
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front(), 2u);
        for (size_t i = 1; i < samples.size(); ++i) ASSERT_EQ(samples[i], samples[i - 1] + 1);
    }
}

// One press with a flash before it and a held button's repeat frames after it, then two more
// presses: the key is learned from the three codes. Clean-up off keeps one press as it came.
TEST_F(KeyLearningTest, AddCleansThePressesAndTakesTheirMedian) {
    const std::vector<Duration> code = {9000, 4500, 560, 1690, 560, 560, 560};
    std::vector<Duration> list = {3000000, 150, 60000};  // the unrelated edge, a flash and its pause
    list.insert(list.end(), code.begin(), code.end());
    for (Duration d : {40000u, 9000u, 2250u, 560u, 96000u, 9000u, 2250u, 560u}) list.push_back(d);
    const std::vector<Duration> longer = {9500, 4700, 600, 1750, 600, 600, 600};
    const std::vector<Duration> shorter = {8600, 4300, 530, 1600, 530, 530, 530};
    for (const auto* press : {&longer, &shorter}) {
        list.push_back(700000);
        list.insert(list.end(), press->begin(), press->end());
    }
    StartSampling(capture);
    for (Duration d : list) capture.AppendEdge(d);
    EXPECT_EQ(LearnedSoFar(capture, {}).accepted, 3);
    PressLearningRules asCaptured;
    asCaptured.cleanUp = false;
    // Off, the first press no longer agrees with the others; it alone is the key, as captured.
    const std::vector<Duration> firstPress(list.begin() + 1, list.begin() + 1 + 2 + code.size() + 8);
    EXPECT_EQ(LearnedSoFar(capture, asCaptured).samples, firstPress);

    ASSERT_TRUE(AddKey("Power", capture, db, sink).added());
    // The marks are one level, the mean of their values without the lowest and highest fifth
    // (530 530 | 530 530 560 560 560 560 600 600 | 600 600 give 563); a position in no level takes
    // the middle of its three values (9000, 9500, 8600 give 9050).
    EXPECT_EQ(db.GetKey(0).samples, (std::vector<Duration>{9050, 4500, 563, 1675, 563, 565, 563}));
}

TEST_F(KeyLearningTest, ReLearningReplacesTheSamplesAndKeepsNamePlaceAndSlots) {
    db.AppendKey("A", {1});
    db.AppendKey("Power", {9000, 4500, 560, 1690, 560, 40000, 9000, 2250, 560});
    db.AppendKey("C", {3});
    db.SetSlot(0, 1, Used("Power", true, false));
    db.SetSlot(7, 1, Used("Power", false, true));
    db.SetSlot(7, 2, Used("C", true, false));
    db.databaseModified = false;

    // Refusals first: they change nothing and keep learning on.
    Learn({});
    EXPECT_EQ(ReLearnKey(1, capture, db, sink).outcome, AddKeyOutcome::kNoSamples);
    Learn({50000, 9000, 4500});
    EXPECT_EQ(ReLearnKey(-1, capture, db, sink).outcome, AddKeyOutcome::kNoKeySelected);
    EXPECT_EQ(ReLearnKey(3, capture, db, sink).outcome, AddKeyOutcome::kNoKeySelected);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{kNoSamplesToReLearnMessage, kNoKeyToReLearnMessage,
                                                      kNoKeyToReLearnMessage}));
    EXPECT_EQ(capture.learningActive, 1);
    EXPECT_FALSE(db.databaseModified);

    Learn({50000, 9100, 4400, 570, 1700, 550});
    const AddKeyResult result = ReLearnKey(1, capture, db, sink);
    ASSERT_TRUE(result.added());
    EXPECT_EQ(result.keyIndex, 1);
    EXPECT_EQ(db.keyNames(), (std::vector<std::string>{"A", "Power", "C"}));
    EXPECT_EQ(db.GetKey(1).samples, (std::vector<Duration>{9100, 4400, 570, 1700, 550}));
    EXPECT_EQ(db.GetKey(2), (RemoteKey{"C", {3}}));
    EXPECT_EQ(db.keySampleStarts(), (std::vector<int32_t>{0, 1, 6, 7}));
    EXPECT_EQ(db.Slot(0, 1), Used("Power", true, false));
    EXPECT_EQ(db.Slot(7, 1), Used("Power", false, true));
    EXPECT_EQ(db.Slot(7, 2), Used("C", true, false));
    EXPECT_EQ(db.Templates()->samples.size(), 7u);  // recognition sees the new code
    EXPECT_EQ(capture.learningActive, 0);
    EXPECT_TRUE(db.databaseModified);
}

}  // namespace
}  // namespace zembrix::capture
