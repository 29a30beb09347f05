#include "cli_send.h"

#include <chrono>
#include <thread>

#include "cli_commands.h"
#include "cli_storage.h"
#include "model/atomic_file.h"
#include "model/key_carriers.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "platform/lirc_transmitter.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage = "usage: zembrix-cli send KEY [--dir DIR] [--device /dev/lircN] [--repeat N]\n";

}  // namespace

int SendCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err,
                const TransmitterOpener& open) {
    const std::vector<std::string> keys = args.Positionals({"--dir", "--device", "--repeat"});
    int repeat = 1;
    if (args.Has("--repeat")) {
        const std::string text = args.Value("--repeat").value_or("");
        repeat = text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos
                     ? 0
                     : std::stoi(text);
    }
    if (keys.size() != 1 || repeat < 1 || repeat > kMaxRepeat || args.MissingValue("--dir") ||
        args.MissingValue("--device")) {
        std::fputs(kUsage, err);
        return 2;
    }
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    model::KeyDatabase db;
    if (!LoadLearnedKeys(*folder, db, err)) return 1;
    int found = -1;
    for (int k = 0; k < db.keyCount() && found < 0; ++k)
        if (db.keyNames()[k] == keys[0]) found = k;
    if (found < 0) {
        std::fprintf(err, "zembrix-cli: there is no key %s\n", keys[0].c_str());
        return 1;
    }
    const model::RemoteKey key = db.GetKey(found);
    if (key.samples.empty()) {
        std::fprintf(err, "zembrix-cli: key %s has no samples to send\n", key.name.c_str());
        return 1;
    }
    std::vector<uint32_t> durations = key.samples;
    // A transmitter sends mark-space pairs and a last mark; a learned code ends with its last mark.
    if (durations.size() % 2 == 0) durations.pop_back();
    const uint32_t carrier = model::CarrierOfKey(model::ReadKeyCarriers(*folder), key.name);

    const std::string device = args.Value("--device").value_or(kDefaultTransmitter);
    std::string error;
    std::unique_ptr<platform::IrTransmitter> transmitter = open(device, error);
    if (!transmitter) {
        std::fprintf(err, "zembrix-cli: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < repeat; ++i) {
        if (i != 0) std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatPauseMs));
        if (!transmitter->Send(durations, carrier, error)) {
            std::fprintf(err, "zembrix-cli: %s: %s\n", device.c_str(), error.c_str());
            return 1;
        }
    }
    std::fprintf(out, "sent %s %d time%s at %u Hz\n", key.name.c_str(), repeat, repeat == 1 ? "" : "s",
                 carrier);
    return 0;
}

int RunSend(const runtime::CommandLine& args) {
    return SendCommand(args, stdout, stderr, [](const std::string& path, std::string& error) {
        return std::unique_ptr<platform::IrTransmitter>(platform::LircTransmitter::Open(path, error));
    });
}

}  // namespace zembrix::app
