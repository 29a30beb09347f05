#include "platform/qt/kwin_window_system.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

namespace zembrix::platform {
namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kReportPath = "/Zembrix/KWinWindows";
constexpr const char* kReportInterface = "org.zembrix.KWinWindows";

// A JavaScript string literal.
QString Quoted(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

std::string DidNotAnswer(std::chrono::milliseconds timeout) {
    return "KWin did not answer within " + std::to_string(timeout.count()) + " ms";
}

// Plasma 6 says windowList/activeWindow, Plasma 5 clientList/activeClient. Only the windows a task
// bar would show: panels, the desktop and pop-ups are no targets.
constexpr const char* kScriptHead = R"(
function zembrixWindows() {
    var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
    var shown = [];
    for (var i = 0; i < all.length; ++i) {
        var w = all[i];
        if (w.normalWindow === false && w.dialog !== true) continue;
        if (w.skipTaskbar === true) continue;
        shown.push(w);
    }
    return shown;
}
)";

QString ListScript(const QString& reply) {
    return QString::fromLatin1(kScriptHead) + QStringLiteral(R"(
var found = [];
var windows = zembrixWindows();
for (var i = 0; i < windows.length; ++i) {
    found.push({id: String(windows[i].internalId), title: String(windows[i].caption),
                "class": String(windows[i].resourceClass)});
}
%1JSON.stringify(found));
)")
                                                  .arg(reply);
}

QString ActivateScript(const QString& reply, const QString& uuid) {
    return QString::fromLatin1(kScriptHead) + QStringLiteral(R"(
var target = %2;
var done = false;
var windows = zembrixWindows();
for (var i = 0; i < windows.length; ++i) {
    if (String(windows[i].internalId) !== target) continue;
    if (workspace.windowList) workspace.activeWindow = windows[i]; else workspace.activeClient = windows[i];
    done = true;
}
%1done ? "activated" : "gone");
)")
                                                  .arg(reply, Quoted(uuid));
}

}  // namespace

// Takes the scripts' reports on the thread of its own.
class KWinWindowSystem::Receiver : public QDBusVirtualObject {
  public:
    explicit Receiver(KWinWindowSystem& owner) : owner_(owner) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.member() != "Report" || arguments.size() != 2) return false;
        connection.send(message.createReply());
        {
            std::lock_guard lock(owner_.reportMutex_);
            // A late report of a lookup that gave up is dropped.
            if (arguments.at(0).toString() != owner_.expectedToken_) return true;
            owner_.report_ = arguments.at(1).toString();
        }
        owner_.reported_.notify_all();
        return true;
    }

  private:
    KWinWindowSystem& owner_;
};

bool KWinWindowSystem::IsKdeWaylandSession(const char* currentDesktop, const char* waylandDisplay) {
    if (!currentDesktop || !waylandDisplay || !*waylandDisplay) return false;
    const QStringList names = QString::fromLocal8Bit(currentDesktop).split(':');
    return names.contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
}

std::unique_ptr<KWinWindowSystem> KWinWindowSystem::Connect(std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return nullptr;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kKWinService)).value()) return nullptr;
    // A connection of our own, whose calls are served on our thread, not the GUI's.
    QDBusConnection own =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zembrix-kwin"));
    if (!own.isConnected()) return nullptr;
    return std::unique_ptr<KWinWindowSystem>(new KWinWindowSystem(own, timeout));
}

KWinWindowSystem::KWinWindowSystem(QDBusConnection connection, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), timeout_(timeout), receiver_(std::make_unique<Receiver>(*this)) {
    thread_.setObjectName(QStringLiteral("kwin-reports"));
    // Registered before the move: registration gives the object children of the caller's thread.
    connection_.registerVirtualObject(QString::fromLatin1(kReportPath), receiver_.get());
    thread_.start();
    receiver_->moveToThread(&thread_);
}

KWinWindowSystem::~KWinWindowSystem() {
    connection_.unregisterObject(QString::fromLatin1(kReportPath));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(connection_.name());
}

std::string KWinWindowSystem::lastError() const {
    std::lock_guard lock(reportMutex_);
    return lastError_;
}

void KWinWindowSystem::Fail(const std::string& reason) {
    {
        std::lock_guard lock(reportMutex_);
        lastError_ = reason;
    }
    std::fprintf(stderr, "zembrix: KWin windows: %s\n", reason.c_str());
}

