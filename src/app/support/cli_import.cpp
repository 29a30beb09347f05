#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "capture/key_conflicts.h"
#include "capture/key_import.h"
#include "cli_commands.h"
#include "cli_storage.h"
#include "model/atomic_file.h"
#include "model/key_carriers.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/remote_definition_file.h"
#include "model/settings.h"
#include "protocols/remote_file.h"

namespace zembrix::app {
namespace {

constexpr const char* kUsage = "usage: zembrix-cli import FILE... [--dir DIR]\n";

struct ReadRemote {
    std::string path;
    protocols::RemoteFileContents contents;
};

// Every file read and understood, or nothing after saying on `out` which could not be and why.
std::optional<std::vector<ReadRemote>> ReadRemotes(const std::vector<std::string>& paths, std::FILE* out) {
    std::vector<ReadRemote> remotes;
    bool failed = false;
    for (const std::string& path : paths) {
        std::string text;
        const model::ReadResult read = model::ReadFile(path, text);
        if (!read.read()) {
            std::fprintf(out, "%s: cannot be read: %s\n", path.c_str(),
                         read.status == model::ReadStatus::kMissing ? "no such file" : read.reason.c_str());
            failed = true;
            continue;
        }
        std::string error;
        const std::string stem = std::filesystem::path(path).stem().string();
        std::optional<protocols::RemoteFileContents> contents = protocols::ReadRemoteFile(text, stem, error);
        if (!contents) {
            std::fprintf(out, "%s: %s\n", path.c_str(), error.c_str());
            failed = true;
            continue;
        }
        remotes.push_back({path, std::move(*contents)});
    }
    if (failed) return std::nullopt;
    return remotes;
}

// One file's report, in line order: what was added, skipped, refused or not understood.
void PrintReport(const ReadRemote& remote, const std::vector<capture::ImportedKey>& keys, std::FILE* out) {
    std::vector<std::pair<int, std::string>> lines;
    for (const capture::ImportedKey& key : keys)
        lines.emplace_back(key.line, capture::DescribeImportedKey(key));
    for (const protocols::ImportProblem& problem : remote.contents.problems)
        lines.emplace_back(problem.line,
                           "line " + std::to_string(problem.line) + ": not understood: " + problem.text);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::fprintf(out, "%s (%s):\n", remote.path.c_str(), remote.contents.format);
    if (lines.empty()) std::fprintf(out, "    no buttons\n");
    for (const auto& line : lines) std::fprintf(out, "    %s\n", line.second.c_str());
}

}  // namespace

int ImportCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> files = args.Positionals({"--dir"});
    if (files.empty() || args.MissingValue("--dir")) {
        std::fputs(kUsage, err);
        return 2;
    }
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;
    model::KeyDatabase db;
    db.workingDirectory = dir;
    // The keys, their carriers and the Entries (which wait for keys of their names) are saved together.
    model::RecordingMessageSink loadSink;
    model::LoadKeyDatabase(dir, db, loadSink);
    for (const std::string& text : loadSink.texts()) std::fprintf(out, "%s\n", text.c_str());
    // Adding to files that could not be read would write the new keys over all of them.
    if (!db.unreadableFiles.empty()) {
        std::fprintf(out, "nothing was imported\n");
        return 1;
    }
    const std::optional<std::vector<ReadRemote>> remotes = ReadRemotes(files, out);
    if (!remotes) {
        std::fprintf(out, "nothing was imported\n");
        return 1;
    }

    model::ActiveValues active;
    model::Settings settings = model::DefaultSettings(active);
    std::string settingsText;
    if (model::ReadWholeFile(model::DataFilePath(dir, model::kSettingsFileName), settingsText))
        model::ParseSettings(settingsText, settings, active);
    const int firstNew = db.keyCount();
    for (const ReadRemote& remote : *remotes) {
        const int before = db.keyCount();
        const std::vector<capture::ImportedKey> keys =
            capture::AddImportedKeys(remote.contents.buttons, db, active.activeTolerance, db.carriers);
        PrintReport(remote, keys, out);
        if (db.keyCount() == before)
            std::fprintf(out, "%s\n",
                         capture::NoKeysImportedMessage(remote.path, keys, remote.contents.problems).c_str());
    }
    // The same warnings a learned key gets: the new keys that recognition will confuse.
    const std::shared_ptr<const model::KeyTemplates> templates = db.Templates();
    for (const capture::KeyConflict& conflict :
         capture::FindKeyConflicts(*templates, active.activeTolerance, active.activeEndOfCodeFraming)) {
        if (conflict.pressed >= firstNew || conflict.recognisedAs >= firstNew)
            std::fprintf(out, "warning: %s\n", capture::ConflictText(conflict, *templates).c_str());
    }
    // A run that added nothing did not do what it was asked.
    if (db.keyCount() == firstNew) {
        std::fflush(out);
        return 1;
    }
    model::RecordingMessageSink saveSink;
    const bool saved =
        model::SaveKeyDatabase(model::DataFilePath(dir, model::kKeyDatabaseFileName),
                               model::DataFilePath(dir, model::kRemoteDefinitionFileName), db, saveSink);
    for (const std::string& text : saveSink.texts()) std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
    return saved && saveSink.texts().empty() ? 0 : 1;
}

int RunImport(const runtime::CommandLine& args) { return ImportCommand(args, stdout, stderr); }

}  // namespace zembrix::app
