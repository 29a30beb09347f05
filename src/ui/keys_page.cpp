#include "ui/keys_page.h"

#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "capture/key_conflicts.h"
#include "capture/key_import.h"
#include "capture/key_learning.h"
#include "capture/press_verdict.h"
#include "capture/recognizer.h"
#include "capture/signal_cleanup.h"
#include "model/learned_keys_import.h"
#include "protocols/ir_protocol.h"
#include "ui/dialog_units.h"
#include "ui/file_dialogs.h"
#include "ui/open_file_dialog.h"
#include "ui/signal_view.h"
#include "ui/skin_button.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

namespace {

constexpr const char* kRowIndent = "   ";
constexpr int kKeyImageSize = 26;
// Room between the key picture and the grid lines around its cell.
constexpr int kKeyImagePadding = 3;

SkinButton* MakeButton(QWidget* parent, const QRect& geometry, int lit, int dark) {
    auto* button = new SkinButton(parent);
    button->setGeometry(geometry);
    button->SetIcons(lit, dark);
    button->SetBorder(false);
    return button;
}

// The key picture with a transparent margin on its left, clear of the cell's grid line.
QPixmap PaddedKeyImage() {
    const QPixmap picture = SkinStripImage(skin::kKeyImageLarge, 0, kKeyImageSize);
    QPixmap padded(picture.width() + kKeyImagePadding, picture.height());
    padded.fill(Qt::transparent);
    QPainter painter(&padded);
    painter.drawPixmap(kKeyImagePadding, 0, picture);
    return padded;
}

QLabel* MakeLabel(const char* text, QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(geometry);
    return label;
}

QString DefaultOpenFile(QWidget* parent, const QString& title, const QString& filter) {
    return ChooseFileToOpen(parent, title, filter);
}

}  // namespace

KeysPage::KeysPage(model::KeyDatabase& db, model::MessageSink& sink, capture::CaptureState& capture,
                   QWidget* parent)
    : Page(parent), db_(db), sink_(sink), capture_(capture), chooseFile_(DefaultOpenFile) {
    BuildLayout();
    RebuildFromModel();
}

