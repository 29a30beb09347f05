#include <cstdio>
#include <string>

#include "cli_commands.h"
#include "cli_storage.h"
#include "model/atomic_file.h"
#include "model/key_carriers.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "protocols/flipper_ir_file.h"
#include "protocols/lircd_conf_file.h"

namespace zembrix::app {

bool LoadLearnedKeys(const std::string& folder, model::KeyDatabase& db, std::FILE* err) {
    model::RecordingMessageSink loadSink;
    if (model::LoadRemoteDefinitions(model::DataFilePath(folder, model::kRemoteDefinitionFileName), db,
                                     loadSink) != model::ReadStatus::kFailed)
        return true;
    for (const std::string& text : loadSink.texts()) std::fprintf(err, "%s\n", text.c_str());
    return false;
}

namespace {

constexpr const char* kUsage = "usage: zembrix-cli export --format flipper|lircd [--dir DIR] -o FILE\n";

}  // namespace

int ExportCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::optional<std::string> format = args.Value("--format");
    const std::optional<std::string> output = args.Value("-o");
    if (!format || (*format != "flipper" && *format != "lircd") || !output || args.MissingValue("-o") ||
        args.MissingValue("--dir")) {
        std::fputs(kUsage, err);
        return 2;
    }
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    model::KeyDatabase db;
    if (!LoadLearnedKeys(*folder, db, err)) return 1;
    const model::KeyCarriers carriers = model::ReadKeyCarriers(*folder);

    std::vector<protocols::ExportedKey> keys;
    for (int k = 0; k < db.keyCount(); ++k) {
        model::RemoteKey key = db.GetKey(k);
        // A key without samples has nothing to send: other programs would read an empty code.
        if (key.samples.empty()) {
            std::fprintf(err, "zembrix-cli: %s has no samples and is left out\n", key.name.c_str());
            continue;
        }
        const auto carrier = carriers.find(key.name);
        keys.push_back({key.name, key.samples, carrier == carriers.end() ? 0 : carrier->second});
    }
    protocols::LircdExport lircd;
    if (*format == "lircd") lircd = protocols::FormatLircdConf("zembrix", keys);
    const std::string text = *format == "flipper" ? protocols::FormatFlipperIrFile(keys) : lircd.text;
    if (!model::WriteFileAtomically(*output, text)) {
        std::fprintf(err, "Unable to write %s\n", output->c_str());
        return 1;
    }
    for (const auto& [name, written] : lircd.renamed)
        std::fprintf(out,
                     "%s written as %s: lircd.conf names hold no blanks or control characters and start "
                     "with no '#'\n",
                     name.c_str(), written.c_str());
    std::fprintf(out, "%zu keys written to %s\n", keys.size(), output->c_str());
    return 0;
}

int RunExport(const runtime::CommandLine& args) { return ExportCommand(args, stdout, stderr); }

}  // namespace zembrix::app
