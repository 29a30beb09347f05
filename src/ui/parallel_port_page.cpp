#include "ui/parallel_port_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <limits>

#include "actions/hex_text.h"
#include "capture/key_learning.h"
#include "model/legacy_text.h"
#include "ui/connector_picture.h"
#include "ui/dialog_units.h"
#include "ui/group_combo.h"
#include "ui/skin_button.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

namespace {

constexpr int kColumnWidths[] = {100, 119, 100};
constexpr const char* kRowIndent = "   ";

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

QLabel* MakeLabel(const char* text, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(geometry);
    return label;
}

SkinButton* MakeButton(QWidget* parent, const QRect& geometry, int lit, int dark) {
    auto* button = new SkinButton(parent);
    button->setGeometry(geometry);
    button->SetIcons(lit, dark);
    button->SetBorder(false);
    return button;
}

int FindExact(const std::vector<std::string>& items, const std::string& text) {
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Refills a selector with `items`, keeping the chosen item when it is still there.
void RefillSelector(GroupCombo* selector, const std::vector<std::string>& items) {
    const QString chosen = selector->currentIndex() >= 0 ? selector->currentText() : QString();
    QStringList texts;
    for (const std::string& item : items) texts << QString::fromStdString(model::ShownText(item));
    bool same = selector->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i) same = selector->itemText(i) == texts[i];
    if (same) return;
    const QSignalBlocker blocker(selector);
    selector->clear();
    for (const QString& text : texts) selector->AppendItem(text);
    selector->setCurrentIndex(chosen.isNull() ? -1 : texts.indexOf(chosen));
}

}  // namespace

std::string AlreadyAssignedMessage(const std::string& keyName) {
    return "Data for key \"" + keyName + "\" is already assigned ";
}

int64_t ReadHexData(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    constexpr int64_t kCeiling = std::numeric_limits<int64_t>::max() / 16;
    int64_t value = 0;
    for (; i < text.size() && IsHexDigit(text[i]); ++i)
        value = std::min(value * 16 + HexValue(text[i]), kCeiling);
    return negative ? -value : value;
}

int RowPositionFor(const std::vector<PortRow>& rows, const std::string& groupName) {
    const auto sameGroup = [&](const PortRow& row) {
        return capture::TrimBlanks(row.groupName) == groupName;
    };
    auto first = std::find_if(rows.begin(), rows.end(), sameGroup);
    if (first == rows.end()) return static_cast<int>(rows.size());
    auto afterRun = std::find_if_not(first, rows.end(), sameGroup);
    return static_cast<int>(afterRun - rows.begin());
}

std::vector<PortRow> ReconcileRows(const std::vector<PortRow>& rows, const std::vector<PortRow>& assigned) {
    std::vector<bool> matched(assigned.size(), false);
    std::vector<PortRow> result;
    for (const PortRow& row : rows) {
        for (size_t i = 0; i < assigned.size(); ++i) {
            if (!matched[i] && assigned[i] == row) {
                matched[i] = true;
                result.push_back(row);
                break;
            }
        }
    }
    for (size_t i = 0; i < assigned.size(); ++i) {
        if (matched[i]) continue;
        const int position = RowPositionFor(result, capture::TrimBlanks(assigned[i].groupName));
        result.insert(result.begin() + position, assigned[i]);
    }
    return result;
}

std::vector<PortRow> AssignedRows(const model::KeyDatabase& db) {
    std::vector<PortRow> rows;
    for (int g = 0; g < model::kGroupCount; ++g) {
        for (int k = 0; k < model::kSlotsPerGroup; ++k) {
            const model::EntrySlot& slot = db.Slot(g, k);
            if (slot.portAssigned == 1) rows.push_back({slot.groupName, slot.keyName, slot.portData});
        }
    }
    return rows;
}

ParallelPortPage::ParallelPortPage(model::KeyDatabase& db, model::MessageSink& sink,
                                   actions::ParallelPort& port, QWidget* parent)
    : Page(parent), db_(db), sink_(sink), port_(port) {
    BuildLayout();
    dataBox_->setText(QStringLiteral("0xFF"));
    RebuildFromModel();
    port_.SetDataBitsView(this);
}

void ParallelPortPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    port_.RefreshDataPins();
}

ParallelPortPage::~ParallelPortPage() { port_.SetDataBitsView(nullptr); }

