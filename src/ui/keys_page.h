#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "capture/press_learning.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "ui/page.h"
#include "ui/signal_view.h"

class QAbstractButton;
class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zembrix::ui {

// The "Learn Key" page: the learned keys in key order with their edge counts, and learning (New,
// up to three presses, Add or Re-learn), trying keys (Test), deleting and importing keys. While it
// listens to presses (learning or testing) recognised keys are not dispatched.
class KeysPage : public Page {
    Q_OBJECT
  public:
    // Asks for the remote definition file to import; an empty result is Cancel.
    using OpenFileChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    KeysPage(model::KeyDatabase& db, model::MessageSink& sink, capture::CaptureState& capture,
             QWidget* parent = nullptr);

    void RebuildFromModel() override;

    void StartSampling();
    void AddKey();
    // Gives the selected key the code of the presses since New, keeping its Entries; when not
    // learning, starts learning for it (as New does).
    void ReLearnSelectedKey();
    // The Test button: while on, each press shows the key it is recognised as (or the closest one)
    // and nothing is dispatched. Learning stops when testing starts.
    void SetTesting(bool on);
    bool testing() const { return testing_; }
    void DeleteSelectedKey();
    void ImportKeys();
    // Adds the buttons of a remote file (Flipper, lircd.conf, ir-keytable, Pronto, mode2) after the
    // learned keys and shows what was added, skipped and not understood.
    void AddKeysFromFile();

    void SetOpenFileChooser(OpenFileChooser chooser) { chooseFile_ = std::move(chooser); }
    // The tolerance and framing in force, for the conflict warnings and the signal view; without
    // them the defaults are assumed.
    void SetActiveValues(const model::ActiveValues* active);
    // Marks the keys that recognition will confuse with a warning sign and a tooltip naming the
    // other key; done on every rebuild and whenever the page is shown (the tolerance may have changed).
    void RefreshConflictMarks();
    // Shows the selected key's code and the last received signal.
    void RefreshSignalView();
    SignalView* signalView() const { return signalView_; }

    // While learning: waiting for a press, the edges arriving with the press counter, the signal
    // ended (and whether the presses agree, or the press is a key already learned). While testing:
    // what the last press was recognised as. Runs on a timer every kLearningPollMs; a signal counts
    // as ended after kSignalEndedPolls quiet polls.
    void UpdateLearningStatus();
    static constexpr int kLearningPollMs = 100;
    static constexpr int kSignalEndedPolls = 3;
    QLabel* learningStatus() const { return learningStatus_; }

    QTableWidget* keyList() const { return list_; }
    QLineEdit* keyNameBox() const { return keyNameBox_; }
    QAbstractButton* newButton() const { return newButton_; }
    QAbstractButton* addButton() const { return addButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    QAbstractButton* importButton() const { return importButton_; }
    QAbstractButton* addFromFileButton() const { return addFromFileButton_; }
    QAbstractButton* reLearnButton() const;
    QAbstractButton* testButton() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildLayout();
    void ShowLargeSignalView();
    int32_t Tolerance() const;
    const model::ActiveValues& Active() const { return active_ != nullptr ? *active_ : defaults_; }
    capture::PressLearningRules LearningRules() const;
    int SelectedRow() const;
    void SelectRow(int row);
    // Recognised keys wait while the page listens to presses (and is shown).
    void UpdateDispatchHold();
    void ShowSignalEnded();
    void UpdateTestStatus();
    void ShowTestVerdict(const std::vector<uint32_t>& press);
    void EndLearningControls();

    model::KeyDatabase& db_;
    model::MessageSink& sink_;
    capture::CaptureState& capture_;
    OpenFileChooser chooseFile_;

    QTableWidget* list_ = nullptr;
    QLineEdit* keyNameBox_ = nullptr;
    QAbstractButton* newButton_ = nullptr;
    QAbstractButton* addButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    QAbstractButton* importButton_ = nullptr;
    QAbstractButton* addFromFileButton_ = nullptr;
    QLabel* learningStatus_ = nullptr;
    QTimer* learningTimer_ = nullptr;
    int lastEdgeCount_ = 0;
    int quietPolls_ = 0;

    QPushButton* reLearnButton_ = nullptr;
    QPushButton* testButton_ = nullptr;
    bool shown_ = false;
    bool testing_ = false;
    bool testReceiving_ = false;
    uint64_t testSeenVersion_ = 0;
    std::optional<SignalPicture> testPicture_;

    const model::ActiveValues* active_ = nullptr;
    model::ActiveValues defaults_;
    SignalView* signalView_ = nullptr;
    QTimer* signalPoll_ = nullptr;
    uint64_t shownHistoryVersion_ = 0;
};

}  // namespace zembrix::ui
