#include "platform/x11_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "e2e_process.h"

namespace zembrix::platform {
namespace {

// A service started before the desktop: the display it is given does not answer yet. Once the
// server is there, the connection is made on a later use instead of never.
TEST(X11ConnectionTest, DisplayThatComesLaterIsOpenedOnALaterUse) {
    std::string name;
    {
        e2e::PrivateXServer probe;  // only to learn a display number that is free
        if (probe.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
        name = probe.name();
    }
    // Made before the connection so that it outlives it: the connection closes first.
    std::optional<e2e::ChildProcess> server;
    X11Connection connection(name.c_str());
    bool used = false;
    EXPECT_FALSE(connection.With([&](Display*) { used = true; }));

    server.emplace(std::vector<std::string>{"Xvfb", name, "-displayfd", "3", "-noreset", "-nolisten", "tcp"},
                   3);
    ASSERT_TRUE(server->NextLine(std::chrono::seconds(10))) << "Xvfb did not start on " << name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connection.With([&](Display*) { used = true; }) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(used);
    EXPECT_FALSE(connection.lost());
}

}  // namespace
}  // namespace zembrix::platform
