#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zembrix::runtime {

// Minimal reader of "--name value" and "--flag" arguments, in order, with positionals kept apart.
class CommandLine {
  public:
    CommandLine(int argc, char** argv);
    explicit CommandLine(std::vector<std::string> args);

    bool Has(const std::string& flag) const;
    std::optional<std::string> Value(const std::string& option) const;
    // The option is given but with no value: last, followed by another option, or empty.
    bool MissingValue(const std::string& option) const;
    // The first of `optionsWithValue`, in argument order, that is given without its value: last, or
    // followed by an empty word (every time it is given counts; the word after it is its value
    // whatever it reads).
    std::optional<std::string> FirstMissingValue(const std::vector<std::string>& optionsWithValue) const;
    // The arguments that are neither flags nor the values of `optionsWithValue`.
    std::vector<std::string> Positionals(const std::vector<std::string>& optionsWithValue) const;
    const std::vector<std::string>& args() const { return args_; }

  private:
    std::vector<std::string> args_;
};

}  // namespace zembrix::runtime
