#include "runtime/command_line.h"

#include <algorithm>

namespace zembrix::runtime {

CommandLine::CommandLine(int argc, char** argv) : args_(argv + 1, argv + argc) {}

CommandLine::CommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

bool CommandLine::Has(const std::string& flag) const {
    return std::find(args_.begin(), args_.end(), flag) != args_.end();
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
    auto it = std::find(args_.begin(), args_.end(), option);
    if (it == args_.end() || it + 1 == args_.end()) return std::nullopt;
    return *(it + 1);
}

namespace {

// An option's value is missing when nothing follows, or an empty word, or another option.
bool IsNoValue(const std::string& next) { return next.empty() || next.rfind("--", 0) == 0; }

}  // namespace

bool CommandLine::MissingValue(const std::string& option) const {
    if (!Has(option)) return false;
    const std::optional<std::string> value = Value(option);
    return !value || IsNoValue(*value);
}

std::optional<std::string> CommandLine::FirstMissingValue(
    const std::vector<std::string>& optionsWithValue) const {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (std::find(optionsWithValue.begin(), optionsWithValue.end(), args_[i]) == optionsWithValue.end())
            continue;
        // The next word is the value whatever it reads ("--dir --help" names a folder); only none,
        // or an empty one, is missing.
        if (i + 1 == args_.size() || args_[i + 1].empty()) return args_[i];
        ++i;
    }
    return std::nullopt;
}

std::vector<std::string> CommandLine::Positionals(const std::vector<std::string>& optionsWithValue) const {
    std::vector<std::string> positionals;
    for (size_t i = 0; i < args_.size(); ++i) {
        const std::string& arg = args_[i];
        const bool takesValue =
            std::find(optionsWithValue.begin(), optionsWithValue.end(), arg) != optionsWithValue.end();
        // Short options (-o) count only where the command names them.
        if (arg.rfind("--", 0) == 0 || takesValue) {
            if (takesValue) ++i;
            continue;
        }
        positionals.push_back(arg);
    }
    return positionals;
}

}  // namespace zembrix::runtime
