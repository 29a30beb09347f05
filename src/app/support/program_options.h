#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace zembrix::app {

// One option a program takes.
struct OptionSpec {
    const char* name;
    bool takesValue;
};

// What a program's command line asks for before anything runs.
struct OptionRules {
    std::vector<OptionSpec> known;
    bool positionals = false;  // arguments that are no option (files, names) are taken
    const char* usage = "";    // the whole usage text, ending in a line feed
};

// The first argument that is neither a known option, the value of one, nor (where allowed) a
// positional; nothing when every argument is known.
std::optional<std::string> FirstUnknownArgument(const runtime::CommandLine& args, const OptionRules& rules);

// "--help" (or "-h") prints the usage on `out` and returns 0; an option without its value, an unknown
// option or a stray argument prints what it is and the usage on `err` and returns 2, so that a typo
// never starts a job with defaults. Nothing when the program may go on.
std::optional<int> HelpOrUnknownOption(const char* program, const runtime::CommandLine& args,
                                       const OptionRules& rules, std::FILE* out, std::FILE* err);

// zembrix-headless, and zembrix --headless.
const OptionRules& HeadlessOptionRules();
// zembrix with its window.
const OptionRules& WindowOptionRules();

}  // namespace zembrix::app
