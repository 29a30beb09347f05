#pragma once

#include <cstdio>
#include <string>

#include "data_folder.h"
#include "model/key_database.h"

namespace zembrix::app {

// Reads the learned keys of `folder` (Remote.dat) into `db`; false, with the reasons on `err`,
// when the file exists but cannot be read.
bool LoadLearnedKeys(const std::string& folder, model::KeyDatabase& db, std::FILE* err);

// The storage sub-commands of zembrix-cli with their output streams, so that tests can run them.
// Each returns the exit code: 0 done, 1 refused or not written, 2 bad arguments.

// show [--dir DIR]: the key database and keys of DIR as one JSON object.
int ShowCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// resave [--dir DIR]: loads DIR's files and saves them back; messages on `err`.
int ResaveCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// settings [--dir DIR] [--save]: DIR's Zembrix.ini as read at start-up, as one JSON object.
int SettingsCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// learn --name NAME [--dir DIR] [--replace] DURATIONS_FILE...: learns one key (or, with --replace,
// learns an existing key again) from one to three presses into DIR's Remote.dat.
int LearnCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// group-window --group NAME [--dir DIR] [--class C] [--title T] [--clear]: sets or clears the window
// that puts a Group in force, in DIR's GroupWindows.txt.
int GroupWindowCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// import FILE... [--dir DIR]: adds the buttons of remote files to DIR's keys; a report per file.
int ImportCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);
// export --format flipper|lircd [--dir DIR] -o FILE: writes DIR's keys as a remote file.
int ExportCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err);

}  // namespace zembrix::app
