// The messages of receivers on the network, as each project documents them.
#include "actions/network_receiver_payload.h"

#include <gtest/gtest.h>

#include <cmath>

#include "protocols/ir_protocol.h"

namespace zembrix::actions {
namespace {

using model::NetworkReceiverKind;
using Content = NetworkPayload::Content;

// Tasmota's "IR Raw compact encoding" page: a Pioneer code (Data 0xA55A50AFA55A50AF), two frames,
// RawDataInfo [135,135,0]; the page prints the compact text bare inside the brackets.
constexpr const char* kTasmotaPioneerCompact =
    R"({"IrReceived":{"Protocol":"PIONEER","Bits":64,"Data":"0xA55A50AFA55A50AF","DataLSB":"0xA55A0AF5A55A0AF5","Repeat":0,"RawData":[+8570-4240+550-1580C-510+565-1565F-505Fh+570gFhIdChIgFeFgFgIhFgIhF-525C-1560IhIkI-520ChFhFhFgFhIkIhIgIgIkIkI-25270A-4225IkIhIgIhIhIkFhIkFjCgIhIkIkI-500IkIhIhIkFhIgIl+545hIhIoIgIhIkFhFgIkIgFgI],"RawDataInfo":[135,135,0]}})";

// OpenMQTTGateway's IR page: a Samsung code with its raw timings (protocol_name quoted, as the
// gateway sends it).
constexpr const char* kOpenMqttGatewaySamsung =
    R"({"value":875849879,"protocol":7,"protocol_name":"SAMSUNG","bits":32,"raw":"4534,4432,612,518,614,516,616,1618,618,1616,618,512,618,1618,608,524,612,518,616,514,618,512,616,1618,616,1618,618,514,616,1618,616,514,616,514,618,512,616,1618,618,1618,618,514,610,1622,616,514,618,514,614,516,616,1618,618,512,618,512,618,1616,550,580,618,1616,612,1624,618,1616,618"})";

protocols::IrCode DecodedCode(const std::vector<uint32_t>& durations) {
    const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(durations);
    return decoded ? decoded->code : protocols::IrCode{"none", 0, 0};
}

TEST(NetworkPayloadTest, DocumentedMessagesAreRead) {
    struct Case {
        NetworkReceiverKind kind;
        const char* message;
        Content content;
        ReceivedCode code;  // for Code and RepeatFrame
        bool repeat;
        const char* hash;
    };
    const Case cases[] = {
        // Tasmota: a decoded NEC code, its repeat frame, an undecodable frame, other results.
        {NetworkReceiverKind::Tasmota,
         R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x02FD807F","DataLSB":"0x40BF01FE","Repeat":0}})",
         Content::Code,
         {"NEC", 32, 0x02FD807F},
         false,
         ""},
        {NetworkReceiverKind::Tasmota,
         R"({"IrReceived":{"Protocol":"NEC","Bits":0,"Data":"0xFFFFFFFFFFFFFFFF","DataLSB":"0xFFFFFFFFFFFFFFFF","Repeat":1}})",
         Content::RepeatFrame,
         {"NEC", 0, UINT64_MAX},
         true,
         ""},
        {NetworkReceiverKind::Tasmota,
         R"({"IrReceived":{"Protocol":"SONY","Bits":12,"Data":2704,"Repeat":0}})",
         Content::Code,
         {"SONY", 12, 0xA90},
         false,
         ""},
        {NetworkReceiverKind::Tasmota,
         R"({"IrReceived":{"Protocol":"UNKNOWN","Bits":136,"Hash":"0xC7B1E4D2"}})",
         Content::Hash,
         {},
         false,
         "0xC7B1E4D2"},
        {NetworkReceiverKind::Tasmota, R"({"POWER":"ON"})", Content::Nothing, {}, false, ""},
        // OpenMQTTGateway: a long value as hex, a protocol by number only.
        {NetworkReceiverKind::OpenMqttGateway,
         R"({"value":9938405643,"protocol":55,"bits":35,"hex":"0x25060090B","protocol_name":"TECO"})",
         Content::Code,
         {"TECO", 35, 0x25060090B},
         false,
         ""},
        {NetworkReceiverKind::OpenMqttGateway,
         R"({"value":16753245,"protocol":3,"bits":32})",
         Content::Code,
         {"NEC", 32, 16753245},
         false,
         ""},
        {NetworkReceiverKind::OpenMqttGateway,
         R"({"value":18446744073709551615,"protocol":3,"bits":0})",
         Content::RepeatFrame,
         {"NEC", 0, UINT64_MAX},
         false,
         ""},
        {NetworkReceiverKind::OpenMqttGateway,
         R"({"value":3141592653,"protocol":-1,"protocol_name":"UNKNOWN","bits":32})",
         Content::Hash,
         {},
         false,
         "0xBB40E64D"},
    };
    for (const Case& c : cases) {
        const PayloadReading reading = ReadNetworkPayload(c.kind, c.message);
        ASSERT_EQ(reading.refusal, "") << c.message;
        EXPECT_EQ(reading.payload.content, c.content) << c.message;
        if (c.content == Content::Code || c.content == Content::RepeatFrame) {
            EXPECT_EQ(reading.payload.code, c.code) << c.message;
            EXPECT_EQ(reading.payload.repeat, c.repeat) << c.message;
        }
        EXPECT_EQ(reading.payload.hash, c.hash) << c.message;
    }
}

TEST(NetworkPayloadTest, RawTimingsAgreeWithTheCodeTheDeviceDecoded) {
    // Tasmota's compact form, bare as the documentation prints it: 135 timings, two Pioneer frames,
    // and what this program decodes from them is the code of the message's own Data.
    PayloadReading pioneer = ReadNetworkPayload(NetworkReceiverKind::Tasmota, kTasmotaPioneerCompact);
    ASSERT_EQ(pioneer.refusal, "");
    ASSERT_EQ(pioneer.payload.content, Content::Timings);
    EXPECT_EQ(pioneer.payload.durations.size(), 135u);
    EXPECT_EQ(pioneer.payload.durations[67], 25270u);
    EXPECT_EQ(pioneer.payload.durations[68], 8570u);  // "A": the first value again, as a mark
    EXPECT_EQ(DecodedCode(pioneer.payload.durations), (protocols::IrCode{"Pioneer", 0xA5, 0x0A}));

    // OpenMQTTGateway's Samsung code: its raw timings decode to what its value says.
    PayloadReading samsung =
        ReadNetworkPayload(NetworkReceiverKind::OpenMqttGateway, kOpenMqttGatewaySamsung);
    ASSERT_EQ(samsung.refusal, "");
    ASSERT_EQ(samsung.payload.content, Content::Timings);
    EXPECT_EQ(samsung.payload.durations.size(), 67u);
    const std::optional<ReceivedIrCode> fromValue = IrCodeOf({"SAMSUNG", 32, 875849879});
    ASSERT_TRUE(fromValue);
    EXPECT_EQ(fromValue->code, (protocols::IrCode{"Samsung32", 0x2C, 0x16}));
    EXPECT_EQ(DecodedCode(samsung.payload.durations), fromValue->code);

    // The compact example of the issue tracker's NEC capture, value by value.
    EXPECT_EQ(ReadCompactRawData("+9185-4490+650-500+655dE-1630C-505+630-525Ed"),
              (std::vector<int64_t>{9185, -4490, 650, -500, 655, -500, 655, -1630, 650, -505, 630, -525, 655,
                                    -500}));
    // The quoted form is the same.
    const std::string quoted =
        R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x02FD807F","RawData":"+9185-4490+650-500+655dE"}})";
    EXPECT_EQ(ReadNetworkPayload(NetworkReceiverKind::Tasmota, quoted).payload.durations,
              (std::vector<uint32_t>{9185, 4490, 650, 500, 655, 500, 655}));
    // The list form.
    EXPECT_EQ(ReadNetworkPayload(
                  NetworkReceiverKind::Tasmota,
                  R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x0","RawData":[9000,4500,560]}})")
                  .payload.durations,
              (std::vector<uint32_t>{9000, 4500, 560}));

    // Home Assistant's receiver state: signed timings; a leading space is the pause before it,
    // neighbours of one sign are one duration.
    PayloadReading infrared =
        ReadNetworkPayload(NetworkReceiverKind::Infrared,
                           R"({"timings":[-20000,9000,-4500,562,-560,-1130,562],"modulation":38000})");
    ASSERT_EQ(infrared.refusal, "");
    EXPECT_EQ(infrared.payload.durations, (std::vector<uint32_t>{9000, 4500, 562, 1690, 562}));

    // Another Zembrix node: the durations as its receiver measured them, the pause first.
    EXPECT_EQ(
        ReadNetworkPayload(NetworkReceiverKind::Zembrix, ZembrixDurationsMessage({40000, 9000, 2250, 560}))
            .payload.durations,
        (std::vector<uint32_t>{40000, 9000, 2250, 560}));
    EXPECT_EQ(InfraredTimingsMessage({40000, 9000, 2250, 560}, false),
              R"({"modulation":38000,"timings":[9000,-2250,560]})");
}

TEST(NetworkPayloadTest, CodesAreThisProgramsCodesWithTheToggleApart) {
    struct Case {
        ReceivedCode received;
        std::optional<protocols::IrCode> code;
        std::optional<bool> toggle;
    };
    const Case cases[] = {
        // The bits as sent, first bit highest; NEC's inverted bytes tell NEC from NECext.
        {{"NEC", 32, 0x02FD807F}, protocols::IrCode{"NEC", 0x40, 0x01}, std::nullopt},
        {{"NEC", 32, 0x20DF10EF}, protocols::IrCode{"NEC", 0x04, 0x08}, std::nullopt},
        {{"NEC", 32, 0x00FF7887}, protocols::IrCode{"NEC", 0x00, 0x1E}, std::nullopt},
        {{"NEC", 32, 0x40BE629D}, protocols::IrCode{"NECext", 0x7D02, 0xB946}, std::nullopt},
        {{"SAMSUNG", 32, 0xE0E040BF}, protocols::IrCode{"Samsung32", 0x07, 0x02}, std::nullopt},
        {{"SONY", 12, 0xA90}, protocols::IrCode{"SIRC", 0x01, 0x15}, std::nullopt},
        {{"SONY", 15, 0x240C}, protocols::IrCode{"SIRC15", 0x30, 0x12}, std::nullopt},
        {{"JVC", 16, 0xC5E8}, protocols::IrCode{"JVC", 0xA3, 0x17}, std::nullopt},
        // RC5: toggle, 5 address bits, 6 command bits; RC5X's seventh command bit on top.
        {{"RC5", 12, 0x00C}, protocols::IrCode{"RC5", 0x00, 0x0C}, false},
        {{"RC5", 12, 0x80C}, protocols::IrCode{"RC5", 0x00, 0x0C}, true},
        {{"RC5X", 13, 0x1145}, protocols::IrCode{"RC5X", 0x05, 0x45}, false},
        // RC6: the toggle above address and command; the MCE remotes' in the customer half.
        {{"RC6", 20, 0x1040C}, protocols::IrCode{"RC6", 0x04, 0x0C}, true},
        {{"RC6", 20, 0x0040C}, protocols::IrCode{"RC6", 0x04, 0x0C}, false},
        {{"RC6", 36, 0xC800F040C}, protocols::IrCode{"RC6MCE", 0x800F, 0x040C}, false},
        {{"RC6", 36, 0xC800F840C}, protocols::IrCode{"RC6MCE", 0x800F, 0x040C}, true},
        // Not matched by code.
        {{"SAMSUNG", 32, 0xE0E140BF}, std::nullopt, std::nullopt},
        {{"TECO", 35, 0x25060090B}, std::nullopt, std::nullopt},
        {{"NEC", 24, 0x123456}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ReceivedIrCode> got = IrCodeOf(c.received);
        ASSERT_EQ(got.has_value(), c.code.has_value()) << c.received.protocol << " " << c.received.data;
        if (!got) continue;
        EXPECT_EQ(got->code, *c.code) << c.received.protocol << " " << c.received.data;
        EXPECT_EQ(got->toggle, c.toggle) << c.received.protocol << " " << c.received.data;
        // And what this program's own decoder reads from the code sent is the same.
        const std::optional<protocols::Durations> sent = protocols::Encode(*c.code);
        ASSERT_TRUE(sent) << protocols::FormatCode(*c.code);
        EXPECT_EQ(DecodedCode(*sent), *c.code);
    }
}

TEST(NetworkPayloadTest, BadMessagesAreRefusedWithAReason) {
    std::string megabyte = R"({"timings":[)";
    while (megabyte.size() < 1024 * 1024) megabyte += "9000,-4500,";
    megabyte += "560]}";
    std::string manyTimings = R"({"timings":[)";
    for (int i = 0; i < 100000; ++i) manyTimings += i % 2 ? "-560," : "560,";
    manyTimings += "560]}";
    std::string manyDurations = R"({"durations":[1)";
    for (int i = 0; i < 5000; ++i) manyDurations += ",1";
    manyDurations += "]}";
    std::string manyCompact = R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x0","RawData":"+560-560)";
    for (int i = 0; i < 5000; ++i) manyCompact += "Ab";
    manyCompact += R"("}})";

    struct Case {
        NetworkReceiverKind kind;
        std::string message;
        const char* refusal;  // a part of the reason
    };
    const Case cases[] = {
        {NetworkReceiverKind::Infrared, megabyte, "bytes"},
        {NetworkReceiverKind::Infrared, manyTimings, "bytes"},
        {NetworkReceiverKind::Zembrix, manyDurations, "timings (at most"},
        {NetworkReceiverKind::Tasmota, manyCompact, "raw timings not understood"},
        {NetworkReceiverKind::Infrared, "{\"timings\":[9000,-4500],\"name\":\"\xFF\xFE\"}", "not JSON"},
        {NetworkReceiverKind::Infrared, "\xC3\x28", "not JSON"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,NaN,560]})", "not JSON"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,"NaN",560]})", "not a whole number"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,1e400,560]})", "not JSON"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,1e300,560]})", "not a whole number"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,-4500.5,560]})", "not a whole number"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000,0,560]})", "not a whole number"},
        {NetworkReceiverKind::Infrared, R"({"timings":"9000,-4500"})", "not a list"},
        {NetworkReceiverKind::Infrared, R"({"timings":[-4500]})", "no mark"},
        {NetworkReceiverKind::Infrared, R"({"timings":[9000],"modulation":"38k"})", "modulation"},
        {NetworkReceiverKind::Infrared, R"([9000,-4500])", "not a JSON object"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":"NEC"})", "not an object"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":{"Protocol":3,"Bits":32,"Data":"0x1"}})", "Protocol"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":{"Protocol":"NEC","Bits":"32","Data":"0x1"}})",
         "Bits"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0xZZ"}})",
         "Data"},
        {NetworkReceiverKind::Tasmota,
         R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x1","Repeat":"x"}})", "Repeat"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":{"Protocol":"NEC","RawData":"+9000-4500Z"}})",
         "raw timings"},
        {NetworkReceiverKind::Tasmota, R"({"IrReceived":{"Protocol":"NEC","RawData":{"a":1}}})", "neither"},
        {NetworkReceiverKind::OpenMqttGateway, R"({"value":"lots","protocol_name":"NEC","bits":32})",
         "value"},
        {NetworkReceiverKind::OpenMqttGateway, R"({"value":1,"bits":32})", "no protocol"},
        {NetworkReceiverKind::OpenMqttGateway, R"({"raw":"4534,,x"})", "raw timings"},
        {NetworkReceiverKind::Zembrix, R"({"durations":[9000,-4500]})", "not positive"},
        {NetworkReceiverKind::Zembrix, R"({"durations":[]})", "no durations"},
    };
    for (const Case& c : cases) {
        const PayloadReading reading = ReadNetworkPayload(c.kind, c.message);
        EXPECT_NE(reading.refusal.find(c.refusal), std::string::npos)
            << c.message.substr(0, 80) << " -> \"" << reading.refusal << "\"";
        EXPECT_EQ(reading.payload.content, Content::Nothing);
    }
}

}  // namespace
}  // namespace zembrix::actions