void KeysPage::BuildLayout() {
    list_ = new QTableWidget(0, 2, this);
    list_->setGeometry(DuRect(10, 9, 215, 186));
    list_->setHorizontalHeaderLabels({QStringLiteral(" Key Name "), QStringLiteral(" Samples ")});
    list_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    list_->setColumnWidth(0, 190);
    list_->setColumnWidth(1, 110);
    list_->horizontalHeader()->setHighlightSections(false);
    // The last column takes the rest of the width, so that no dark strip is left beside the header.
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(kKeyImageSize + 2 * kKeyImagePadding);
    list_->setIconSize({kKeyImageSize + kKeyImagePadding, kKeyImageSize});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);

    newButton_ = MakeButton(this, DuRect(231, 11, 74, 23), skin::kNewLit, skin::kNewDark);
    deleteButton_ = MakeButton(this, DuRect(231, 42, 74, 23), skin::kDeleteLit, skin::kDeleteDark);
    reLearnButton_ = new QPushButton(QStringLiteral("Re-learn"), this);
    reLearnButton_->setGeometry(DuRect(313, 13, 74, 19));
    reLearnButton_->setToolTip(QStringLiteral(
        "Select a key, click Re-learn, press its button (up to three times) and click Re-learn again: "
        "the key gets the new code and keeps its name, its place and its Entries"));
    testButton_ = new QPushButton(QStringLiteral("Test"), this);
    testButton_->setGeometry(DuRect(313, 44, 74, 19));
    testButton_->setCheckable(true);
    testButton_->setToolTip(
        QStringLiteral("While on, each press shows the key it is recognised as, and nothing is run"));

    auto* newKeyBox = new QGroupBox(QStringLiteral("New Key"), this);
    newKeyBox->setGeometry(DuRect(235, 109, 157, 65));
    MakeLabel("Key Name", this, DuRect(248, 130, 40, 10));
    keyNameBox_ = new QLineEdit(this);
    keyNameBox_->setGeometry(DuRect(296, 128, 89, 14));
    keyNameBox_->setAlignment(Qt::AlignCenter);
    keyNameBox_->setEnabled(false);
    // One unit taller than the dialog's 19 so that the 32-pixel face is not cut.
    addButton_ = MakeButton(this, DuRect(313, 147, 74, 20), skin::kAddLit, skin::kAddDark);

    // Beside Add, inside the New Key box: what learning has heard so far.
    learningStatus_ = new QLabel(this);
    learningStatus_->setGeometry(DuRect(243, 145, 67, 26));
    learningStatus_->setWordWrap(true);
    learningStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    learningTimer_ = new QTimer(this);
    learningTimer_->setInterval(kLearningPollMs);
    connect(learningTimer_, &QTimer::timeout, this, &KeysPage::UpdateLearningStatus);

    importButton_ = MakeButton(this, DuRect(153, 203, 72, 26), skin::kImportLit, skin::kImportDark);
    // Beside Import, which replaces every key: this one adds a remote file's buttons to them.
    addFromFileButton_ = new QPushButton(QStringLiteral("Add Keys From File..."), this);
    addFromFileButton_->setGeometry(DuRect(10, 205, 138, 22));

    auto* stepsBox = new QGroupBox(QStringLiteral("Steps To Add New Key"), this);
    stepsBox->setGeometry(DuRect(236, 183, 157, 68));
    // Evenly spaced below the box's title.
    MakeLabel("1) Click New", this, DuRect(248, 196, 120, 10));
    MakeLabel("2) Type name in \"Key Name\" box", this, DuRect(248, 209, 140, 10));
    MakeLabel("3) Press the button (up to 3 times)", this, DuRect(248, 222, 140, 10));
    MakeLabel("4) Click Add", this, DuRect(248, 235, 120, 10));

    connect(newButton_, &QAbstractButton::clicked, this, &KeysPage::StartSampling);
    connect(addButton_, &QAbstractButton::clicked, this, &KeysPage::AddKey);
    connect(deleteButton_, &QAbstractButton::clicked, this, &KeysPage::DeleteSelectedKey);
    connect(importButton_, &QAbstractButton::clicked, this, &KeysPage::ImportKeys);
    connect(addFromFileButton_, &QAbstractButton::clicked, this, &KeysPage::AddKeysFromFile);
    connect(reLearnButton_, &QAbstractButton::clicked, this, &KeysPage::ReLearnSelectedKey);
    connect(testButton_, &QAbstractButton::toggled, this, &KeysPage::SetTesting);

    signalView_ = new SignalView(this);
    signalView_->setGeometry(DuRect(231, 68, 162, 38));
    connect(signalView_, &SignalView::enlargeRequested, this, &KeysPage::ShowLargeSignalView);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &KeysPage::RefreshSignalView);
    // The last signal comes from the capture thread: look for a new one a few times a second while
    // the page is shown.
    signalPoll_ = new QTimer(this);
    signalPoll_->setInterval(250);
    connect(signalPoll_, &QTimer::timeout, this, [this] {
        if (isVisible() && capture_.history.version() != shownHistoryVersion_) RefreshSignalView();
    });
}

void KeysPage::SetActiveValues(const model::ActiveValues* active) {
    active_ = active;
    RefreshConflictMarks();
    RefreshSignalView();
}

int32_t KeysPage::Tolerance() const { return active_ != nullptr ? active_->activeTolerance.load() : 35; }

QAbstractButton* KeysPage::reLearnButton() const { return reLearnButton_; }
QAbstractButton* KeysPage::testButton() const { return testButton_; }

capture::PressLearningRules KeysPage::LearningRules() const {
    return {Active().activeCleanUpLearnedSignals.load(), Tolerance()};
}

void KeysPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    shown_ = true;
    signalPoll_->start();
    RefreshConflictMarks();
    RefreshSignalView();
    UpdateDispatchHold();
}

void KeysPage::hideEvent(QHideEvent* event) {
    Page::hideEvent(event);
    // Away from this page the remote drives the Entries again, even while learning is still on.
    shown_ = false;
    signalPoll_->stop();
    UpdateDispatchHold();
}

void KeysPage::UpdateDispatchHold() {
    const bool listening = capture_.learningActive.load() != 0 || testing_;
    capture_.dispatchHeld = shown_ && listening ? 1 : 0;
}

void KeysPage::RefreshConflictMarks() {
    const std::shared_ptr<const model::KeyTemplates> keys = db_.Templates();
    const bool framing = active_ != nullptr && active_->activeEndOfCodeFraming.load();
    std::vector<QStringList> warnings(static_cast<size_t>(keys->keyCount()));
    for (const capture::KeyConflict& conflict : capture::FindKeyConflicts(*keys, Tolerance(), framing)) {
        const QString text = QString::fromStdString(capture::ConflictText(conflict, *keys));
        warnings[static_cast<size_t>(conflict.pressed)] << text;
        warnings[static_cast<size_t>(conflict.recognisedAs)] << text;
    }
    const QIcon keyImage(SkinStripImage(skin::kKeyImageLarge, 0, kKeyImageSize));
    // Asked for only when a key needs it: the style looks through the icon themes for it.
    QIcon warning;
    for (int row = 0; row < list_->rowCount() && row < keys->keyCount(); ++row) {
        QTableWidgetItem* item = list_->item(row, 0);
        const QStringList& texts = warnings[static_cast<size_t>(row)];
        if (!texts.isEmpty() && warning.isNull())
            warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        item->setIcon(texts.isEmpty() ? keyImage : warning);
        item->setToolTip(texts.join(QLatin1Char('\n')));
        item->setData(Qt::UserRole, !texts.isEmpty());
    }
}

void KeysPage::RefreshSignalView() {
    shownHistoryVersion_ = capture_.history.version();
    if (testing_ && testPicture_) {
        signalView_->SetPicture(*testPicture_);
        return;
    }
    SignalPicture picture;
    picture.tolerance = Tolerance();
    const int row = SelectedRow();
    if (row >= 0 && row < db_.keyCount()) {
        const model::RemoteKey key = db_.GetKey(row);
        picture.keyName = QString::fromStdString(key.name);
        // What the code is, beside its name, where a known protocol sends it.
        if (const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(key.samples))
            picture.keyName +=
                QStringLiteral(": ") + QString::fromStdString(protocols::FormatCode(decoded->code));
        picture.samples = key.samples;
    }
    uint32_t longest = 0;
    for (uint32_t sample : picture.samples) longest = std::max(longest, sample);
    // The same silence that ends a code for recognition, as near as the selected key tells it.
    const uint32_t silence =
        std::max<uint32_t>(capture::Recognizer::kSilenceFloorUs,
                           static_cast<uint32_t>(longest * (100.0 + picture.tolerance) / 100.0) + 1);
    picture.received = capture::LastSignal(capture_.history.Newest(), silence);
    signalView_->SetPicture(std::move(picture));
}

void KeysPage::ShowLargeSignalView() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Signal"));
    auto* view = new SignalView(dialog);
    view->SetPicture(signalView_->picture());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(view);
    dialog->resize(900, 320);
    dialog->show();
}

