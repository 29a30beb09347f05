#include "runtime/lircd_choice.h"

#include <gtest/gtest.h>

namespace zembrix::runtime {
namespace {

TEST(LircdChoiceTest, TheCommandLineAndTheSettingsChooseWhereLircProgramsAreServed) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string settingSocket;
        bool served;
        std::string socket;
        std::string tcpHost;  // empty: no TCP
        std::string error;
    };
    const Case cases[] = {
        {"nothing asked", {}, "", false, "", "", ""},
        {"the setting", {}, "/run/user/7/lirc/lircd", true, "/run/user/7/lirc/lircd", "", ""},
        {"the option over the setting", {"--lircd-socket", "/tmp/x"}, "/run/a", true, "/tmp/x", "", ""},
        {"TCP alone: the usual socket too",
         {"--lircd-listen", "8765"},
         "",
         true,
         "/run/user/7/lirc/lircd",
         "127.0.0.1",
         ""},
        {"TCP on an address", {"--lircd-listen", "0.0.0.0:8765"}, "/s", true, "/s", "0.0.0.0", ""},
        {"no path", {"--lircd-socket"}, "", false, "", "", "--lircd-socket needs a path"},
        {"a bad port",
         {"--lircd-listen", "80a"},
         "",
         false,
         "",
         "",
         "--lircd-listen takes [ADDRESS:]PORT, not 80a"},
    };
    for (const Case& c : cases) {
        model::Settings settings;
        settings.lircdSocket = c.settingSocket;
        const LircdChoice choice = ChooseLircd(CommandLine(c.args), settings, "/run/user/7");
        EXPECT_EQ(choice.error, c.error) << c.name;
        ASSERT_EQ(choice.options.has_value(), c.served) << c.name;
        if (!choice.options) continue;
        EXPECT_EQ(choice.options->socketPath, c.socket) << c.name;
        EXPECT_EQ(choice.options->tcp ? choice.options->tcp->host : "", c.tcpHost) << c.name;
        EXPECT_EQ(choice.options->remoteName, "zembrix") << c.name;
    }
}

TEST(LircdChoiceTest, RemoteNameAndReleaseEventsComeFromTheSettings) {
    model::Settings settings;
    settings.lircdSocket = "/s";
    settings.lircdRemoteName = "den";
    settings.lircdReleaseEvents = true;
    const LircdChoice choice = ChooseLircd(CommandLine(std::vector<std::string>{}), settings, nullptr);
    ASSERT_TRUE(choice.options);
    EXPECT_EQ(choice.options->remoteName, "den");
    EXPECT_TRUE(choice.options->releaseEvents);
}

}  // namespace
}  // namespace zembrix::runtime
