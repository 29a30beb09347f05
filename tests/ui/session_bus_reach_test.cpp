// Telling a session without any D-Bus from one where libdbus would find or start a bus.
#include "ui/session_bus_reach.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

namespace fs = std::filesystem;

class SessionBusReachTest : public ::testing::Test {
  protected:
    SessionBusReachTest() {
        root = fs::temp_directory_path() / ("zembrix_bus_reach_" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* folder : {"runtime", "bin", "path1", "path2"}) fs::create_directories(root / folder);
    }
    ~SessionBusReachTest() override {
        if (socket_ >= 0) ::close(socket_);
        fs::remove_all(root);
    }

    // A listening socket at RUNTIME/bus, as the user's bus daemon leaves it.
    void MakeUserBus() {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        const std::string path = (root / "runtime" / "bus").string();
        path.copy(name.sun_path, sizeof name.sun_path - 1);
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    }

    void MakeProgram(const fs::path& file, bool executable) {
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file,
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }

    bool Unreachable(const char* address) {
        const std::string runtime = (root / "runtime").string();
        const std::string path = (root / "path1").string() + ":" + (root / "path2").string() + "::";
        return SessionBusUnreachable(address, runtime.c_str(), path.c_str(), (root / "bin").string());
    }

    fs::path root;
    int socket_ = -1;
};

TEST_F(SessionBusReachTest, OnlyASessionWithNoAddressNoUserBusAndNoLauncherHasNone) {
    EXPECT_TRUE(Unreachable(nullptr));
    EXPECT_TRUE(Unreachable(""));
    EXPECT_FALSE(Unreachable("unix:path=/run/user/1000/bus"));
    EXPECT_TRUE(SessionBusUnreachable(nullptr, nullptr, nullptr, (root / "bin").string()));

    // Neither a plain file called bus nor a launcher that may not run count.
    std::ofstream(root / "runtime" / "bus") << "";
    MakeProgram(root / "path2" / "dbus-launch", false);
    EXPECT_TRUE(Unreachable(nullptr));
    fs::remove(root / "runtime" / "bus");

    MakeProgram(root / "path2" / "dbus-launch", true);
    EXPECT_FALSE(Unreachable(nullptr)) << "dbus-launch on the PATH";
    fs::remove(root / "path2" / "dbus-launch");
    MakeProgram(root / "bin" / "dbus-launch", true);
    EXPECT_FALSE(Unreachable(nullptr)) << "dbus-launch where libdbus looks first";
    fs::remove(root / "bin" / "dbus-launch");

    MakeUserBus();
    EXPECT_FALSE(Unreachable(nullptr)) << "the user's bus";
}

// Told "disabled:" only while the bridge asks; the programs started later see the environment as
// it was.
TEST_F(SessionBusReachTest, TheAddressIsSetOnlyForTheBridgesQuestion) {
    if (::access("/usr/bin/dbus-launch", X_OK) == 0) GTEST_SKIP() << "this machine can start a session bus";
    testing::TestApp();
    const std::string runtime = (root / "runtime").string();
    const std::string path = (root / "path1").string();
    const char* savedAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = savedAddress != nullptr ? savedAddress : "";
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);

    SessionBusQuestion question;
    const char* during = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_STREQ(during, "disabled:");
    question.AskNow();
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

    ::setenv("PATH", savedPath.c_str(), 1);
    if (savedRuntime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
    else
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedAddress != nullptr) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);

    // A reachable bus leaves the environment alone.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    SessionBusQuestion reachable;
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent");
    if (savedAddress != nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace zembrix::ui
