#include "platform/qt/kwin_focus_tracker.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <cstdio>

namespace zembrix::platform {
namespace {

constexpr const char* kKWinService = "org.kde.KWin";
constexpr const char* kReportPath = "/Zembrix/KWinFocus";
constexpr const char* kReportInterface = "org.zembrix.KWinFocus";
constexpr int kCallTimeoutMs = 2000;

// A JavaScript string literal.
QString Quoted(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Plasma 6 says windowActivated/activeWindow, Plasma 5 clientActivated/activeClient. The script
// watches the title of the active window only, and reports nothing between changes.
QString FocusScript(const QString& service) {
    return QStringLiteral(R"(
function zembrixReport(w) {
    callDBus(%1, %2, %3, "Focus", w ? String(w.resourceClass) : "", w ? String(w.caption) : "");
}
var zembrixWatched = null;
function zembrixCaption() { zembrixReport(zembrixWatched); }
function zembrixFollow(w) {
    if (zembrixWatched && zembrixWatched.captionChanged) {
        try { zembrixWatched.captionChanged.disconnect(zembrixCaption); } catch (e) {}
    }
    zembrixWatched = w;
    if (w && w.captionChanged) w.captionChanged.connect(zembrixCaption);
    zembrixReport(w);
}
if (workspace.windowActivated) workspace.windowActivated.connect(zembrixFollow);
else workspace.clientActivated.connect(zembrixFollow);
zembrixFollow(workspace.windowActivated ? workspace.activeWindow : workspace.activeClient);
)")
        .arg(Quoted(service), Quoted(QString::fromLatin1(kReportPath)),
             Quoted(QString::fromLatin1(kReportInterface)));
}

QDBusMessage ScriptingCall(const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kKWinService), QStringLiteral("/Scripting"),
                                          QStringLiteral("org.kde.kwin.Scripting"), method);
}

}  // namespace

// Takes the script's reports on the thread of its own.
class KWinFocusTracker::Receiver : public QDBusVirtualObject {
  public:
    explicit Receiver(KWinFocusTracker& owner) : owner_(owner) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.member() != "Focus" || arguments.size() != 2) return false;
        connection.send(message.createReply());
        owner_.Report({arguments.at(0).toString().toStdString(), arguments.at(1).toString().toStdString()});
        return true;
    }

  private:
    KWinFocusTracker& owner_;
};

std::unique_ptr<KWinFocusTracker> KWinFocusTracker::Connect() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return nullptr;
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kKWinService)).value()) return nullptr;
    QDBusConnection own =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zembrix-kwin-focus"));
    if (!own.isConnected()) return nullptr;
    return std::unique_ptr<KWinFocusTracker>(new KWinFocusTracker(own));
}

KWinFocusTracker::KWinFocusTracker(QDBusConnection connection)
    : connection_(std::move(connection)), receiver_(std::make_unique<Receiver>(*this)) {
    thread_.setObjectName(QStringLiteral("kwin-focus"));
    // Registered before the move: registration gives the object children of the caller's thread.
    connection_.registerVirtualObject(QString::fromLatin1(kReportPath), receiver_.get());
    thread_.start();
    receiver_->moveToThread(&thread_);
}

KWinFocusTracker::~KWinFocusTracker() {
    Stop();
    connection_.unregisterObject(QString::fromLatin1(kReportPath));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(connection_.name());
}

void KWinFocusTracker::Report(const FocusedWindow& window) {
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_(window);
}

bool KWinFocusTracker::Start(Listener listener) {
    if (script_) return true;
    {
        std::lock_guard lock(listenerMutex_);
        listener_ = std::move(listener);
    }
    auto file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/zembrix-focus-XXXXXX.js"));
    if (!file->open()) {
        std::fprintf(stderr, "zembrix: KWin focus: cannot write a script to %s\n",
                     qPrintable(QDir::tempPath()));
        return false;
    }
    file->write(FocusScript(connection_.baseService()).toUtf8());
    file->flush();
    plugin_ = QStringLiteral("zembrix-focus-%1").arg(::getpid());
    QDBusMessage load = ScriptingCall(QStringLiteral("loadScript"));
    load << file->fileName() << plugin_;
    const QDBusMessage loaded = connection_.call(load, QDBus::Block, kCallTimeoutMs);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().at(0).toInt() < 0) {
        std::fprintf(stderr, "zembrix: KWin did not load the focus script: %s\n",
                     qPrintable(loaded.errorMessage()));
        return false;
    }
    const int id = loaded.arguments().at(0).toInt();
    // Plasma 6 puts the script under /Scripting, Plasma 5 at the root.
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
        const QDBusMessage run = connection_.call(
            QDBusMessage::createMethodCall(QString::fromLatin1(kKWinService), path,
                                           QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")),
            QDBus::Block, kCallTimeoutMs);
        if (run.type() == QDBusMessage::ReplyMessage) {
            script_ = std::move(file);
            return true;
        }
    }
    std::fprintf(stderr, "zembrix: KWin did not run the focus script\n");
    QDBusMessage unload = ScriptingCall(QStringLiteral("unloadScript"));
    unload << plugin_;
    connection_.send(unload);
    return false;
}

void KWinFocusTracker::Stop() {
    {
        std::lock_guard lock(listenerMutex_);
        listener_ = nullptr;
    }
    if (!script_) return;
    QDBusMessage unload = ScriptingCall(QStringLiteral("unloadScript"));
    unload << plugin_;
    connection_.call(unload, QDBus::Block, kCallTimeoutMs);
    script_.reset();
}

}  // namespace zembrix::platform
