#include "ui/parallel_port_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <thread>

#include "qt_test_app.h"
#include "slot_edits.h"
#include "ui/connector_picture.h"
#include "ui/group_combo.h"

namespace zembrix::ui {
namespace {

using model::MessageAnswer;
using model::RecordingMessageSink;

QApplication& App() { return testing::TestApp(); }

// Runs the event loop until `done` holds (or a generous deadline passes); true when it holds.
template <typename Condition>
bool ProcessEventsUntil(Condition done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The data register as a plain byte; counts the reads and writes.
class FakePort : public actions::PortBackend {
  public:
    explicit FakePort(std::atomic<int>& value, std::atomic<int>& writes) : value_(value), writes_(writes) {}
    void PortOut(uint8_t data) override {
        value_ = data;
        ++writes_;
    }
    uint8_t PortIn() override { return static_cast<uint8_t>(value_.load()); }

  private:
    std::atomic<int>& value_;
    std::atomic<int>& writes_;
};

// Three keys, Groups "TV" and "Radio"; key 1 of "TV" holds an Entry.
class ParallelPortPageTest : public ::testing::Test {
  protected:
    ParallelPortPageTest() {
        App();
        db.AppendKey("Power", {900, 450});
        db.AppendKey("VolUp", {560});
        db.AppendKey("VolDown", {560, 560});
        db.AddGroup("TV");
        db.AddGroup("Radio");
        db.EditSlot(0, 1, [](model::EntrySlot& slot) {
            slot.groupName = "TV";
            slot.entryName = "Louder";
            slot.keyName = "VolUp";
            slot.entryInUse = 1;
        });
    }

    ParallelPortPage& Page() {
        if (!page) {
            page = std::make_unique<ParallelPortPage>(db, sink, port);
            page->show();
        }
        return *page;
    }

    // What the user does: choose a Group and a key, type the data, press Add.
    void Add(int group, int key, const QString& data) {
        Page().groupSelector()->setCurrentIndex(group);
        Page().keySelector()->setCurrentIndex(key);
        Page().dataBox()->setText(data);
        QTest::mouseClick(Page().addButton(), Qt::LeftButton);
    }

    QStringList RowTexts(int row) {
        QStringList texts;
        for (int column = 0; column < 3; ++column)
            texts << Page().assignmentList()->item(row, column)->text();
        return texts;
    }

    model::KeyDatabase db;
    RecordingMessageSink sink;
    std::atomic<int> portValue{0};
    std::atomic<int> portWrites{0};
    actions::ParallelPort port{[this] { return std::make_unique<FakePort>(portValue, portWrites); }, sink};
    std::unique_ptr<ParallelPortPage> page;
};

TEST_F(ParallelPortPageTest, OpensWithTheDataBoxAtFfAndSelectorsInIndexOrder) {
    EXPECT_EQ(Page().dataBox()->text(), "0xFF");
    ASSERT_EQ(Page().groupSelector()->count(), 2);
    EXPECT_EQ(Page().groupSelector()->itemText(1), "Radio");
    ASSERT_EQ(Page().keySelector()->count(), 3);
    EXPECT_EQ(Page().keySelector()->itemText(2), "VolDown");
    EXPECT_EQ(Page().groupSelector()->currentIndex(), -1);
    EXPECT_EQ(Page().keySelector()->currentIndex(), -1);
}

TEST_F(ParallelPortPageTest, AddStoresTheByteKeepsTheEntryAndWritesTheRow) {
    QSignalSpy changed(&Page(), &ParallelPortPage::databaseChanged);
    Add(0, 1, "0xA5");

    EXPECT_TRUE(sink.texts().empty());
    const model::EntrySlot& slot = db.Slot(0, 1);
    EXPECT_EQ(slot.portAssigned, 1);
    EXPECT_EQ(slot.portData, 0xA5);
    EXPECT_EQ(slot.entryInUse, 1);
    EXPECT_EQ(slot.entryName, "Louder");
    EXPECT_EQ(RowTexts(0), (QStringList{"   TV", "   VolUp", "0xA5"}));
    EXPECT_EQ(Page().assignmentList()->currentRow(), 0);
    EXPECT_TRUE(db.databaseModified);
    EXPECT_EQ(changed.count(), 1);

    // The same key in another Group is a different slot.
    Add(1, 1, "5");
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(db.Slot(1, 1).portData, 0x5);
    EXPECT_EQ(RowTexts(1), (QStringList{"   Radio", "   VolUp", "0x5"}));
}

// Each refusal shows exactly its message and changes nothing; the checks run value, key, Group,
// duplicate, so the first failing one speaks.
TEST_F(ParallelPortPageTest, RefusalsComeInCheckOrderAndChangeNothing) {
    Add(0, 2, "0x33");  // already assigned: TV / VolDown
    db.databaseModified = false;
    sink.Clear();
    struct Case {
        int group;
        int key;
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {-1, -1, "100", "Invalid Value, Value should be between 0 and 0xFF "},
        {0, 0, "10005", "Invalid Value, Value should be between 0 and 0xFF "},
        {0, 0, "-1", "Invalid Value, Value should be between 0 and 0xFF "},
        {0, 0, "FFFFFFFFFFFFFFFFFFFFFFFF", "Invalid Value, Value should be between 0 and 0xFF "},
        {-1, -1, "ff", "Error : No key specified "},
        {0, -1, "ff", "Error : No key specified "},
        {-1, 0, "ff", "Error : No Group specified "},
        {0, 2, "ff", "Data for key \"VolDown\" is already assigned "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        sink.Clear();
        Add(c.group, c.key, c.data);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        ASSERT_EQ(sink.messages().size(), 1u);
        EXPECT_EQ(sink.messages()[0].icon, model::MessageIcon::kNone);
        EXPECT_EQ(Page().assignmentList()->rowCount(), 1);
        EXPECT_EQ(db.Slot(0, 0).portAssigned, 0);
        EXPECT_EQ(db.Slot(0, 2).portData, 0x33);
        EXPECT_FALSE(db.databaseModified);
    }
}

// An imported file may bring more keys than the Group table has slots for.
TEST_F(ParallelPortPageTest, KeyBeyondTheSlotsIsRefused) {
    for (int k = db.keyCount(); k <= model::kSlotsPerGroup; ++k) db.AppendKey("K" + std::to_string(k), {1});
    Add(0, model::kSlotsPerGroup, "1");
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Port data can be assigned to the first 100 keys only"});
    EXPECT_EQ(Page().assignmentList()->rowCount(), 0);
    EXPECT_FALSE(db.databaseModified);
}

TEST_F(ParallelPortPageTest, DataBoxReadsHexadecimal) {
    const struct {
        const char* text;
        int byte;
    } cases[] = {{"ff", 0xFF}, {"0xff", 0xFF}, {"FF", 0xFF}, {"0xFF", 0xFF},
                 {"zz", 0x0},  {"7g", 0x7},    {"0x", 0x0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        db.EditSlot(0, 0, [](model::EntrySlot& slot) { slot.ClearPortAssignment(); });
        Add(0, 0, c.text);
        EXPECT_TRUE(sink.texts().empty());
        EXPECT_EQ(db.Slot(0, 0).portAssigned, 1);
        EXPECT_EQ(db.Slot(0, 0).portData, c.byte);
    }
}

TEST(RowPosition, GoesAfterTheFirstRunOfItsGroupElseAtTheEnd) {
    const auto rows = [](std::initializer_list<const char*> groups) {
        std::vector<PortRow> result;
        for (const char* group : groups) result.push_back({group, "k", 0});
        return result;
    };
    EXPECT_EQ(RowPositionFor(rows({"A", "B"}), "A"), 1);
    EXPECT_EQ(RowPositionFor(rows({"A", "A", "B"}), "B"), 3);
    EXPECT_EQ(RowPositionFor(rows({"A", "B", "A"}), "A"), 1);
    EXPECT_EQ(RowPositionFor(rows({"B", "A", "A", "C"}), "A"), 3);
    EXPECT_EQ(RowPositionFor(rows({"a", "B"}), "A"), 2);    // case counts
    EXPECT_EQ(RowPositionFor(rows({" A ", "B"}), "A"), 1);  // blanks do not
    EXPECT_EQ(RowPositionFor({}, "A"), 0);
}

TEST_F(ParallelPortPageTest, NewRowJoinsItsGroupOnThePage) {
    Add(0, 0, "1");  // TV
    Add(1, 0, "2");  // Radio
    Add(0, 2, "3");  // TV again: between the two
    EXPECT_EQ(RowTexts(1), (QStringList{"   TV", "   VolDown", "0x3"}));
    EXPECT_EQ(RowTexts(2), (QStringList{"   Radio", "   Power", "0x2"}));
    EXPECT_EQ(Page().assignmentList()->currentRow(), 1);
}

TEST_F(ParallelPortPageTest, DeleteClearsOnlyThePortAssignment) {
    Add(0, 1, "0x42");
    db.databaseModified = false;
    Page().assignmentList()->selectRow(0);
    QTest::mouseClick(Page().deleteButton(), Qt::LeftButton);

    const model::EntrySlot& slot = db.Slot(0, 1);
    EXPECT_EQ(slot.portAssigned, 0);
    EXPECT_EQ(slot.portData, 0);
    EXPECT_EQ(slot.entryName, "Louder");
    EXPECT_EQ(slot.keyName, "VolUp");
    EXPECT_EQ(Page().assignmentList()->rowCount(), 0);
    EXPECT_TRUE(db.databaseModified);

    // Nothing selected (the list is empty now).
    QTest::mouseClick(Page().deleteButton(), Qt::LeftButton);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to delete selected item"});
}

TEST_F(ParallelPortPageTest, DeleteTellsGroupsApartByCase) {
    db.AddGroup("tv");
    Page().RebuildFromModel();
    Add(0, 0, "1");  // TV
    Add(2, 0, "2");  // tv
    Page().assignmentList()->selectRow(1);
    ASSERT_EQ(RowTexts(1)[0], "   tv");
    QTest::mouseClick(Page().deleteButton(), Qt::LeftButton);
    EXPECT_EQ(db.Slot(2, 0).portAssigned, 0);
    EXPECT_EQ(db.Slot(0, 0).portAssigned, 1);
}

TEST_F(ParallelPortPageTest, DeleteOfARowWhoseKeyIsGoneIsRefused) {
    Add(0, 0, "1");
    db.ReplaceKeys({{"Other", {1}}});  // an import brought other names
    Page().RebuildFromModel();
    Page().assignmentList()->selectRow(0);
    QTest::mouseClick(Page().deleteButton(), Qt::LeftButton);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Unable to delete selected item"});
    EXPECT_EQ(db.Slot(0, 0).portAssigned, 1);
}

TEST_F(ParallelPortPageTest, RowsFollowTheModelAndKeepTheirOrder) {
    // As loaded: Group, slot order.
    db.EditSlot(1, 0, zembrix::testing::AssignPortData("Radio", "Power", 7));
    db.EditSlot(0, 2, zembrix::testing::AssignPortData("TV", "VolDown", 9));
    ASSERT_EQ(Page().assignmentList()->rowCount(), 2);
    EXPECT_EQ(RowTexts(0)[0], "   TV");

    Add(0, 0, "1");  // added after TV / VolDown, not in slot order
    db.EditSlot(1, 0, [](model::EntrySlot& s) { s.ClearPortAssignment(); });  // gone elsewhere
    Page().RebuildFromModel();
    ASSERT_EQ(Page().assignmentList()->rowCount(), 2);
    EXPECT_EQ(RowTexts(0), (QStringList{"   TV", "   VolDown", "0x9"}));
    EXPECT_EQ(RowTexts(1), (QStringList{"   TV", "   Power", "0x1"}));
}

TEST_F(ParallelPortPageTest, ReturnAddsEscapeDoesNothing) {
    Page().groupSelector()->setCurrentIndex(1);
    Page().keySelector()->setCurrentIndex(2);
    Page().dataBox()->setText("0x10");
    QTest::keyClick(Page().dataBox(), Qt::Key_Escape);
    EXPECT_EQ(db.Slot(1, 2).portAssigned, 0);
    QTest::keyClick(Page().dataBox(), Qt::Key_Return);
    EXPECT_EQ(db.Slot(1, 2).portAssigned, 1);
    EXPECT_EQ(db.Slot(1, 2).portData, 0x10);
    EXPECT_TRUE(sink.texts().empty());
}

TEST(ConnectorPictureTest, PinsCarryTheirRegisterBits) {
    App();
    ConnectorPicture connector;
    const struct {
        int pin;
        const char* tooltip;
    } cases[] = {{1, "Control-bit C0"},
                 {2, "Data-bit D0"},
                 {9, "Data-bit D7"},
                 {10, "Status-bit S6"},
                 {11, "Status-bit S7"},
                 {12, "Status-bit S5"},
                 {13, "Status-bit S4"},
                 {14, "Control-bit C1"},
                 {15, "Status-bit S3"},
                 {16, "Control-bit C2"},
                 {17, "Control-bit C3"},
                 {18, "GND"},
                 {25, "GND"}};
    for (const auto& c : cases) EXPECT_EQ(connector.pin(c.pin)->toolTip(), c.tooltip) << c.pin;
    // Upper row right to left, lower row below it.
    EXPECT_GT(connector.pin(1)->x(), connector.pin(13)->x());
    EXPECT_GT(connector.pin(14)->x(), connector.pin(25)->x());
    EXPECT_GT(connector.pin(14)->y(), connector.pin(1)->y());

    QSignalSpy clicked(&connector, &ConnectorPicture::dataPinClicked);
    QTest::mouseClick(connector.pin(5), Qt::LeftButton);
    QTest::mouseClick(connector.pin(1), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 3);
}

TEST_F(ParallelPortPageTest, DataPinsFlipLinesOnlyWithAccess) {
    QTest::mouseClick(Page().connector()->pin(5), Qt::LeftButton);  // D3
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Parallel Port Access Not Enabled"});
    EXPECT_EQ(portWrites, 0);
    EXPECT_EQ(Page().connector()->pin(5)->look(), PinLook::kNeutral);

    port.SetAccessEnabled(true);
    QTest::mouseClick(Page().connector()->pin(5), Qt::LeftButton);
    EXPECT_EQ(portValue, 0x08);
    EXPECT_EQ(Page().connector()->pin(5)->look(), PinLook::kLit);
    EXPECT_EQ(Page().connector()->pin(2)->look(), PinLook::kUnlit);
    EXPECT_EQ(Page().connector()->pin(1)->look(), PinLook::kNeutral);  // a control pin never changes
    QTest::mouseClick(Page().connector()->pin(5), Qt::LeftButton);
    EXPECT_EQ(portValue, 0x00);
    EXPECT_EQ(Page().connector()->pin(5)->look(), PinLook::kUnlit);
}

TEST_F(ParallelPortPageTest, DataBitsFromAnotherThreadReachThePinsOnTheUiThread) {
    Page();
    std::thread recognition([this] {
        page->ShowDataBits(0x00);
        page->ShowDataBits(0xA5);
    });
    recognition.join();
    // Nothing is drawn from the other thread; the newest byte arrives with the event loop.
    EXPECT_EQ(Page().connector()->pin(2)->look(), PinLook::kNeutral);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Page().connector()->pin(2)->look() == PinLook::kLit; }));
    const PinLook expected[] = {PinLook::kLit,   PinLook::kUnlit, PinLook::kLit,   PinLook::kUnlit,
                                PinLook::kUnlit, PinLook::kLit,   PinLook::kUnlit, PinLook::kLit};
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(Page().connector()->pin(ConnectorPicture::PinOfDataBit(bit))->look(), expected[bit]) << bit;
}

}  // namespace
}  // namespace zembrix::ui
