#include "model/network_receivers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace zembrix::model {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zembrix::testing::TempFolder;

TEST(NetworkReceiversTest, ReceiversComeBackFromTheirFileAndLinesNotUnderstoodAreKept) {
    NetworkReceivers receivers;
    std::string problem;
    const std::vector<NetworkReceiver> table = {
        {"Bedroom", NetworkReceiverKind::Tasmota, "tele/bedroom-ir/RESULT"},
        {"Hall\tway", NetworkReceiverKind::OpenMqttGateway, "home/OpenMQTTGateway/IRtoMQTT"},
        {"Living room", NetworkReceiverKind::Zembrix, "zembrix/htpc/durations"},
        {"Küche", NetworkReceiverKind::Infrared, "esphome/kitchen/ir"},
    };
    for (const NetworkReceiver& r : table) EXPECT_TRUE(receivers.Add(r, problem)) << problem;
    // Refused: a name taken, a wildcard (it would take other devices' messages), no topic.
    EXPECT_FALSE(receivers.Add({"Bedroom", NetworkReceiverKind::Tasmota, "tele/other/RESULT"}, problem));
    EXPECT_EQ(problem, "a second receiver named Bedroom");
    EXPECT_FALSE(receivers.Add({"All", NetworkReceiverKind::Tasmota, "tele/+/RESULT"}, problem));
    EXPECT_EQ(problem, "a + or # in the topic");
    EXPECT_FALSE(receivers.Add({"None", NetworkReceiverKind::Tasmota, ""}, problem));

    const std::string text = receivers.Text();
    EXPECT_THAT(text, HasSubstr("\r\nBedroom\ttasmota\ttele/bedroom-ir/RESULT\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nHall\\tway\topenmqttgateway\t"));
    // A comment, a kind of a later version, a damaged line: kept as they are, told.
    const std::string edited = text + "# mine\r\nAttic\tbroadlink\tattic/ir\r\nbroken line\r\n";
    std::vector<std::string> problems;
    const NetworkReceivers read = NetworkReceivers::Parse(edited, problems);
    EXPECT_EQ(read.receivers(), table);
    EXPECT_EQ(read.keptLines(),
              (std::vector<std::string>{"# mine", "Attic\tbroadlink\tattic/ir", "broken line"}));
    EXPECT_EQ(problems,
              (std::vector<std::string>{
                  "line 8 (the kind \"broadlink\" is none of tasmota, openmqttgateway, infrared, zembrix)",
                  "line 9 (1 fields instead of 3)"}));
    // Removing one keeps the rest and the kept lines.
    NetworkReceivers changed = read;
    EXPECT_TRUE(changed.Remove("Bedroom"));
    EXPECT_FALSE(changed.Remove("Bedroom"));
    std::vector<std::string> none;
    const NetworkReceivers again = NetworkReceivers::Parse(changed.Text(), none);
    EXPECT_EQ(again.receivers().size(), 3u);
    EXPECT_EQ(again.keptLines(), read.keptLines());
}

TEST(NetworkReceiversTest, FilesAreReadAndWrittenWholeAndAnUnreadableOneIsNeverReplaced) {
    TempFolder folder;
    RecordingMessageSink sink;
    const std::string path = folder.File(kNetworkReceiversFileName);
    LoadedNetworkReceivers loaded = LoadNetworkReceivers(path, sink);  // missing: none
    EXPECT_TRUE(loaded.receivers.receivers().empty());
    EXPECT_TRUE(loaded.writable);
    std::string problem;
    ASSERT_TRUE(
        loaded.receivers.Add({"Bedroom", NetworkReceiverKind::Tasmota, "tele/bedroom/RESULT"}, problem));
    ASSERT_TRUE(SaveNetworkReceivers(path, loaded, sink));
    EXPECT_EQ(LoadNetworkReceivers(path, sink).receivers.receivers(), loaded.receivers.receivers());
    EXPECT_THAT(sink.texts(), IsEmpty());

    folder.Write(kNetworkReceiversFileName, "Bedroom\ttasmota\ttele/bedroom/RESULT\r\nx\r\n");
    loaded = LoadNetworkReceivers(path, sink);
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_THAT(sink.texts()[0], HasSubstr("line 2 (1 fields instead of 3) is not understood; it is kept"));

    // A folder where the file should be cannot be read: nothing is written over it.
    sink.Clear();
    const std::string dir = folder.File("dir.txt");
    std::filesystem::create_directory(dir);
    LoadedNetworkReceivers unreadable = LoadNetworkReceivers(dir, sink);
    EXPECT_FALSE(unreadable.writable);
    EXPECT_FALSE(SaveNetworkReceivers(dir, unreadable, sink));
    EXPECT_EQ(sink.texts().size(), 2u);
}

}  // namespace
}  // namespace zembrix::model
