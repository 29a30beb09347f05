#include "ui/settings_page.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <cstdlib>

#include "actions/lircd_listener.h"
#include "model/atomic_file.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "ui/dialog_units.h"
#include "ui/file_dialogs.h"
#include "ui/group_hot_key_choice.h"
#include "ui/network_receivers_box.h"
#include "ui/skin_button.h"
#include "ui/skin_resources.h"
#include "ui/wrapped_tool_tip.h"

namespace zembrix::ui {

namespace {

struct KeySenderItem {
    const char* caption;
    const char* setting;
};
constexpr KeySenderItem kKeySenderItems[] = {
    {"Keys: automatic", "AUTO"},
    {"Keys: X11 (XTest)", "XTEST"},
    {"Keys: virtual keyboard", "UINPUT"},
};

SkinButton* MakeButton(QWidget* parent, const QRect& geometry, int lit, int dark) {
    auto* button = new SkinButton(parent);
    button->setGeometry(geometry);
    button->SetIcons(lit, dark);
    button->SetBorder(false);
    return button;
}

QLineEdit* MakeNumberBox(QWidget* parent, const QRect& geometry) {
    auto* box = new QLineEdit(parent);
    box->setGeometry(geometry);
    // Digits only, as typed; the file may still bring other text, which the checks then catch.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    return box;
}

QString DefaultSaveFile(QWidget* parent, const SaveFileRequest& request) {
    QFileDialog dialog(parent, request.title, LastFileFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No second question: the user has just picked this very name to write.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberFileFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

// Lists the receivers again just before it opens. A name too long for the box loses its middle, so
// that the device path and the driver both stay in sight (the tooltip has it whole).
class ReceiverComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width());
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QString LircdToolTip(const std::string& socketPath) {
    const std::string where = socketPath.empty() ? "a socket" : socketPath;
    return WrappedToolTip(
        QString::fromStdString("Kodi, irexec, irw and other LIRC programs read each recognised key from " +
                               where + ", a held button as repeats."));
}

struct SwitchTip {
    QCheckBox* SettingsPage::*box;
    const char* text;
};

void CheckOnly(QButtonGroup* group, int index) {
    // An exclusive group cannot show "none"; open it up for the moment of the change.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == index);
    group->setExclusive(true);
}

}  // namespace

std::string ExportedMessage(int keyCount, const std::string& path) {
    return std::to_string(keyCount) + (keyCount == 1 ? " learned key" : " learned keys") + " exported to " +
           path;
}

SettingsPage::SettingsPage(model::KeyDatabase& db, model::ActiveValues& active, model::MessageSink& sink,
                           const model::Settings& settings, model::SettingsHooks hooks,
                           actions::ParallelPort& port, actions::SystemKeyMode& systemKeys,
                           ReadOnlyStringsSwitch setReadOnlyStrings, QWidget* parent)
    : Page(parent),
      db_(db),
      active_(active),
      sink_(sink),
      hooks_(std::move(hooks)),
      port_(port),
      systemKeys_(systemKeys),
      setReadOnlyStrings_(std::move(setReadOnlyStrings)),
      chooseSaveFile_(DefaultSaveFile),
      presenceTest_(actions::ParallelPortPresent),
      settings_(settings),
      listReceivers_([] { return platform::ListReceivers(); }) {
    BuildLayout();
    model::TakeValuesInForce(settings_, active_,
                             hooks_.activeCapture ? hooks_.activeCapture() : model::CapturePort{});
    saved_ = settings_;
    ShowFields();
    // The switches take the stored state without acting: no key event, no port test.
    systemKeys_.RestoreTick(settings_.allowSystemKeys);
    port_.SetAccessEnabled(settings_.parallelPortAccessEnabled == 1);
    if (setReadOnlyStrings_) setReadOnlyStrings_(settings_.titleClassEditingEnabled == 0);
}

void SettingsPage::BuildLayout() {
    // The port, the signal line and the parallel port above, the receiver under all three: its
    // choice is wide enough for a receiver's full name.
    auto* portBox = new QGroupBox(QStringLiteral("COM Port"), this);
    portBox->setGeometry(DuRect(12, 10, 120, 34));
    portGroup_ = new QButtonGroup(this);
    const char* portCaptions[] = {"Com1", "Com2", "Com3", "Com4"};
    for (int i = 0; i < 4; ++i) {
        portButtons_[i] = new QRadioButton(QString::fromLatin1(portCaptions[i]), this);
        portButtons_[i]->setGeometry(DuRect(24 + (i % 2) * 52, 20 + (i / 2) * 11, 44, 11));
        portGroup_->addButton(portButtons_[i], i);
    }

    auto* signalBox = new QGroupBox(QStringLiteral("Signal Detection"), this);
    signalBox->setGeometry(DuRect(142, 10, 120, 34));
    signalGroup_ = new QButtonGroup(this);
    const char* signalCaptions[] = {"DCD", "DSR", "CTS"};
    for (int i = 0; i < 3; ++i) {
        signalButtons_[i] = new QRadioButton(QString::fromLatin1(signalCaptions[i]), this);
        signalButtons_[i]->setGeometry(DuRect(152 + i * 36, 24, 34, 12));
        signalGroup_->addButton(signalButtons_[i], i);
    }

    auto* receiverLabel = new QLabel(QStringLiteral("Receiver"), this);
    receiverLabel->setGeometry(DuRect(14, 49, 34, 10));
    auto* receiverBox = new ReceiverComboBox(this);
    receiverBox->setGeometry(DuRect(48, 47, 342, 13));
    receiverLabel->setBuddy(receiverBox);
    receiverBox->beforePopup = [this] {
        ListReceivers(receiverBox_->currentData().toString().toStdString());
    };
    receiverBox_ = receiverBox;
    connect(receiverBox_, &QComboBox::currentIndexChanged, this, &SettingsPage::ShowPortChoiceInUse);

    auto* addressBox = new QGroupBox(QStringLiteral("Parallel Port Address"), this);
    addressBox->setGeometry(DuRect(272, 10, 118, 34));
    addressBox_ = new QLineEdit(this);
    addressBox_->setGeometry(DuRect(284, 23, 62, 14));
    (new QLabel(QStringLiteral("(Hex)"), this))->setGeometry(DuRect(352, 25, 30, 10));

    auto* toleranceGroup = new QGroupBox(QStringLiteral("Error Tolerance"), this);
    toleranceGroup->setGeometry(DuRect(12, 68, 120, 40));
    toleranceBox_ = MakeNumberBox(this, DuRect(24, 84, 62, 14));
    (new QLabel(QStringLiteral("%"), this))->setGeometry(DuRect(92, 86, 20, 10));

    auto* repeatGroup = new QGroupBox(QStringLiteral("Repeat Delay"), this);
    repeatGroup->setGeometry(DuRect(142, 68, 120, 40));
    repeatDelayBox_ = MakeNumberBox(this, DuRect(152, 84, 62, 14));
    (new QLabel(QStringLiteral("(msec)"), this))->setGeometry(DuRect(220, 86, 36, 10));

    groupHotKeys_ = new GroupHotKeyChoice(this);
    groupHotKeys_->setGeometry(DuRect(272, 68, 118, 40));
    groupHotKeys_->SetChangeHandler([this](const std::string& next, const std::string& previous) {
        settings_.nextGroupHotKey = next;
        settings_.previousGroupHotKey = previous;
        if (groupHotKeysChanged_) groupHotKeysChanged_(next, previous);
        if (!showingFields_)
            SaveAtOnce([&](model::Settings& saved) {
                saved.nextGroupHotKey = next;
                saved.previousGroupHotKey = previous;
            });
    });

    auto* generalBox = new QGroupBox(QStringLiteral("General Settings"), this);
    generalBox->setGeometry(DuRect(12, 116, 378, 74));
    // Rows at 128, 143, 158 and 173.
    allowSystemKeyBox_ = new QCheckBox(QStringLiteral("Allow To Enter System Key"), this);
    allowSystemKeyBox_->setGeometry(DuRect(24, 128, 170, 12));
    minimizeToTrayBox_ = new QCheckBox(QStringLiteral("Minimize To System Tray"), this);
    minimizeToTrayBox_->setGeometry(DuRect(206, 128, 170, 12));
    connect(minimizeToTrayBox_, &QCheckBox::clicked, this, [this](bool ticked) {
        settings_.minimizeToTray = ticked;
        SaveAtOnce([ticked](model::Settings& saved) { saved.minimizeToTray = ticked; });
    });
    parallelPortAccessBox_ = new QCheckBox(QStringLiteral("Enable Parallel Port Access"), this);
    parallelPortAccessBox_->setGeometry(DuRect(24, 143, 170, 12));
    titleClassEditingBox_ = new QCheckBox(QStringLiteral("Enable Title/Class String Editing"), this);
    titleClassEditingBox_->setGeometry(DuRect(206, 143, 176, 12));
    autostartBox_ = new QCheckBox(QStringLiteral("Start Zembrix when I log in"), this);
    autostartBox_->setGeometry(DuRect(24, 158, 170, 12));
    autostartBox_->setChecked(autostart_.Enabled());
    endOfCodeFramingBox_ = new QCheckBox(QStringLiteral("Wait For The End Of Each Code"), this);
    endOfCodeFramingBox_->setGeometry(DuRect(206, 158, 176, 12));
    cleanUpLearnedSignalsBox_ = new QCheckBox(QStringLiteral("Clean Up Learned Signals"), this);
    cleanUpLearnedSignalsBox_->setGeometry(DuRect(206, 173, 176, 12));

    lircdBox_ = new QCheckBox(QStringLiteral("Serve button presses to LIRC programs"), this);
    lircdBox_->setGeometry(DuRect(24, 173, 180, 12));
    connect(lircdBox_, &QAbstractButton::clicked, this, [this](bool ticked) {
        TakeFields(Check::kQuiet);
        lircdBox_->setToolTip(LircdToolTip(settings_.lircdSocket));
        emit lircdServingChosen(ticked);
    });

    SetSwitchToolTips();

    saveButton_ = MakeButton(this, DuRect(158, 192, 74, 23), skin::kSaveLit, skin::kSaveDark);
    exportButton_ = MakeButton(this, DuRect(237, 192, 74, 23), skin::kExportLit, skin::kExportDark);
    saveAsButton_ = MakeButton(this, DuRect(316, 192, 74, 23), skin::kSaveAsLit, skin::kSaveAsDark);

    keySenderBox_ = new QComboBox(this);
    keySenderBox_->setGeometry(DuRect(12, 194, 140, 16));
    keySenderBox_->setToolTip(WrappedToolTip(QStringLiteral("How the remote's key combinations are sent")));
    for (const KeySenderItem& item : kKeySenderItems) {
        keySenderBox_->addItem(QString::fromLatin1(item.caption), QString::fromLatin1(item.setting));
    }
    connect(keySenderBox_, &QComboBox::activated, this, [this](int index) {
        emit keySenderChosen(keySenderBox_->itemData(index).toString().toStdString());
    });

    // MQTT: a broker that hears every press (the password stays out of the settings file).
    mqttGroup_ = new QGroupBox(QStringLiteral("MQTT Broker"), this);
    mqttGroup_->setGeometry(DuRect(12, 220, 378, 36));
    const auto mqttBox = [this](const char* label, int x, int labelWidth, int width, const char* tip) {
        (new QLabel(QString::fromLatin1(label), this))->setGeometry(DuRect(x, 237, labelWidth, 10));
        auto* box = new QLineEdit(this);
        box->setGeometry(DuRect(x + labelWidth + 2, 235, width, 14));
        box->setToolTip(WrappedToolTip(QString::fromLatin1(tip)));
        return box;
    };
    mqttAddressBox_ =
        mqttBox("Address", 20, 28, 128, "mqtt://[USER@]HOST[:PORT], or mqtts:// for TLS; empty: none");
    mqttNodeBox_ = mqttBox("Node", 182, 20, 58, "This receiver's name in the topics; empty: the host name");
    mqttPasswordFileBox_ = mqttBox("Password File", 266, 48, 70,
                                   "A file whose first line is the broker password (or set "
                                   "ZEMBRIX_MQTT_PASSWORD)");

    // Receivers elsewhere whose codes come through the broker.
    networkReceiversBox_ = new NetworkReceiversBox(FilePath(model::kNetworkReceiversFileName), sink_, this);
    networkReceiversBox_->setGeometry(DuRect(12, 260, 378, 42));

    connect(saveButton_, &QAbstractButton::clicked, this, &SettingsPage::SaveSettings);
    connect(exportButton_, &QAbstractButton::clicked, this, &SettingsPage::ExportRemoteDefinitions);
    connect(saveAsButton_, &QAbstractButton::clicked, this, &SettingsPage::SaveKeyDatabaseAs);
    connect(parallelPortAccessBox_, &QAbstractButton::clicked, this,
            &SettingsPage::OnParallelPortAccessClicked);
    connect(titleClassEditingBox_, &QAbstractButton::clicked, this,
            &SettingsPage::OnTitleClassEditingClicked);
    connect(allowSystemKeyBox_, &QAbstractButton::clicked, this,
            [this](bool ticked) { systemKeys_.OnAllowSystemKeyClicked(ticked); });
    connect(autostartBox_, &QAbstractButton::clicked, this, &SettingsPage::OnAutostartClicked);
}

void SettingsPage::SetSwitchToolTips() {
    const SwitchTip tips[] = {
        {&SettingsPage::allowSystemKeyBox_,
         "Holds Shift down for the whole desktop while ticked, so that keys typed or sent meanwhile "
         "come shifted. Unticked again when the window is minimised or closed."},
        {&SettingsPage::minimizeToTrayBox_,
         "Minimising hides the window in the notification area; a double click on the icon (or "
         "\"Show Zembrix\" in its menu) brings it back. Applies and is saved at once."},
        {&SettingsPage::parallelPortAccessBox_,
         "Lets Entries write their port data to the parallel port at the address above. Ticking it "
         "first checks that the port can be opened."},
        {&SettingsPage::titleClassEditingBox_,
         "Lets you type the title and class in the Target Window Settings dialog; unticked, they are "
         "filled only by dragging the finder onto a window."},
        {&SettingsPage::autostartBox_,
         "Starts Zembrix each time you log in to this desktop. Applies at once."},
        {&SettingsPage::endOfCodeFramingBox_,
         "Recognise a key only when the silence after its code has come, so that a key whose code lies "
         "inside a longer one does not fire in the middle of a press. Adds that silence to each press."},
        {&SettingsPage::cleanUpLearnedSignalsBox_,
         "Learning keeps only the button's code: a flash before it and the repeat frames of a held "
         "button after it are left out."},
    };
    for (const SwitchTip& tip : tips)
        (this->*tip.box)->setToolTip(WrappedToolTip(QString::fromUtf8(tip.text)));
}

std::string SettingsPage::FilePath(const char* fileName) const {
    return model::DataFilePath(db_.workingDirectory, fileName);
}

void SettingsPage::ShowFields() {
    showingFields_ = true;
    addressBox_->setText(QString::fromStdString(settings_.parallelPortAddressText));
    toleranceBox_->setText(QString::number(settings_.errorTolerance));
    repeatDelayBox_->setText(QString::number(settings_.repeatDelayMs));
    allowSystemKeyBox_->setChecked(settings_.allowSystemKeys);
    minimizeToTrayBox_->setChecked(settings_.minimizeToTray);
    parallelPortAccessBox_->setChecked(settings_.parallelPortAccessEnabled == 1);
    titleClassEditingBox_->setChecked(settings_.titleClassEditingEnabled == 1);
    endOfCodeFramingBox_->setChecked(settings_.endOfCodeFraming);
    lircdBox_->setChecked(!settings_.lircdSocket.empty());
    lircdBox_->setToolTip(LircdToolTip(settings_.lircdSocket));
    cleanUpLearnedSignalsBox_->setChecked(settings_.cleanUpLearnedSignals);
    CheckOnly(portGroup_, settings_.portName);
    CheckOnly(signalGroup_, settings_.signalLine);
    groupHotKeys_->Show(settings_.nextGroupHotKey, settings_.previousGroupHotKey);
    const int sender = keySenderBox_->findData(QString::fromStdString(settings_.keySender).toUpper());
    keySenderBox_->setCurrentIndex(sender < 0 ? 0 : sender);
    ListReceivers(settings_.receiverDevice);
    mqttAddressBox_->setText(QString::fromStdString(settings_.mqttAddress));
    mqttNodeBox_->setText(QString::fromStdString(settings_.mqttNode));
    mqttPasswordFileBox_->setText(QString::fromStdString(settings_.mqttPasswordFile));
    showingFields_ = false;
}

void SettingsPage::ShowMqttInForce(const std::string& address, bool addressFromCommandLine,
                                   const std::string& node, bool nodeFromCommandLine) {
    const auto show = [](QLineEdit* box, const std::string& value, bool fromCommandLine, const char* option) {
        if (!fromCommandLine) return;
        box->setText(QString::fromStdString(value));
        box->setToolTip(
            WrappedToolTip(QStringLiteral("From the command line (%1) for this run; Save keeps it in "
                                          "Zembrix.ini")
                               .arg(QString::fromLatin1(option))));
    };
    show(mqttAddressBox_, address, addressFromCommandLine, "--mqtt");
    show(mqttNodeBox_, node, nodeFromCommandLine, "--mqtt-node");
    mqttGroup_->setTitle(addressFromCommandLine || nodeFromCommandLine
                             ? QStringLiteral("MQTT Broker (from the command line)")
                             : QStringLiteral("MQTT Broker"));
}

void SettingsPage::SetReceiverLister(ReceiverLister lister) {
    listReceivers_ = std::move(lister);
    ListReceivers(receiverBox_->currentData().toString().toStdString());
}

void SettingsPage::ListReceivers(const std::string& chosen) {
    receiverBox_->clear();
    receiverBox_->addItem(QStringLiteral("The COM port above"), QString());
    bool chosenListed = chosen.empty();
    for (const platform::ReceiverInfo& receiver : listReceivers_()) {
        receiverBox_->addItem(QString::fromStdString(platform::ReceiverLabel(receiver)),
                              QString::fromStdString(receiver.path));
        chosenListed = chosenListed || receiver.path == chosen;
    }
    // An unplugged receiver stays chosen: it is used again once it is back.
    if (!chosenListed)
        receiverBox_->addItem(QString::fromStdString(chosen + " (not present)"),
                              QString::fromStdString(chosen));
    receiverBox_->setCurrentIndex(std::max(0, receiverBox_->findData(QString::fromStdString(chosen))));
    // The open list shows every name whole, wider than the box where it must be.
    receiverBox_->view()->setMinimumWidth(receiverBox_->view()->sizeHintForColumn(0) + DuX(8));
    ShowPortChoiceInUse();
}

void SettingsPage::ShowPortChoiceInUse() {
    const std::string device = receiverBox_->currentData().toString().toStdString();
    // A receiver of its own replaces the COM port; a serial one still watches the signal line.
    for (QRadioButton* button : portButtons_) button->setEnabled(device.empty());
    const bool serial = device.empty() || device.find("/tty") != std::string::npos;
    for (QRadioButton* button : signalButtons_) button->setEnabled(serial);
    receiverBox_->setToolTip(WrappedToolTip(receiverBox_->currentText()));
}

bool SettingsPage::TakeFields(Check check) {
    const auto report = [&](const char* message, QLineEdit* box) {
        if (check == Check::kQuiet) return true;
        sink_.Notify(message);
        box->setFocus();
        box->selectAll();
        return false;
    };
    settings_.parallelPortAddressText = addressBox_->text().toStdString();
    bool isNumber = false;
    const int tolerance = toleranceBox_->text().trimmed().toInt(&isNumber);
    if (isNumber && tolerance >= 0 && tolerance <= 100)
        settings_.errorTolerance = tolerance;
    else if (!report(model::kToleranceRangeMessage, toleranceBox_))
        return false;
    settings_.parallelPortAccessEnabled = parallelPortAccessBox_->isChecked() ? 1 : 0;
    settings_.titleClassEditingEnabled = titleClassEditingBox_->isChecked() ? 1 : 0;
    settings_.portName = portGroup_->checkedId();
    settings_.signalLine = signalGroup_->checkedId();
    settings_.receiverDevice = receiverBox_->currentData().toString().toStdString();
    const int repeatDelay = repeatDelayBox_->text().trimmed().toInt(&isNumber);
    if (isNumber)
        settings_.repeatDelayMs = repeatDelay;
    else if (!report(kRepeatDelayNotANumberMessage, repeatDelayBox_))
        return false;
    settings_.allowSystemKeys = allowSystemKeyBox_->isChecked();
    settings_.minimizeToTray = minimizeToTrayBox_->isChecked();
    // A file without the line keeps it out while the choice stays automatic.
    const std::string sender = keySenderBox_->currentData().toString().toStdString();
    if (!settings_.keySender.empty() || sender != "AUTO") settings_.keySender = sender;
    settings_.endOfCodeFraming = endOfCodeFramingBox_->isChecked();
    // A path of the user's own stays; ticked without one, the usual place for the socket.
    if (!lircdBox_->isChecked())
        settings_.lircdSocket.clear();
    else if (settings_.lircdSocket.empty())
        settings_.lircdSocket = actions::lircd::DefaultSocketPath(std::getenv("XDG_RUNTIME_DIR"));
    // The settings file drops blanks outside quotes, so none are kept here either.
    const auto noBlanks = [](const QLineEdit* box) {
        return box->text().remove(QLatin1Char(' ')).toStdString();
    };
    settings_.mqttAddress = noBlanks(mqttAddressBox_);
    settings_.mqttNode = noBlanks(mqttNodeBox_);
    settings_.mqttPasswordFile = noBlanks(mqttPasswordFileBox_);
    settings_.cleanUpLearnedSignals = cleanUpLearnedSignalsBox_->isChecked();
    return true;
}

void SettingsPage::SaveAtOnce(const std::function<void(model::Settings&)>& change) {
    model::Settings saved = saved_;
    change(saved);
    if (saved == saved_) return;
    const std::string path = FilePath(model::kSettingsFileName);
    if (std::optional<std::string> refusal = model::SettingsOverwriteRefusal(path))
        return sink_.Notify(*refusal);
    if (!model::WriteFileAtomically(path, model::FormatSettings(saved, active_)))
        return sink_.Notify(model::kSettingsWriteFailedMessage);
    saved_ = saved;
}

void SettingsPage::SaveSettings() {
    const model::Settings before = settings_;
    if (!TakeFields(Check::kReport)) return;
    const uint16_t previousAddress = active_.activeParallelPortAddress.load();
    const model::SaveSettingsOutcome outcome =
        model::SaveSettings(FilePath(model::kSettingsFileName), settings_, active_, sink_, hooks_);
    const bool saved = outcome == model::SaveSettingsOutcome::kSaved ||
                       outcome == model::SaveSettingsOutcome::kSavedNeedsRestart;
    if (saved && (settings_.mqttAddress != before.mqttAddress || settings_.mqttNode != before.mqttNode ||
                  settings_.mqttPasswordFile != before.mqttPasswordFile))
        emit mqttSettingsSaved();
    if (outcome == model::SaveSettingsOutcome::kSaved ||
        outcome == model::SaveSettingsOutcome::kSavedNeedsRestart)
        saved_ = settings_;
    // The new address is used from now on, as the other values are: the pins show the new port.
    if (active_.activeParallelPortAddress.load() == previousAddress) return;
    port_.ReopenAtNextUse();
    port_.RefreshDataPins();
}

void SettingsPage::ExportRemoteDefinitions() {
    const QString path =
        chooseSaveFile_(this, {QStringLiteral("Export Learned Keys"), QStringLiteral("Zembrix"),
                               QStringLiteral("dat"), QStringLiteral("DAT File (*.dat)")});
    if (path.isEmpty()) return;
    if (model::WriteRemoteDefinitions(path.toStdString(), db_, sink_))
        sink_.Notify(ExportedMessage(db_.keyCount(), path.toStdString()));
}

void SettingsPage::SaveKeyDatabaseAs() {
    const QString path = chooseSaveFile_(this, {QStringLiteral("Save Entries As"), QStringLiteral("Zembrix"),
                                                QStringLiteral("bin"), QStringLiteral("BIN File (*.bin)")});
    if (path.isEmpty()) return;
    model::SaveKeyDatabase(path.toStdString(), FilePath(model::kRemoteDefinitionFileName), db_, sink_);
}

void SettingsPage::OnParallelPortAccessClicked() {
    TakeFields(Check::kQuiet);
    if (settings_.parallelPortAccessEnabled == 0) {
        port_.SetAccessEnabled(false);
        return;
    }
    if (!presenceTest_(active_.activeParallelPortAddress.load())) {
        settings_.parallelPortAccessEnabled = 0;
        port_.SetAccessEnabled(false);
        ShowFields();
        sink_.NotifyError(kUnableToOpenParallelPortMessage);
        return;
    }
    port_.SetAccessEnabled(true);
    port_.RefreshDataPins();
}

void SettingsPage::OnTitleClassEditingClicked() {
    TakeFields(Check::kQuiet);
    if (setReadOnlyStrings_) setReadOnlyStrings_(settings_.titleClassEditingEnabled == 0);
}

void SettingsPage::OnAutostartClicked(bool ticked) {
    if (const std::optional<std::string> failure = autostart_.SetEnabled(ticked)) {
        autostartBox_->setChecked(!ticked);
        sink_.NotifyError("Unable to change the start at log-in: " + *failure);
    }
}

void SettingsPage::ReleaseSystemKeyMode() {
    if (systemKeys_.ReleaseSystemKeyMode()) allowSystemKeyBox_->setChecked(false);
}

void SettingsPage::OfferGnomeExtension(std::function<void()> turnOn) {
    if (!gnomeExtensionButton_) {
        // Beside the receiver, whose choice gives up the room (the page has no other).
        gnomeExtensionButton_ = new QPushButton(QStringLiteral("Turn On GNOME Extension"), this);
        receiverBox_->setGeometry(DuRect(48, 47, 232, 13));
        gnomeExtensionButton_->setGeometry(DuRect(284, 46, 106, 15));
        gnomeExtensionButton_->setToolTip(WrappedToolTip(QStringLiteral(
            "Runs gnome-extensions enable zembrix@zembrix.org: GNOME Shell then tells Zembrix which window "
            "is in front, lists the open windows and grants the group hot keys. A newly installed extension "
            "loads at the next login on Wayland.")));
        gnomeExtensionButton_->show();
    }
    disconnect(gnomeExtensionButton_, &QAbstractButton::clicked, this, nullptr);
    connect(gnomeExtensionButton_, &QAbstractButton::clicked, this,
            [turnOn = std::move(turnOn)] { turnOn(); });
}

void SettingsPage::ShowLircdServing(bool serving) {
    lircdBox_->setChecked(serving);
    if (!serving) settings_.lircdSocket.clear();
}

bool SettingsPage::minimizeToTray() const { return minimizeToTrayBox_->isChecked(); }

}  // namespace zembrix::ui