void KeysPage::RebuildFromModel() {
    const std::vector<std::string>& names = db_.keyNames();
    const std::vector<int32_t>& counts = db_.keySampleCounts();
    QStringList nameTexts;
    QStringList countTexts;
    for (size_t k = 0; k < names.size(); ++k) {
        nameTexts << QString::fromStdString(kRowIndent + names[k]);
        // The edges captured when the key was learned: one more than its samples.
        countTexts << QString::number(static_cast<int64_t>(counts[k]) + 1);
    }
    bool same = list_->rowCount() == nameTexts.size();
    for (int row = 0; same && row < nameTexts.size(); ++row)
        same =
            list_->item(row, 0)->text() == nameTexts[row] && list_->item(row, 1)->text() == countTexts[row];
    if (same) {
        RefreshConflictMarks();
        // Same names, perhaps other codes (an import of the same keys): the view shows them anew.
        RefreshSignalView();
        return;
    }

    const QSignalBlocker blocker(list_);
    const QIcon keyImage(PaddedKeyImage());
    list_->clearSelection();
    list_->setRowCount(static_cast<int>(nameTexts.size()));
    for (int row = 0; row < nameTexts.size(); ++row) {
        auto* name = new QTableWidgetItem(keyImage, nameTexts[row]);
        auto* count = new QTableWidgetItem(countTexts[row]);
        count->setTextAlignment(Qt::AlignCenter);
        list_->setItem(row, 0, name);
        list_->setItem(row, 1, count);
    }
    RefreshConflictMarks();
    // The selection went with the old rows (quietly): the view must not go on showing a key that
    // was deleted or replaced.
    RefreshSignalView();
}

int KeysPage::SelectedRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void KeysPage::SelectRow(int row) {
    if (row < 0 || row >= list_->rowCount()) return;
    list_->scrollToItem(list_->item(row, 0));
    list_->setCurrentCell(row, 0);
    list_->selectRow(row);
}

void KeysPage::StartSampling() {
    if (testing_) testButton_->setChecked(false);
    capture::StartSampling(capture_);
    keyNameBox_->setEnabled(true);
    lastEdgeCount_ = 0;
    quietPolls_ = 0;
    UpdateDispatchHold();
    UpdateLearningStatus();
    learningTimer_->start();
}

void KeysPage::UpdateLearningStatus() {
    if (testing_) {
        UpdateTestStatus();
        return;
    }
    if (capture_.learningActive.load() == 0) {
        learningTimer_->stop();
        learningStatus_->clear();
        learningStatus_->setToolTip(QString());
        UpdateDispatchHold();
        return;
    }
    const int edges = capture_.edgeCount.load();
    if (edges == 0) {
        learningStatus_->setText(QStringLiteral("Waiting for a press on the remote..."));
        return;
    }
    if (edges != lastEdgeCount_) {
        lastEdgeCount_ = edges;
        quietPolls_ = 0;
        // The press coming in is the last one (or, after a press gap, one that has only begun); the
        // counter gives its number among the presses kept so far.
        const std::vector<uint32_t> list = capture_.CopyLearningList().durations;
        const std::vector<std::vector<uint32_t>> presses = capture::SplitPresses(list);
        const bool pressBegun = list.size() > 1 && list.back() >= capture::kPressGapUs;
        const capture::LearnedCode learned = capture::LearnFromPresses(presses, LearningRules());
        const size_t finished = pressBegun || presses.empty() ? presses.size() : presses.size() - 1;
        const auto kept = std::count(learned.outcomes.begin(), learned.outcomes.begin() + finished,
                                     capture::PressOutcome::kAccepted);
        const size_t pressEdges = pressBegun || presses.empty() ? 1 : presses.back().size() + 1;
        learningStatus_->setText(QStringLiteral("Receiving: %1 edges, press %2 of %3")
                                     .arg(pressEdges)
                                     .arg(std::min<int>(static_cast<int>(kept) + 1, capture::kPressesToLearn))
                                     .arg(capture::kPressesToLearn));
        return;
    }
    if (++quietPolls_ == kSignalEndedPolls) ShowSignalEnded();
}

