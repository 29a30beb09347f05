#include "ui/network_receivers_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialog_units.h"
#include "ui/wrapped_tool_tip.h"

namespace zembrix::ui {
namespace {

constexpr model::NetworkReceiverKind kKinds[] = {
    model::NetworkReceiverKind::Tasmota, model::NetworkReceiverKind::OpenMqttGateway,
    model::NetworkReceiverKind::Infrared, model::NetworkReceiverKind::Zembrix};

QString Line(const model::NetworkReceiver& receiver) {
    return QString::fromStdString(receiver.name + " (" + model::NetworkReceiverKindName(receiver.kind) +
                                  ", " + receiver.topic + ")");
}

}  // namespace

NetworkReceiversBox::NetworkReceiversBox(std::string path, model::MessageSink& sink, QWidget* parent)
    : QGroupBox(QStringLiteral("Network Receivers"), parent), path_(std::move(path)), sink_(sink) {
    model::RecordingMessageSink quiet;
    loaded_ = model::LoadNetworkReceivers(path_, quiet);

    list_ = new QComboBox(this);
    list_->setGeometry(DuRect(8, 10, 290, 13));
    list_->setToolTip(WrappedToolTip(QStringLiteral(
        "IR receivers elsewhere whose codes arrive through the MQTT broker: their presses run the Entries "
        "like the receiver's here")));
    remove_ = new QPushButton(QStringLiteral("Remove"), this);
    remove_->setGeometry(DuRect(302, 10, 68, 13));

    name_ = new QLineEdit(this);
    name_->setGeometry(DuRect(8, 25, 70, 13));
    name_->setPlaceholderText(QStringLiteral("Name"));
    kind_ = new QComboBox(this);
    kind_->setGeometry(DuRect(82, 25, 74, 13));
    for (model::NetworkReceiverKind kind : kKinds)
        kind_->addItem(QString::fromLatin1(model::NetworkReceiverKindName(kind)), static_cast<int>(kind));
    kind_->setToolTip(WrappedToolTip(QStringLiteral(
        "tasmota: tele/DEVICE/RESULT; openmqttgateway: BASE/IRtoMQTT; infrared: Home Assistant's receiver "
        "JSON; zembrix: another Zembrix's zembrix/NODE/durations")));
    topic_ = new QLineEdit(this);
    topic_->setGeometry(DuRect(160, 25, 138, 13));
    topic_->setPlaceholderText(QStringLiteral("Topic"));
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setGeometry(DuRect(302, 25, 68, 13));

    connect(add_, &QPushButton::clicked, this, &NetworkReceiversBox::AddFromBoxes);
    connect(remove_, &QPushButton::clicked, this, &NetworkReceiversBox::RemoveChosen);
    ShowList();
}

void NetworkReceiversBox::AddFromBoxes() {
    const model::NetworkReceiver receiver{
        name_->text().trimmed().toStdString(),
        static_cast<model::NetworkReceiverKind>(kind_->currentData().toInt()),
        topic_->text().trimmed().toStdString()};
    std::string problem;
    if (!loaded_.receivers.Add(receiver, problem)) {
        sink_.Notify("The network receiver is not added: " + problem);
        return;
    }
    if (!Save()) {
        loaded_.receivers.Remove(receiver.name);
        return;
    }
    name_->clear();
    topic_->clear();
    ShowList();
    list_->setCurrentIndex(list_->count() - 1);
    emit changed(receivers());
}

void NetworkReceiversBox::RemoveChosen() {
    const int chosen = list_->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(receivers().size())) return;
    const model::LoadedNetworkReceivers before = loaded_;
    loaded_.receivers.Remove(receivers()[chosen].name);
    if (!Save()) {
        loaded_ = before;
        return;
    }
    ShowList();
    emit changed(receivers());
}

bool NetworkReceiversBox::Save() { return model::SaveNetworkReceivers(path_, loaded_, sink_); }

void NetworkReceiversBox::ShowList() {
    list_->clear();
    for (const model::NetworkReceiver& receiver : receivers()) list_->addItem(Line(receiver));
    if (receivers().empty()) list_->setPlaceholderText(QStringLiteral("No receiver on the network"));
    remove_->setEnabled(!receivers().empty());
}

}  // namespace zembrix::ui
