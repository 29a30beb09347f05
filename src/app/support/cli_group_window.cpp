#include <cstdio>

#include "cli_commands.h"
#include "cli_storage.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage =
    "usage: zembrix-cli group-window --group NAME [--dir DIR] [--class CLASS] [--title TITLE] [--clear]\n";

void PrintMessages(const model::RecordingMessageSink& sink, std::FILE* err) {
    for (const std::string& text : sink.texts()) std::fprintf(err, "%s\n", text.c_str());
}

}  // namespace

int GroupWindowCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::optional<std::string> group = args.Value("--group");
    const std::string windowClass = args.Value("--class").value_or("");
    const std::string windowTitle = args.Value("--title").value_or("");
    const bool clear = args.Has("--clear");
    const bool gives = !windowClass.empty() || !windowTitle.empty();
    if (!group || group->empty() || clear == gives ||
        !args.Positionals({"--group", "--dir", "--class", "--title"}).empty()) {
        std::fputs(kUsage, err);
        if (!clear && !gives) std::fputs("zembrix-cli: give --class, --title or both, or --clear\n", err);
        return 2;
    }
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;

    if (!clear) {
        // A rule for a Group that does not exist would never apply: most likely a mistyped name.
        model::KeyDatabase db;
        db.workingDirectory = dir;
        model::RecordingMessageSink loadSink;
        model::LoadKeyDatabase(dir, db, loadSink);
        if (db.FindGroup(*group) < 0) {
            PrintMessages(loadSink, err);
            std::fprintf(err, "zembrix-cli: %s has no Group named \"%s\"\n",
                         model::DataFilePath(dir, model::kKeyDatabaseFileName).c_str(), group->c_str());
            return 1;
        }
    }

    const std::string path = model::DataFilePath(dir, model::kGroupWindowsFileName);
    model::RecordingMessageSink sink;
    model::LoadedGroupWindowRules loaded = model::LoadGroupWindowRules(path, sink);
    const model::GroupWindowRule rule{*group, windowClass, windowTitle};
    const bool changed = clear ? loaded.rules.Clear(*group) : loaded.rules.Set(rule);
    const bool saved = !changed || model::SaveGroupWindowRules(path, loaded, sink);
    PrintMessages(sink, err);
    if (!saved) return 1;
    if (clear)
        std::fprintf(out, "Group %s follows no window\n", group->c_str());
    else
        std::fprintf(out, "Group %s follows the window with %s\n", group->c_str(),
                     model::DescribeRuleWindow(rule).c_str());
    std::fflush(out);
    return 0;
}

int RunGroupWindow(const runtime::CommandLine& args) { return GroupWindowCommand(args, stdout, stderr); }

}  // namespace zembrix::app
