#include <cstdio>

#include "cli_commands.h"
#include "cli_storage.h"
#include "model/key_database.h"
#include "model/key_database_file.h"

namespace zembrix::app {

int ResaveCommand(const runtime::CommandLine& args, std::FILE*, std::FILE* err) {
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;
    model::KeyDatabase db;
    db.workingDirectory = dir;
    model::RecordingMessageSink loadSink;
    model::LoadKeyDatabase(dir, db, loadSink);
    for (const std::string& text : loadSink.texts()) std::fprintf(err, "%s\n", text.c_str());
    // Whatever the load had to say (a damaged file, Entries put aside, a save it finished) is for a
    // person to look at first: saving would make what the load did to the data final.
    if (!db.unreadableFiles.empty() || !loadSink.texts().empty()) {
        std::fprintf(err, "zembrix-cli: the load reported a problem; nothing was saved\n");
        return 1;
    }

    model::RecordingMessageSink saveSink;
    bool saved =
        model::SaveKeyDatabase(model::DataFilePath(dir, model::kKeyDatabaseFileName),
                               model::DataFilePath(dir, model::kRemoteDefinitionFileName), db, saveSink);
    for (const std::string& text : saveSink.texts()) std::fprintf(err, "%s\n", text.c_str());
    return saved ? 0 : 1;
}

int RunResave(const runtime::CommandLine& args) { return ResaveCommand(args, stdout, stderr); }

}  // namespace zembrix::app
