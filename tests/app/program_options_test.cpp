#include "program_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zembrix::app {
namespace {

struct Printed {
    std::optional<int> code;
    std::string err;
};

Printed Check(const OptionRules& rules, std::vector<std::string> args) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* err = ::open_memstream(&buffer, &size);
    std::FILE* out = std::fopen("/dev/null", "w");
    Printed printed;
    printed.code = HelpOrUnknownOption("zembrix", runtime::CommandLine(std::move(args)), rules, out, err);
    std::fclose(out);
    std::fclose(err);
    printed.err.assign(buffer, size);
    std::free(buffer);
    return printed;
}

// An option that takes a value never quietly means its default without one: "--dir" last, or followed
// by an empty word, ends the program with status 2 before it does anything.
TEST(ProgramOptionsTest, AnOptionWithoutItsValueIsRefused) {
    const OptionRules resave{{{"--dir", true}}, false, "usage: zembrix-cli resave [--dir DIR]\n"};
    struct Case {
        const OptionRules* rules;
        std::vector<std::string> args;
        const char* missing;  // nullptr: the arguments are fine
    };
    const Case cases[] = {
        {&resave, {"--dir"}, "--dir"},
        {&resave, {"--dir", ""}, "--dir"},
        {&resave, {"--dir", "/tmp", "--dir"}, "--dir"},
        {&resave, {"--dir", "/tmp"}, nullptr},
        {&HeadlessOptionRules(), {"--headless", "--dir"}, "--dir"},
        {&HeadlessOptionRules(), {"--device", "/dev/ttyS0", "--dir", ""}, "--dir"},
        {&HeadlessOptionRules(), {"--replay", "capture.txt", "--mqtt"}, "--mqtt"},
        {&HeadlessOptionRules(), {"--headless", "--dir", "x", "--replay", "capture.txt"}, nullptr},
        {&WindowOptionRules(), {"--screenshot"}, "--screenshot"},
        {&WindowOptionRules(), {"--print-messages", "--answer", "yes"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Printed printed = Check(*c.rules, c.args);
        if (c.missing == nullptr) {
            EXPECT_EQ(printed.code, std::nullopt) << printed.err;
            continue;
        }
        EXPECT_EQ(printed.code, 2);
        EXPECT_EQ(printed.err.rfind(std::string("zembrix: ") + c.missing + " needs a value\n", 0), 0u)
            << printed.err;
        EXPECT_NE(printed.err.find("usage:"), std::string::npos);
    }
}

}  // namespace
}  // namespace zembrix::app
