#include "platform/qt/portal_global_shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <optional>

#include "private_bus.h"
#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

using platform::PortalGlobalShortcuts;

using ::testing::ElementsAre;
using testing::PrivateBus;

constexpr const char* kSessionPath = "/org/freedesktop/portal/desktop/session/test/zembrix";

// The portal's side of GlobalShortcuts, as far as Zembrix uses it: each request answered with a
// Response from the request object the caller expects, and the shortcuts it was asked for kept.
class FakePortal : public QDBusVirtualObject {
  public:
    explicit FakePortal(QDBusConnection connection) : connection_(std::move(connection)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == "Get") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (member != "CreateSession" && member != "BindShortcuts") return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service();
        sender.remove(0, 1).replace('.', '_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value("handle_token").toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == "CreateSession") {
            results["session_handle"] = QString::fromLatin1(kSessionPath);
        } else {
            QMutexLocker lock(&mutex_);
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound_.push_back((id + " " + properties.value("preferred_trigger").toString()).toStdString());
            }
            list.endArray();
        }
        QDBusMessage response =
            QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        response << uint(0) << results;
        connection.send(response);
        return true;
    }

    void Press(const QString& shortcutId) {
        QDBusMessage activated = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts", "Activated");
        activated << QVariant::fromValue(QDBusObjectPath(kSessionPath)) << shortcutId << qulonglong(0)
                  << QVariantMap();
        connection_.send(activated);
    }

    std::vector<std::string> bound() const {
        QMutexLocker lock(&mutex_);
        return bound_;
    }

  private:
    QDBusConnection connection_;
    mutable QMutex mutex_;
    std::vector<std::string> bound_;
};

class PortalGlobalShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::TestApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon did not start (make deps installs it)";
        // Before the program's first use of the session bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toLocal8Bit().constData(), 1);
    }

    // The portal on a connection of its own, served from another thread, so that the program's
    // blocking calls do not wait on themselves.
    std::unique_ptr<FakePortal> StartPortal() {
        QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), "fake-portal");
        auto portal = std::make_unique<FakePortal>(connection);
        portalThread_.start();
        portal->moveToThread(&portalThread_);
        connection.registerVirtualObject("/org/freedesktop/portal/desktop", portal.get());
        connection.registerService("org.freedesktop.portal.Desktop");
        return portal;
    }

    void TearDown() override {
        portalThread_.quit();
        portalThread_.wait();
    }

    PrivateBus bus_;
    QThread portalThread_;
};

TEST_F(PortalGlobalShortcutsTest, MissingPortalIsNotAvailable) {
    EXPECT_FALSE(PortalGlobalShortcuts::Available());
}

TEST_F(PortalGlobalShortcutsTest, BindsBothShortcutsAndDeliversOnlyOurPresses) {
    std::unique_ptr<FakePortal> portal = StartPortal();
    ASSERT_TRUE(PortalGlobalShortcuts::Available());

    PortalGlobalShortcuts shortcuts;
    QSignalSpy presses(&shortcuts, &PortalGlobalShortcuts::activated);
    QSignalSpy failures(&shortcuts, &PortalGlobalShortcuts::failed);
    shortcuts.Add(100, "Next group", "CTRL+ALT+F9");
    shortcuts.Add(200, "Previous group", "CTRL+ALT+F10");
    for (int tries = 0; tries < 50 && portal->bound().size() < 2; ++tries) QTest::qWait(50);
    // Both in one binding once the session stands (a second binding may repeat them).
    const std::vector<std::string> bound = portal->bound();
    ASSERT_GE(bound.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(bound.end() - 2, bound.end()),
                ElementsAre("zembrix-100 CTRL+ALT+F9", "zembrix-200 CTRL+ALT+F10"));

    portal->Press("zembrix-200");
    portal->Press("someone-else");
    portal->Press("zembrix-100");
    for (int tries = 0; tries < 50 && presses.size() < 2; ++tries) QTest::qWait(50);
    ASSERT_EQ(presses.size(), 2);
    EXPECT_EQ(presses.at(0).at(0).toInt(), 200);
    EXPECT_EQ(presses.at(1).at(0).toInt(), 100);
    EXPECT_TRUE(failures.isEmpty());
}

}  // namespace
}  // namespace zembrix::ui
