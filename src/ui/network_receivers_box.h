#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

#include "model/message_sink.h"
#include "model/network_receivers.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zembrix::ui {

// The Settings page's "Network Receivers": the IR receivers elsewhere whose codes arrive through the
// MQTT broker (NetworkReceivers.txt), listed, added and removed. Each change is saved at once and
// told through `changed`, for whoever runs the bridge to listen to the new list.
class NetworkReceiversBox : public QGroupBox {
    Q_OBJECT
  public:
    // `path`: the data folder's NetworkReceivers.txt, read here (what it holds that is not
    // understood is told when the program reads it for the bridge, not again here).
    NetworkReceiversBox(std::string path, model::MessageSink& sink, QWidget* parent = nullptr);

    const std::vector<model::NetworkReceiver>& receivers() const { return loaded_.receivers.receivers(); }

    QComboBox* listBox() const { return list_; }
    QLineEdit* nameBox() const { return name_; }
    QComboBox* kindBox() const { return kind_; }
    QLineEdit* topicBox() const { return topic_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }

    // Adds the receiver of the three boxes; a receiver that cannot be used is told, not added.
    void AddFromBoxes();
    // Removes the receiver chosen in the list.
    void RemoveChosen();

  signals:
    void changed(const std::vector<model::NetworkReceiver>& receivers);

  private:
    void ShowList();
    bool Save();

    std::string path_;
    model::MessageSink& sink_;
    model::LoadedNetworkReceivers loaded_;
    QComboBox* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* topic_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
};

}  // namespace zembrix::ui
