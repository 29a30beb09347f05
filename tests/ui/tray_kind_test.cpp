// Telling a StatusNotifierItem desktop on a real, private D-Bus.
#include "ui/tray_kind.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

// A bus daemon of the test's own, ended with the object.
class PrivateBus {
  public:
    // Starts a bus daemon that forks into the background and reads what it prints. If any step
    // fails, address_ stays empty and pid_ stays 0.
    PrivateBus() {
        // The two reads below take the first printed line as the bus address and the second as the
        // daemon's pid.
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (out == nullptr) return;
        char line[512];
        if (std::fgets(line, sizeof line, out) != nullptr) address_ = Trimmed(line);
        if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
        pclose(out);
    }
    ~PrivateBus() {
        // Only a parsed, positive pid is signalled. atoi yields 0 for text it cannot read, so a
        // failed start kills nothing.
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

  private:
    // Strips only trailing newline and carriage-return characters that fgets keeps at the end of
    // the line.
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string address_;
    int pid_ = 0;
};

TEST(TrayKindTest, StatusNotifierHostIsSeenOnlyWhileItsWatcherIsOnTheBus) {
    testing::TestApp();
    PrivateBus bus;
    // An empty address means no daemon could be started here, so the test is skipped rather than
    // failed.
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    const QString address = QString::fromStdString(bus.address());
    QDBusConnection observer = QDBusConnection::connectToBus(address, QStringLiteral("tray-kind-observer"));
    ASSERT_TRUE(observer.isConnected());
    EXPECT_FALSE(StatusNotifierHostPresent(observer)) << "a plain bus has no StatusNotifierItem host";

    QDBusConnection host = QDBusConnection::connectToBus(address, QStringLiteral("tray-kind-host"));
    // Owning the watcher name on a second connection is what must make the host visible to the
    // observer.
    ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    EXPECT_TRUE(StatusNotifierHostPresent(observer));

    // Releasing the name must make the host vanish again for the same observer.
    host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    EXPECT_FALSE(StatusNotifierHostPresent(observer));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-kind-host"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-kind-observer"));
    // A connection name that was never connected must report no host.
    EXPECT_FALSE(StatusNotifierHostPresent(QDBusConnection(QStringLiteral("no-such-connection"))));
}

}  // namespace
}  // namespace zembrix::ui
