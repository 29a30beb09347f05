#include "platform/qt/kwin_window_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <map>

#include "private_bus.h"
#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

using platform::KWinWindowSystem;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::PrivateBus;

struct KWinWindow {
    QString uuid;
    QString caption;
    QString resourceClass;
};

// KWin's scripting interface as far as the lookup uses it. It cannot run JavaScript, so it reads
// the loaded script the way KWin would run it: a script that asks workspace.windowList() for
// captions and classes gets the window list, one that sets workspace.activeWindow activates its
// target; either answers through the script's callDBus(...) call. A silent one loads and runs
// scripts but never answers, as a KWin whose scripts fail would; a hung one loads scripts but never
// replies to running them.
enum class KWinMood { kAnswering, kSilent, kHung };

class FakeKWin : public QDBusVirtualObject {
  public:
    FakeKWin(std::vector<KWinWindow> windows, KWinMood mood)
        : windows_(std::move(windows)),
          silent_(mood != KWinMood::kAnswering),
          hung_(mood == KWinMood::kHung) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.path() == "/Scripting" && member == "loadScript") {
            QFile file(message.arguments().at(0).toString());
            if (!file.open(QIODevice::ReadOnly)) {
                connection.send(message.createErrorReply("org.kde.KWin.Error", "no such script"));
                return true;
            }
            QMutexLocker lock(&mutex_);
            scripts_[++lastId_] = QString::fromUtf8(file.readAll());
            connection.send(message.createReply(lastId_));
            return true;
        }
        if (message.path() == "/Scripting" && member == "unloadScript") {
            connection.send(message.createReply(true));
            return true;
        }
        static const QRegularExpression scriptPath("^/Scripting/Script(\\d+)$");
        const QRegularExpressionMatch script = scriptPath.match(message.path());
        if (!script.hasMatch() || member != "run") return false;
        if (hung_) return true;
        connection.send(message.createReply());
        QString text;
        {
            QMutexLocker lock(&mutex_);
            text = scripts_[script.captured(1).toInt()];
        }
        if (!silent_) Run(text, connection);
        return true;
    }

    std::vector<QString> activated() const {
        QMutexLocker lock(&mutex_);
        return activated_;
    }

  private:
    void Run(const QString& script, const QDBusConnection& connection) {
        static const QRegularExpression call(
            "callDBus\\(\"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", ");
        static const QRegularExpression target("var target = \"([^\"]*)\";");
        const QRegularExpressionMatch reply = call.match(script);
        if (!reply.hasMatch() || !script.contains("workspace.windowList()")) return;
        QString answer;
        if (script.contains("workspace.activeWindow = ")) {
            const QString uuid = target.match(script).captured(1);
            answer = QStringLiteral("gone");
            for (const KWinWindow& window : windows_) {
                if (window.uuid != uuid) continue;
                QMutexLocker lock(&mutex_);
                activated_.push_back(uuid);
                answer = QStringLiteral("activated");
            }
        } else {
            if (!script.contains(".caption") || !script.contains(".resourceClass")) return;
            QJsonArray list;
            for (const KWinWindow& window : windows_) {
                list.append(QJsonObject{
                    {"id", window.uuid}, {"title", window.caption}, {"class", window.resourceClass}});
            }
            answer = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        }
        QDBusMessage report = QDBusMessage::createMethodCall(reply.captured(1), reply.captured(2),
                                                             reply.captured(3), reply.captured(4));
        report << reply.captured(5) << answer;
        connection.send(report);
    }

    const std::vector<KWinWindow> windows_;
    const bool silent_;
    const bool hung_;
    mutable QMutex mutex_;
    std::map<int, QString> scripts_;
    int lastId_ = 0;
    std::vector<QString> activated_;
};

class KWinWindowSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::TestApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon did not start (make deps installs it)";
        // Before the program's first use of the session bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toLocal8Bit().constData(), 1);
    }

    void TearDown() override {
        kwinThread_.quit();
        kwinThread_.wait();
    }

    // KWin on a connection and thread of its own, as the real one is another process.
    void StartKWin(KWinMood mood = KWinMood::kAnswering) {
        QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), "fake-kwin");
        kwin_ = std::make_unique<FakeKWin>(windows_, mood);
        connection.registerVirtualObject("/Scripting", kwin_.get(), QDBusConnection::SubPath);
        kwinThread_.start();
        kwin_->moveToThread(&kwinThread_);
        connection.registerService("org.kde.KWin");
    }

    const std::vector<KWinWindow> windows_ = {
        {"{0b5c2f2e-1111-4a4a-9c9c-000000000001}", "notes.txt — Kate", "org.kde.kate"},
        {"{0b5c2f2e-2222-4a4a-9c9c-000000000002}", "Ärger \"quoted\" – Konsole", "org.kde.konsole"},
    };
    PrivateBus bus_;
    QThread kwinThread_;
    std::unique_ptr<FakeKWin> kwin_;
};

