#include "ui/network_receivers_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../model/temp_folder.h"
#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

using model::NetworkReceiver;
using model::NetworkReceiverKind;

TEST(NetworkReceiversBoxTest, AddsAndRemovesReceiversSavingEachChangeAtOnce) {
    testing::TestApp();
    zembrix::testing::TempFolder folder;
    folder.Write(model::kNetworkReceiversFileName, "Bedroom\ttasmota\ttele/bedroom-ir/RESULT\r\n# mine\r\n");
    model::RecordingMessageSink sink;
    NetworkReceiversBox box(folder.File(model::kNetworkReceiversFileName), sink);
    std::vector<std::vector<NetworkReceiver>> told;
    QObject::connect(&box, &NetworkReceiversBox::changed,
                     [&](const std::vector<NetworkReceiver>& receivers) { told.push_back(receivers); });
    ASSERT_EQ(box.listBox()->count(), 1);
    EXPECT_EQ(box.listBox()->itemText(0).toStdString(), "Bedroom (tasmota, tele/bedroom-ir/RESULT)");

    // A wildcard topic is refused with its reason, nothing saved.
    QTest::keyClicks(box.nameBox(), "Hall");
    box.kindBox()->setCurrentIndex(box.kindBox()->findText("openmqttgateway"));
    QTest::keyClicks(box.topicBox(), "home/+/IRtoMQTT");
    QTest::mouseClick(box.addButton(), Qt::LeftButton);
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>{"The network receiver is not added: a + or # in the topic"});
    EXPECT_TRUE(told.empty());

    box.topicBox()->setText("home/OpenMQTTGateway/IRtoMQTT");
    QTest::mouseClick(box.addButton(), Qt::LeftButton);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(),
              (std::vector<NetworkReceiver>{
                  {"Bedroom", NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"},
                  {"Hall", NetworkReceiverKind::OpenMqttGateway, "home/OpenMQTTGateway/IRtoMQTT"}}));
    EXPECT_NE(folder.Read(model::kNetworkReceiversFileName)
                  .find("Hall\topenmqttgateway\thome/OpenMQTTGateway/IRtoMQTT\r\n"),
              std::string::npos);
    EXPECT_TRUE(box.nameBox()->text().isEmpty());

    box.listBox()->setCurrentIndex(0);
    QTest::mouseClick(box.removeButton(), Qt::LeftButton);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().size(), 1u);
    const std::string text = folder.Read(model::kNetworkReceiversFileName);
    EXPECT_EQ(text.find("Bedroom"), std::string::npos);
    EXPECT_NE(text.find("# mine"), std::string::npos);  // the user's comment stays
}

}  // namespace
}  // namespace zembrix::ui
