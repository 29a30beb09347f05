#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "actions/keystroke_injector.h"
#include "actions/parallel_port.h"
#include "model/active_values.h"
#include "model/key_database.h"
#include "model/message_sink.h"
#include "model/settings.h"
#include "platform/autostart_entry.h"
#include "platform/receiver_list.h"
#include "ui/page.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
namespace zembrix::ui {
class GroupHotKeyChoice;
class NetworkReceiversBox;
}  // namespace zembrix::ui

namespace zembrix::ui {

constexpr const char* kUnableToOpenParallelPortMessage = "Unable to open Parallel-Port";
// The repeat delay must be a whole number (it has no range of its own).
constexpr const char* kRepeatDelayNotANumberMessage = "Please enter an integer for the repeat delay.";

// Export's notice: how many keys went where.
std::string ExportedMessage(int keyCount, const std::string& path);

// What a save dialog starts with.
struct SaveFileRequest {
    QString title;          // the dialog's own title
    QString defaultName;    // "Zembrix"
    QString defaultSuffix;  // appended when the user types a name without one
    QString filter;         // "DAT File (*.dat)"
};

// The "Settings" page: the Settings record bound to its controls, saving it, exporting the learned
// keys, saving the key database under a chosen name, and the four switches that act at once.
// It shows the record as read (by the runtime) and reads no file itself.
class SettingsPage : public Page {
    Q_OBJECT
  public:
    // A file to write; an empty result is Cancel.
    using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;
    // Whether the parallel port at the address can be opened for reading and writing.
    using PresenceTest = std::function<bool(uint16_t address)>;
    // The Target Window Settings dialog's switch: true makes its title and class read-only.
    using ReadOnlyStringsSwitch = std::function<void(bool readOnly)>;

    // `settings` as read from the file; what it leaves open shows what is in force.
    SettingsPage(model::KeyDatabase& db, model::ActiveValues& active, model::MessageSink& sink,
                 const model::Settings& settings, model::SettingsHooks hooks, actions::ParallelPort& port,
                 actions::SystemKeyMode& systemKeys, ReadOnlyStringsSwitch setReadOnlyStrings,
                 QWidget* parent = nullptr);

    // Save: validates and saves the settings, with its notice.
    void SaveSettings();
    // Export: the learned keys to a file of the user's choice.
    void ExportRemoteDefinitions();
    // Save As: Zembrix.bin under a chosen name (Remote.dat still goes to the working directory).
    void SaveKeyDatabaseAs();

    // Ends "Allow To Enter System Key": Shift goes up and the box unticks (when it was ticked).
    void ReleaseSystemKeyMode();
    // Read by the main window each time it is minimised.
    bool minimizeToTray() const;

    const model::Settings& settings() const { return settings_; }

    void SetSaveFileChooser(SaveFileChooser chooser) { chooseSaveFile_ = std::move(chooser); }
    void SetPresenceTest(PresenceTest test) { presenceTest_ = std::move(test); }
    // Called when the user picks other group hot keys (texts as stored; empty for the default).
    using GroupHotKeysChanged = std::function<void(const std::string& next, const std::string& previous)>;
    void SetGroupHotKeysChanged(GroupHotKeysChanged handler) { groupHotKeysChanged_ = std::move(handler); }
    GroupHotKeyChoice* groupHotKeyChoice() const { return groupHotKeys_; }
    // Where the receiver choice finds the receivers present (a fake tree in tests); lists again.
    using ReceiverLister = std::function<std::vector<platform::ReceiverInfo>()>;
    void SetReceiverLister(ReceiverLister lister);
    // The receiver choice: the port chosen above first, then the receivers present; listed again
    // each time it opens, so a receiver plugged in meanwhile appears.
    QComboBox* receiverBox() const { return receiverBox_; }

