#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/parallel_port.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "ui/page.h"

class QLineEdit;
class QShowEvent;
class QTableWidget;
class QAbstractButton;

namespace zembrix::ui {

class ConnectorPicture;
class GroupCombo;

constexpr const char* kInvalidPortValueMessage = "Invalid Value, Value should be between 0 and 0xFF ";
constexpr const char* kNoKeySpecifiedMessage = "Error : No key specified ";
constexpr const char* kNoGroupSpecifiedMessage = "Error : No Group specified ";
constexpr const char* kUnableToDeleteMessage = "Unable to delete selected item";
// Only keys 0..99 have a slot in every Group.
constexpr const char* kKeyHasNoSlotMessage = "Port data can be assigned to the first 100 keys only";

// "Data for key "NAME" is already assigned "
std::string AlreadyAssignedMessage(const std::string& keyName);

// The data box's reading: leading blanks, an optional sign, an optional "0x"/"0X", then hex digits
// up to the first other character; no digits reads 0. Large numbers saturate instead of wrapping,
// so they still fail the range check.
int64_t ReadHexData(const std::string& text);

// One row of the assignment list.
struct PortRow {
    std::string groupName;
    std::string keyName;
    uint8_t data = 0;

    bool operator==(const PortRow&) const = default;
};

// Where a new row of Group `groupName` goes: right after the first run of rows of that Group
// (Group texts compared with blanks trimmed, case-sensitively), else at the end.
int RowPositionFor(const std::vector<PortRow>& rows, const std::string& groupName);

// The assignment list after the model changed: rows that still have their PortAssignment keep
// their place; PortAssignments without a row (`assigned` in Group, slot order) are placed by the
// row position rule.
std::vector<PortRow> ReconcileRows(const std::vector<PortRow>& rows, const std::vector<PortRow>& assigned);

// The PortAssignments of the database in Group, slot order.
std::vector<PortRow> AssignedRows(const model::KeyDatabase& db);

// The "Device Control" page: the PortAssignments (which byte a key writes while a Group is active),
// and the connector whose data pins show and flip the data lines.
class ParallelPortPage : public Page, public actions::DataBitsView {
    Q_OBJECT
  public:
    // Registers itself as the port's pin display and shows the data register (when access is on).
    ParallelPortPage(model::KeyDatabase& db, model::MessageSink& sink, actions::ParallelPort& port,
                     QWidget* parent = nullptr);
    ~ParallelPortPage() override;

    // Re-renders the selectors (Groups and keys in index order) and the assignment list.
    void RebuildFromModel() override;

    void AddPortAssignment();
    void DeletePortAssignment();

    // Pin Di lit when bit i is 1. Safe from any thread: the newest byte is handed to the UI thread.
    void ShowDataBits(uint8_t value) override;

    const std::vector<PortRow>& rows() const { return rows_; }

    // For tests and the screenshots: the controls as the user reaches them.
    QTableWidget* assignmentList() const { return list_; }
    GroupCombo* groupSelector() const { return groupSelector_; }
    GroupCombo* keySelector() const { return keySelector_; }
    QLineEdit* dataBox() const { return dataBox_; }
    QAbstractButton* addButton() const { return addButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    ConnectorPicture* connector() const { return connector_; }

  protected:
    // Return anywhere on the page adds the assignment.
    void OnReturnPressed() override { AddPortAssignment(); }
    // The data pins are read from the port when the page comes up, not when it is built.
    void showEvent(QShowEvent* event) override;

  private:
    void BuildLayout();
    void RenderRows();
    void SelectRow(int row);
    void ApplyPendingDataBits();

    model::KeyDatabase& db_;
    model::MessageSink& sink_;
    actions::ParallelPort& port_;
    std::vector<PortRow> rows_;
    std::atomic<int> pendingDataBits_{-1};

    QTableWidget* list_ = nullptr;
    GroupCombo* groupSelector_ = nullptr;
    GroupCombo* keySelector_ = nullptr;
    QLineEdit* dataBox_ = nullptr;
    QAbstractButton* addButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    ConnectorPicture* connector_ = nullptr;
};

}  // namespace zembrix::ui
