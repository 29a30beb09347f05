#include "platform/x11_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "e2e_process.h"
#include "x11_test_keys.h"  // after gtest, see there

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

// The X server ends (the session is over) while the program still holds its connection: letting it
// go must not end the program through Xlib's default handler, whether or not a request noticed
// the loss first.
TEST(X11ConnectionTest, AConnectionToAServerThatWentAwayIsLetGo) {
    for (bool usedAfterTheEnd : {false, true}) {
        SCOPED_TRACE(usedAfterTheEnd);
        std::string name;
        {
            e2e::PrivateXServer probe;
            if (probe.name().empty()) GTEST_SKIP() << "no Xvfb to start a private X server";
            name = probe.name();
        }
        auto server = std::make_unique<e2e::ChildProcess>(
            std::vector<std::string>{"Xvfb", name, "-displayfd", "3", "-noreset", "-nolisten", "tcp"}, 3);
        ASSERT_TRUE(server->NextLine(std::chrono::seconds(10))) << "Xvfb did not start on " << name;
        auto connection = std::make_unique<X11Connection>(name.c_str());
        ASSERT_TRUE(connection->With([](Display* display) { XSync(display, False); }));
        server.reset();
        if (usedAfterTheEnd) {
            EXPECT_FALSE(connection->With([](Display* display) { XSync(display, False); }));
            EXPECT_TRUE(connection->lost());
        }
        connection.reset();
    }
}

}  // namespace
}  // namespace zembrix::platform