void ParallelPortPage::BuildLayout() {
    list_ = new QTableWidget(0, 3, this);
    list_->setGeometry(DuRect(10, 9, 230, 130));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral(" Group "), QStringLiteral(" Key Name "), QStringLiteral(" Data (Hex) ")});
    for (int column = 0; column < 3; ++column) {
        list_->setColumnWidth(column, kColumnWidths[column]);
        list_->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignCenter);
    }
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->horizontalHeader()->setHighlightSections(false);
    // The last column takes the rest of the width, so that no dark strip is left beside the header.
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);

    MakeLabel("Group", this, DuRect(254, 14, 44, 10));
    groupSelector_ = new GroupCombo(this);
    groupSelector_->setGeometry(DuRect(302, 11, 94, 14));
    groupSelector_->SetImageList(skin::kGroupImages, 16);
    groupSelector_->SetImageIndex(1);
    MakeLabel("Key", this, DuRect(254, 36, 44, 10));
    keySelector_ = new GroupCombo(this);
    keySelector_->setGeometry(DuRect(302, 33, 94, 14));
    keySelector_->SetImageList(skin::kKeyImageSmall, 17);
    MakeLabel("Data (Hex)", this, DuRect(254, 58, 46, 10));
    dataBox_ = new QLineEdit(this);
    dataBox_->setGeometry(DuRect(302, 55, 94, 14));
    dataBox_->setAlignment(Qt::AlignCenter);

    // One size for both, as on the other pages.
    addButton_ = MakeButton(this, DuRect(250, 82, 74, 23), skin::kAddLit, skin::kAddDark);
    deleteButton_ = MakeButton(this, DuRect(325, 82, 74, 23), skin::kDeleteLit, skin::kDeleteDark);
    connect(addButton_, &QAbstractButton::clicked, this, &ParallelPortPage::AddPortAssignment);
    connect(deleteButton_, &QAbstractButton::clicked, this, &ParallelPortPage::DeletePortAssignment);

    connector_ = new ConnectorPicture(this);
    connector_->move((kPageWidth - connector_->width()) / 2, DuY(154));
    connect(connector_, &ConnectorPicture::dataPinClicked, this,
            [this](int bit) { port_.ToggleDataBit(bit); });
    auto* caption = MakeLabel("Parallel Port Data Status", this,
                              QRect(0, connector_->geometry().bottom() + 6, kPageWidth, 18));
    caption->setAlignment(Qt::AlignCenter);
}

void ParallelPortPage::RebuildFromModel() {
    RefillSelector(groupSelector_, db_.groupNames());
    RefillSelector(keySelector_, db_.keyNames());
    std::vector<PortRow> rows = ReconcileRows(rows_, AssignedRows(db_));
    if (rows == rows_) return;
    rows_ = std::move(rows);
    RenderRows();
}

void ParallelPortPage::RenderRows() {
    const QSignalBlocker blocker(list_);
    list_->clearSelection();
    list_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const PortRow& row = rows_[r];
        const QString texts[] = {QString::fromStdString(kRowIndent + model::ShownText(row.groupName)),
                                 QString::fromStdString(kRowIndent + model::ShownText(row.keyName)),
                                 QString::fromStdString(actions::HexText(row.data))};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignCenter);
            list_->setItem(r, column, item);
        }
    }
}

void ParallelPortPage::SelectRow(int row) {
    list_->setCurrentCell(row, 0);
    list_->selectRow(row);
    list_->scrollToItem(list_->item(row, 0));
    list_->setFocus();
}

void ParallelPortPage::AddPortAssignment() {
    const int64_t value = ReadHexData(dataBox_->text().toStdString());
    if (value < 0 || value > 0xFF) return sink_.Notify(kInvalidPortValueMessage);
    const int k = keySelector_->currentIndex();
    if (k < 0) return sink_.Notify(kNoKeySpecifiedMessage);
    const int g = groupSelector_->currentIndex();
    if (g < 0) return sink_.Notify(kNoGroupSpecifiedMessage);
    if (k >= db_.keyCount() || g >= db_.groupCount()) return;  // selectors not yet rebuilt
    const std::string& keyName = db_.keyNames()[k];
    if (!model::KeyDatabase::IsValidSlot(g, k)) return sink_.Notify(kKeyHasNoSlotMessage);
    if (db_.Slot(g, k).portAssigned == 1) return sink_.Notify(AlreadyAssignedMessage(keyName));

    const std::string& groupName = db_.groupNames()[g];
    const auto data = static_cast<uint8_t>(value);
    const int position = RowPositionFor(rows_, groupName);
    rows_.insert(rows_.begin() + position, PortRow{groupName, keyName, data});
    db_.EditSlot(g, k, [&](model::EntrySlot& slot) {
        slot.portAssigned = 1;
        slot.portData = data;
        slot.keyName = keyName;
        slot.groupName = groupName;
    });
    RenderRows();
    SelectRow(position);
    db_.databaseModified = true;
    emit databaseChanged();
}

void ParallelPortPage::DeletePortAssignment() {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return sink_.Notify(kUnableToDeleteMessage);
    // Exact lookups: Groups or keys whose names differ only in case are different ones.
    const int g = FindExact(db_.groupNames(), capture::TrimBlanks(rows_[row].groupName));
    const int k = FindExact(db_.keyNames(), capture::TrimBlanks(rows_[row].keyName));
    if (g < 0 || k < 0 || !model::KeyDatabase::IsValidSlot(g, k)) return sink_.Notify(kUnableToDeleteMessage);

    db_.EditSlot(g, k, [](model::EntrySlot& slot) { slot.ClearPortAssignment(); });
    rows_.erase(rows_.begin() + row);
    RenderRows();
    db_.databaseModified = true;
    emit databaseChanged();
}

void ParallelPortPage::ShowDataBits(uint8_t value) {
    // Only the newest byte matters; a burst from the recognition thread costs one repaint.
    if (pendingDataBits_.exchange(value) >= 0 && QThread::currentThread() != thread()) return;
    if (QThread::currentThread() == thread()) return ApplyPendingDataBits();
    QMetaObject::invokeMethod(this, &ParallelPortPage::ApplyPendingDataBits, Qt::QueuedConnection);
}

void ParallelPortPage::ApplyPendingDataBits() {
    const int value = pendingDataBits_.exchange(-1);
    if (value >= 0) connector_->ShowDataBits(static_cast<uint8_t>(value));
}

}  // namespace zembrix::ui