TEST(KdeWaylandSession, ByDesktopNamesAndWaylandDisplay) {
    struct Case {
        const char* desktop;
        const char* wayland;
        bool expected;
    };
    for (const Case& c :
         {Case{"KDE", "wayland-0", true}, Case{"KDE:wayland", "wayland-0", true},
          Case{"ubuntu:KDE", "wayland-1", true}, Case{"KDE", nullptr, false}, Case{"KDE", "", false},
          Case{"GNOME", "wayland-0", false}, Case{"sway", "wayland-0", false},
          Case{nullptr, "wayland-0", false}, Case{"KDEX", "wayland-0", false}}) {
        EXPECT_EQ(KWinWindowSystem::IsKdeWaylandSession(c.desktop, c.wayland), c.expected)
            << (c.desktop ? c.desktop : "(unset)") << " / " << (c.wayland ? c.wayland : "(unset)");
    }
}

TEST_F(KWinWindowSystemTest, WithoutKWinOnTheBusItIsNotChosen) {
    EXPECT_EQ(KWinWindowSystem::Connect(), nullptr);
}

TEST_F(KWinWindowSystemTest, ListsTitlesAndClassesAndActivatesTheChosenWindow) {
    StartKWin();
    std::unique_ptr<KWinWindowSystem> kwin = KWinWindowSystem::Connect();
    ASSERT_NE(kwin, nullptr);

    const std::vector<platform::TopLevelWindow> windows = kwin->TopLevelWindows();
    EXPECT_EQ(kwin->lastError(), "");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "notes.txt — Kate");
    EXPECT_EQ(windows[0].className, "org.kde.kate");
    EXPECT_EQ(windows[1].title, "Ärger \"quoted\" – Konsole");
    EXPECT_EQ(windows[1].className, "org.kde.konsole");
    EXPECT_NE(windows[0].id, windows[1].id);
    // The same window keeps its id from one lookup to the next.
    EXPECT_EQ(kwin->TopLevelWindows(), windows);

    kwin->SetForegroundWindow(windows[1].id);
    EXPECT_EQ(kwin->lastError(), "");
    EXPECT_THAT(kwin_->activated(), ElementsAre(windows_[1].uuid));

    // An id no lookup gave out reaches no window.
    kwin->SetForegroundWindow(windows[1].id + 100);
    EXPECT_THAT(kwin->lastError(), HasSubstr("no such window"));
    EXPECT_THAT(kwin_->activated(), ElementsAre(windows_[1].uuid));
}

TEST_F(KWinWindowSystemTest, KWinThatNeverAnswersFailsAfterTheTimeoutWithAReason) {
    StartKWin(KWinMood::kSilent);
    std::unique_ptr<KWinWindowSystem> kwin = KWinWindowSystem::Connect(std::chrono::milliseconds(200));
    ASSERT_NE(kwin, nullptr);

    EXPECT_THAT(kwin->TopLevelWindows(), IsEmpty());
    EXPECT_EQ(kwin->lastError(), "KWin did not answer within 200 ms");
    EXPECT_EQ(kwin->LookupFailure(), kwin->lastError()) << "a target not found says why";
    // And again: a late answer or a stuck script does not block the next lookup.
    EXPECT_THAT(kwin->TopLevelWindows(), IsEmpty());
    EXPECT_THAT(kwin->lastError(), HasSubstr("did not answer"));
}

// A KWin that takes the script but never runs it: each call would wait out a timeout of its own (the
// run is tried at two paths). The whole lookup has one deadline, and says that KWin did not answer.
TEST_F(KWinWindowSystemTest, HungKWinCostsOneTimeoutForTheWholeLookup) {
    StartKWin(KWinMood::kHung);
    std::unique_ptr<KWinWindowSystem> kwin = KWinWindowSystem::Connect(std::chrono::milliseconds(1000));
    ASSERT_NE(kwin, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(kwin->TopLevelWindows(), IsEmpty());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1900)) << "more than the one deadline was waited";
    EXPECT_EQ(kwin->lastError(), "KWin did not answer within 1000 ms");
}

}  // namespace
}  // namespace zembrix::ui