    QRadioButton* portButton(int index) const { return portButtons_.at(index); }
    QRadioButton* signalButton(int index) const { return signalButtons_.at(index); }
    QLineEdit* addressBox() const { return addressBox_; }
    QLineEdit* toleranceBox() const { return toleranceBox_; }
    QLineEdit* repeatDelayBox() const { return repeatDelayBox_; }
    QCheckBox* allowSystemKeyBox() const { return allowSystemKeyBox_; }
    QCheckBox* minimizeToTrayBox() const { return minimizeToTrayBox_; }
    QCheckBox* parallelPortAccessBox() const { return parallelPortAccessBox_; }
    QCheckBox* titleClassEditingBox() const { return titleClassEditingBox_; }
    QCheckBox* autostartBox() const { return autostartBox_; }
    QCheckBox* endOfCodeFramingBox() const { return endOfCodeFramingBox_; }
    // "Serve button presses to LIRC programs" (LIRCD_SOCKET): acts at once, stored at Save.
    QCheckBox* lircdBox() const { return lircdBox_; }
    // The switch shows `serving` without acting (when starting to serve failed).
    void ShowLircdServing(bool serving);
    QCheckBox* cleanUpLearnedSignalsBox() const { return cleanUpLearnedSignalsBox_; }
    QAbstractButton* saveButton() const { return saveButton_; }
    QAbstractButton* exportButton() const { return exportButton_; }
    QAbstractButton* saveAsButton() const { return saveAsButton_; }
    // How keys are sent (KEY_SENDER): automatic, XTest or the uinput virtual keyboard.
    QComboBox* keySenderBox() const { return keySenderBox_; }
    // The broker (MQTT), the node name in its topics (MQTT_NODE) and the password's file.
    QLineEdit* mqttAddressBox() const { return mqttAddressBox_; }
    QLineEdit* mqttNodeBox() const { return mqttNodeBox_; }
    QLineEdit* mqttPasswordFileBox() const { return mqttPasswordFileBox_; }
    // The receivers on the network (NetworkReceivers.txt); its `changed` signal tells each edit.
    NetworkReceiversBox* networkReceiversBox() const { return networkReceiversBox_; }

  signals:
    // The user picked another key sender ("AUTO", "XTEST" or "UINPUT"); it applies at once.
    void keySenderChosen(const std::string& setting);
    // The user switched serving LIRC programs on or off; settings() holds the socket to serve on.
    void lircdServingChosen(bool on);
    // A save changed the broker, node or password file; settings() holds them.
    void mqttSettingsSaved();

  private:
    enum class Check { kReport, kQuiet };

    void BuildLayout();
    // A wrapped tooltip on each switch of "General Settings".
    void SetSwitchToolTips();
    // The record into the controls.
    void ShowFields();
    // The controls into the record, in the exchange order. kReport stops at the first bad number
    // with its message; kQuiet keeps the previous value of a bad number and goes on.
    bool TakeFields(Check check);
    void OnParallelPortAccessClicked();
    // Lists the receivers present, keeping the one chosen (marked when it is not plugged in).
    void ListReceivers(const std::string& chosen);
    // Greys the port and signal buttons the chosen receiver does not use.
    void ShowPortChoiceInUse();
    void OnTitleClassEditingClicked();
    // Writes or removes the log-in entry at once; the box goes back when that fails.
    void OnAutostartClicked(bool ticked);
    std::string FilePath(const char* fileName) const;

    model::KeyDatabase& db_;
    model::ActiveValues& active_;
    model::MessageSink& sink_;
    model::SettingsHooks hooks_;
    actions::ParallelPort& port_;
    actions::SystemKeyMode& systemKeys_;
    ReadOnlyStringsSwitch setReadOnlyStrings_;
    SaveFileChooser chooseSaveFile_;
    PresenceTest presenceTest_;
    GroupHotKeysChanged groupHotKeysChanged_;
    GroupHotKeyChoice* groupHotKeys_ = nullptr;
    model::Settings settings_;
    // What Zembrix.ini holds: a choice that applies at once (group hot keys, tray) is written over
    // it at once, without the page's other unsaved edits.
    model::Settings saved_;
    bool showingFields_ = false;
    void SaveAtOnce(const std::function<void(model::Settings&)>& change);

    std::array<QRadioButton*, 4> portButtons_{};
    std::array<QRadioButton*, 3> signalButtons_{};
    QButtonGroup* portGroup_ = nullptr;
    QComboBox* receiverBox_ = nullptr;
    ReceiverLister listReceivers_;
    QButtonGroup* signalGroup_ = nullptr;
    QLineEdit* addressBox_ = nullptr;
    QLineEdit* toleranceBox_ = nullptr;
    QLineEdit* repeatDelayBox_ = nullptr;
    QCheckBox* allowSystemKeyBox_ = nullptr;
    QCheckBox* minimizeToTrayBox_ = nullptr;
    QCheckBox* parallelPortAccessBox_ = nullptr;
    QCheckBox* endOfCodeFramingBox_ = nullptr;
    QCheckBox* lircdBox_ = nullptr;
    QCheckBox* cleanUpLearnedSignalsBox_ = nullptr;
    QCheckBox* titleClassEditingBox_ = nullptr;
    QCheckBox* autostartBox_ = nullptr;
    platform::AutostartEntry autostart_ = platform::AutostartEntry::ForThisProgram();
    QAbstractButton* saveButton_ = nullptr;
    QAbstractButton* exportButton_ = nullptr;
    QAbstractButton* saveAsButton_ = nullptr;
    QComboBox* keySenderBox_ = nullptr;
    QLineEdit* mqttAddressBox_ = nullptr;
    QLineEdit* mqttNodeBox_ = nullptr;
    QLineEdit* mqttPasswordFileBox_ = nullptr;
    NetworkReceiversBox* networkReceiversBox_ = nullptr;
};

}  // namespace zembrix::ui