void KeysPage::ShowSignalEnded() {
    const std::vector<uint32_t> list = capture_.CopyLearningList().durations;
    const std::vector<std::vector<uint32_t>> presses = capture::SplitPresses(list);
    const capture::PressLearningRules rules = LearningRules();
    const capture::LearnedCode learned = capture::LearnFromPresses(presses, rules);
    const int edges = static_cast<int>(learned.samples.size()) + 1;
    QString text = QStringLiteral("Signal ended: %1 edges. Click Add.").arg(edges);
    if (!learned.outcomes.empty()) {
        switch (learned.outcomes.back()) {
            case capture::PressOutcome::kDiffers:
                text = QString::fromUtf8(capture::kPressesDifferMessage);
                break;
            case capture::PressOutcome::kFlash:
                text = QStringLiteral("Only a flash came; press the button");
                break;
            case capture::PressOutcome::kSurplus:
                text =
                    QStringLiteral("%1 presses taken: %2 edges. Click Add.").arg(learned.accepted).arg(edges);
                break;
            case capture::PressOutcome::kAccepted: {
                if (learned.accepted > 1)
                    text = QStringLiteral("Signal ended: %1 edges, %2 presses agree. Click Add.")
                               .arg(edges)
                               .arg(learned.accepted);
                // A button learned already: its code, cleaned up, is what that key matches.
                const std::vector<uint32_t> code =
                    rules.cleanUp ? capture::CleanUpSignal(presses.back(), {rules.tolerance}).samples
                                  : presses.back();
                const capture::PressVerdict verdict = capture::JudgePress(code, db_, Active());
                const int key = verdict.Recognised() ? verdict.recognised.front() : -1;
                // The key matches this whole code, not only its end.
                if (key >= 0 && verdict.firstCodeEnd == code.size() &&
                    static_cast<size_t>(db_.keySampleCounts()[key]) == code.size()) {
                    text = QStringLiteral("This is %1 again: re-learn it?")
                               .arg(QString::fromStdString(capture::TrimBlanks(db_.keyNames()[key])));
                    SelectRow(key);
                }
                break;
            }
        }
    }
    learningStatus_->setText(text);
    learningStatus_->setToolTip(text);
}

void KeysPage::EndLearningControls() {
    keyNameBox_->setEnabled(false);
    keyNameBox_->clear();
    UpdateLearningStatus();  // learning is off: the status empties
}

void KeysPage::AddKey() {
    const capture::AddKeyResult result =
        capture::AddKey(keyNameBox_->text().toStdString(), capture_, db_, sink_, LearningRules());
    if (!result.added()) return;
    RebuildFromModel();
    SelectRow(list_->rowCount() - 1);
    list_->setFocus();
    EndLearningControls();
    emit databaseChanged();
}

void KeysPage::ReLearnSelectedKey() {
    const int row = SelectedRow();
    if (capture_.learningActive.load() == 0) {
        if (row < 0) {
            sink_.Notify(capture::kNoKeyToReLearnMessage);
            return;
        }
        StartSampling();
        return;
    }
    const capture::AddKeyResult result = capture::ReLearnKey(row, capture_, db_, sink_, LearningRules());
    if (!result.added()) return;
    RebuildFromModel();
    SelectRow(result.keyIndex);
    EndLearningControls();
    RefreshSignalView();
    emit databaseChanged();
}

void KeysPage::SetTesting(bool on) {
    if (testButton_->isChecked() != on) testButton_->setChecked(on);  // toggled() comes back here
    if (testing_ == on) return;
    testing_ = on;
    testPicture_.reset();
    testReceiving_ = false;
    quietPolls_ = 0;
    testSeenVersion_ = capture_.history.version();
    if (on) {
        // A press here is for trying keys, not for the key being learned.
        capture_.learningActive = 0;
        keyNameBox_->setEnabled(false);
        learningStatus_->setText(QStringLiteral("Test: press a button on the remote"));
        learningTimer_->start();
    } else {
        learningStatus_->clear();
        learningTimer_->stop();
    }
    learningStatus_->setToolTip(QString());
    UpdateDispatchHold();
    RefreshSignalView();
}