std::optional<QString> KWinWindowSystem::RunScript(const QString& script, const QString& token) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/zembrix-kwin-XXXXXX.js"));
    if (!file.open()) {
        Fail("cannot write a script for KWin to " + QDir::tempPath().toStdString());
        return std::nullopt;
    }
    file.write(script.toUtf8());
    file.flush();
    {
        std::lock_guard lock(reportMutex_);
        expectedToken_ = token;
        report_.reset();
    }
    // One deadline for every step: a KWin that answers nothing costs one timeout, not one per call.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    const auto remainingMs = [deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return std::max(1, int(left.count()));
    };
    const QString plugin = QStringLiteral("zembrix-%1-%2").arg(::getpid()).arg(++scriptCount_);
    QDBusMessage load = QDBusMessage::createMethodCall(
        QString::fromLatin1(kKWinService), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << file.fileName() << plugin;
    const QDBusMessage loaded = connection_.call(load, QDBus::Block, remainingMs());
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().at(0).toInt() < 0) {
        Fail(loaded.type() == QDBusMessage::ErrorMessage &&
                     loaded.errorName() != "org.freedesktop.DBus.Error.NoReply"
                 ? "KWin did not load our script: " + loaded.errorMessage().toStdString()
                 : DidNotAnswer(timeout_));
        return std::nullopt;
    }
    const int id = loaded.arguments().at(0).toInt();
    // Plasma 6 puts the script under /Scripting, Plasma 5 at the root.
    QDBusMessage run;
    bool timedOut = false;
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
        run = connection_.call(
            QDBusMessage::createMethodCall(QString::fromLatin1(kKWinService), path,
                                           QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")),
            QDBus::Block, remainingMs());
        // A call that ran out of time may return a hair before the deadline: it is still the deadline.
        timedOut = (run.type() == QDBusMessage::ErrorMessage &&
                    run.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) ||
                   std::chrono::steady_clock::now() >= deadline;
        if (run.type() == QDBusMessage::ReplyMessage || timedOut) break;
    }
    std::optional<QString> report;
    if (run.type() == QDBusMessage::ReplyMessage) {
        std::unique_lock lock(reportMutex_);
        reported_.wait_until(lock, deadline, [this] { return report_.has_value(); });
        report = report_;
        expectedToken_.clear();
    }
    // Unloading stops the script; nothing to wait for.
    QDBusMessage unload = QDBusMessage::createMethodCall(
        QString::fromLatin1(kKWinService), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload << plugin;
    connection_.send(unload);
    if (run.type() != QDBusMessage::ReplyMessage) {
        Fail(timedOut ? DidNotAnswer(timeout_)
                      : "KWin did not run our script: " + run.errorMessage().toStdString());
        return std::nullopt;
    }
    if (!report) {
        Fail(DidNotAnswer(timeout_));
        return std::nullopt;
    }
    std::lock_guard lock(reportMutex_);
    lastError_.clear();
    return report;
}

std::vector<platform::TopLevelWindow> KWinWindowSystem::TopLevelWindows() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return LookUp();
    // The GUI thread (the target-window list) keeps drawing while the lookup waits on KWin.
    std::future<std::vector<platform::TopLevelWindow>> windows =
        std::async(std::launch::async, [this] { return LookUp(); });
    while (windows.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return windows.get();
}

std::vector<platform::TopLevelWindow> KWinWindowSystem::LookUp() {
    std::lock_guard lookup(lookupMutex_);
    const QString token = QStringLiteral("list-%1").arg(scriptCount_ + 1);
    const QString reply =
        QStringLiteral("callDBus(%1, %2, %3, \"Report\", %4, ")
            .arg(Quoted(connection_.baseService()), Quoted(QString::fromLatin1(kReportPath)),
                 Quoted(QString::fromLatin1(kReportInterface)), Quoted(token));
    const std::optional<QString> report = RunScript(ListScript(reply), token);
    if (!report) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(report->toUtf8(), &error);
    if (!document.isArray()) {
        Fail("KWin's script sent an unreadable window list: " + error.errorString().toStdString());
        return {};
    }
    std::vector<platform::TopLevelWindow> windows;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QString uuid = object.value("id").toString();
        if (uuid.isEmpty()) continue;
        auto [known, added] = ids_.try_emplace(uuid, platform::WindowId(ids_.size() + 1));
        if (added) uuids_[known->second] = uuid;
        windows.push_back({known->second, object.value("class").toString().toStdString(),
                           object.value("title").toString().toStdString()});
    }
    return windows;
}

void KWinWindowSystem::SetForegroundWindow(platform::WindowId window) {
    std::lock_guard lookup(lookupMutex_);
    const auto uuid = uuids_.find(window);
    if (uuid == uuids_.end()) {
        Fail("no such window: " + std::to_string(window));
        return;
    }
    const QString token = QStringLiteral("activate-%1").arg(scriptCount_ + 1);
    const QString reply =
        QStringLiteral("callDBus(%1, %2, %3, \"Report\", %4, ")
            .arg(Quoted(connection_.baseService()), Quoted(QString::fromLatin1(kReportPath)),
                 Quoted(QString::fromLatin1(kReportInterface)), Quoted(token));
    const std::optional<QString> report = RunScript(ActivateScript(reply, uuid->second), token);
    if (report && *report != QStringLiteral("activated")) Fail("the window has closed");
}

}  // namespace zembrix::platform
