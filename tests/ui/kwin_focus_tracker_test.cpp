#include "platform/qt/kwin_focus_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "private_bus.h"
#include "qt_test_app.h"

namespace zembrix::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::testing::PrivateBus;

// KWin's scripting interface as far as the focus script uses it. It cannot run JavaScript: a script
// that listens to window activations is answered as KWin would run it, with the window in front
// at once and then the next one activated, through the script's callDBus(...).
class FakeKWin : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.path() == "/Scripting" && member == "loadScript") {
            QFile file(message.arguments().at(0).toString());
            if (!file.open(QIODevice::ReadOnly)) return false;
            QMutexLocker lock(&mutex_);
            script_ = QString::fromUtf8(file.readAll());
            connection.send(message.createReply(7));
            return true;
        }
        if (message.path() == "/Scripting" && member == "unloadScript") {
            QMutexLocker lock(&mutex_);
            unloaded_.push_back(message.arguments().at(0).toString().toStdString());
            connection.send(message.createReply(true));
            return true;
        }
        if (message.path() != "/Scripting/Script7" || member != "run") return false;
        connection.send(message.createReply());
        QString script;
        {
            QMutexLocker lock(&mutex_);
            script = script_;
        }
        static const QRegularExpression call(
            "callDBus\\(\"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", ");
        const QRegularExpressionMatch reply = call.match(script);
        if (!reply.hasMatch() || !script.contains("workspace.windowActivated.connect") ||
            !script.contains("captionChanged.connect"))
            return true;
        for (const auto& [resourceClass, caption] :
             {std::pair<QString, QString>{"org.kde.kate", "notes.txt — Kate"},
              {"org.kde.okular", "Manual.pdf"}}) {
            QDBusMessage focus = QDBusMessage::createMethodCall(reply.captured(1), reply.captured(2),
                                                                reply.captured(3), reply.captured(4));
            focus << resourceClass << caption;
            connection.send(focus);
        }
        return true;
    }

    std::vector<std::string> unloaded() const {
        QMutexLocker lock(&mutex_);
        return unloaded_;
    }

  private:
    mutable QMutex mutex_;
    QString script_;
    std::vector<std::string> unloaded_;
};

TEST(KWinFocusTrackerTest, TheScriptsReportsReachTheListenerUntilStopUnloadsIt) {
    ui::testing::TestApp();
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon did not start (make deps installs it)";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit().constData(), 1);
    // Without KWin on the bus there is nothing to follow.
    EXPECT_EQ(KWinFocusTracker::Connect(), nullptr);

    QThread kwinThread;
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "fake-kwin-focus");
    FakeKWin kwin;
    connection.registerVirtualObject("/Scripting", &kwin, QDBusConnection::SubPath);
    kwinThread.start();
    kwin.moveToThread(&kwinThread);
    connection.registerService("org.kde.KWin");

    std::unique_ptr<KWinFocusTracker> tracker = KWinFocusTracker::Connect();
    ASSERT_NE(tracker, nullptr);
    std::mutex mutex;
    std::condition_variable told;
    std::vector<FocusedWindow> windows;
    ASSERT_TRUE(tracker->Start([&](const FocusedWindow& window) {
        std::lock_guard lock(mutex);
        windows.push_back(window);
        told.notify_all();
    }));
    {
        std::unique_lock lock(mutex);
        told.wait_for(lock, std::chrono::seconds(5), [&] { return windows.size() >= 2; });
        EXPECT_THAT(windows, ElementsAre(FocusedWindow{"org.kde.kate", "notes.txt — Kate"},
                                         FocusedWindow{"org.kde.okular", "Manual.pdf"}));
    }
    tracker->Stop();
    EXPECT_THAT(kwin.unloaded(), ElementsAre(HasSubstr("zembrix-focus-")));
    tracker.reset();
    kwinThread.quit();
    kwinThread.wait();
    QDBusConnection::disconnectFromBus("fake-kwin-focus");
}

}  // namespace
}  // namespace zembrix::platform