void KeysPage::UpdateTestStatus() {
    const uint64_t version = capture_.history.version();
    if (version != testSeenVersion_) {
        testSeenVersion_ = version;
        testReceiving_ = true;
        quietPolls_ = 0;
        return;
    }
    if (!testReceiving_ || ++quietPolls_ < kSignalEndedPolls) return;
    testReceiving_ = false;
    ShowTestVerdict(capture::LastSignal(capture_.history.Newest(), capture::kPressGapUs));
}

void KeysPage::ShowTestVerdict(const std::vector<uint32_t>& press) {
    const capture::PressVerdict verdict = capture::JudgePress(press, db_, Active());
    SignalPicture picture;
    picture.tolerance = Tolerance();
    auto nameOf = [this](int key) {
        return QString::fromStdString(capture::TrimBlanks(db_.keyNames()[key]));
    };
    QString text;
    int shownKey = -1;
    size_t shownEnd = press.size();
    if (verdict.Recognised()) {
        QStringList names;
        for (int key : verdict.recognised) {
            if (!names.contains(nameOf(key))) names << nameOf(key);
        }
        text = QStringLiteral("Recognised as %1").arg(names.join(QStringLiteral(", ")));
        if (verdict.recognised.size() > 1)
            text += QStringLiteral(" (%1 times)").arg(verdict.recognised.size());
        shownKey = verdict.recognised.front();
        shownEnd = verdict.firstCodeEnd;
    } else if (verdict.closestKey >= 0) {
        text = QStringLiteral("Not recognised: closest is %1, %2 durations outside the band")
                   .arg(nameOf(verdict.closestKey))
                   .arg(verdict.outsideBand);
        shownKey = verdict.closestKey;
        shownEnd = verdict.closestEnd;
    } else {
        text = QStringLiteral("Not recognised: no key learned yet");
    }
    if (shownKey >= 0) {
        const model::RemoteKey key = db_.GetKey(shownKey);
        picture.keyName = QString::fromStdString(key.name);
        picture.samples = key.samples;
    }
    picture.received.assign(press.begin(),
                            press.begin() + static_cast<std::ptrdiff_t>(std::min(shownEnd, press.size())));
    testPicture_ = std::move(picture);
    learningStatus_->setText(text);
    learningStatus_->setToolTip(text);
    RefreshSignalView();
}

void KeysPage::DeleteSelectedKey() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (!capture::DeleteSelectedKey(row, db_, sink_).deleted) return;
    RebuildFromModel();
    emit databaseChanged();
}

void KeysPage::ImportKeys() {
    const QString path =
        chooseFile_(this, QStringLiteral("Import Learned Keys"), QStringLiteral("DAT File (*.dat)"));
    if (path.isEmpty()) return;
    const model::ImportKeysResult result = model::ImportLearnedKeys(db_, path.toStdString(), sink_);
    if (!result.imported()) return;
    RebuildFromModel();
    emit databaseChanged();
    if (result.removedMessage) sink_.Notify(*result.removedMessage);
}

void KeysPage::AddKeysFromFile() {
    // Its own title: this adds keys beside the learned ones, where Import replaces them all.
    const QString path =
        chooseFile_(this, QStringLiteral("Add Keys From File"),
                    QStringLiteral("Remote Files (*.ir *.conf *.toml *.txt *.mode2 *.hex);;All Files (*)"));
    if (path.isEmpty()) return;
    const capture::AddKeysFromFileResult result = capture::AddKeysFromFile(
        path.toStdString(), QFileInfo(path).completeBaseName().toStdString(), db_, Tolerance());
    if (result.keysAdded) {
        RebuildFromModel();
        emit databaseChanged();
    }
    sink_.Notify(result.message);
}

}  // namespace zembrix::ui
