#include "platform/qt/gnome_shell.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace zembrix::platform {
namespace {

constexpr const char* kShellService = "org.gnome.Shell";
constexpr const char* kPath = "/org/zembrix/Shell";
constexpr const char* kInterface = "org.zembrix.Shell1";
constexpr const char* kConnectionName = "zembrix-gnome-shell";

ShellWindow ReadWindow(const QDBusArgument& argument) {
    ShellWindow window;
    quint64 id = 0;
    QString title, className, appId;
    argument.beginStructure();
    argument >> id >> title >> className >> appId;
    argument.endStructure();
    window.id = id;
    window.title = title.toStdString();
    window.className = className.toStdString();
    window.appId = appId.toStdString();
    return window;
}

// A struct or an array of them in a reply or signal; nullopt when the value is something else.
std::optional<ShellWindow> WindowIn(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType) return std::nullopt;
    return ReadWindow(argument);
}

std::string Describe(const QDBusMessage& error) {
    const QString name = error.errorName();
    if (name == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
        return "GNOME Shell did not answer within " + std::to_string(GnomeShell::kCallTimeoutMs) + " ms";
    if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return "GNOME Shell is not on the session bus";
    if (name == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"))
        return std::string("GNOME Shell's Zembrix extension is not on (gnome-extensions enable ") +
               GnomeShell::kExtensionUuid + ")";
    return "GNOME Shell's Zembrix extension: " + error.errorMessage().toStdString();
}

}  // namespace

// Takes the extension's signals on the thread of its own.
class GnomeShell::Receiver : public QObject {
    Q_OBJECT
  public:
    explicit Receiver(GnomeShell& owner) : owner_(owner) {}

  public slots:
    void OnFocusChanged(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 1) return;
        if (const std::optional<ShellWindow> window = WindowIn(arguments.at(0))) owner_.ReportFocus(*window);
    }
    void OnHotKeyPressed(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 1 || arguments.at(0).userType() != QMetaType::UInt) return;
        owner_.ReportHotKey(arguments.at(0).toUInt());
    }

  private:
    GnomeShell& owner_;
};

bool GnomeShell::IsGnomeWaylandSession(const char* currentDesktop, const char* waylandDisplay) {
    if (!currentDesktop || !waylandDisplay || !*waylandDisplay) return false;
    const QStringList names = QString::fromLocal8Bit(currentDesktop).split(':');
    return names.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

bool GnomeShell::InGnomeWaylandSession() {
    return IsGnomeWaylandSession(std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("WAYLAND_DISPLAY"));
}

std::string GnomeShell::EnableExtension() {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("gnome-extensions"),
                  {QStringLiteral("enable"), QString::fromLatin1(kExtensionUuid)});
    if (!process.waitForStarted(3000)) return "gnome-extensions could not be run (it comes with GNOME Shell)";
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return "gnome-extensions did not finish within 10 s";
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    const std::string output = QString::fromLocal8Bit(process.readAll()).trimmed().toStdString();
    return std::string("gnome-extensions enable ") + kExtensionUuid + " failed" +
           (output.empty() ? std::string() : ": " + output);
}

std::shared_ptr<GnomeShell> GnomeShell::ConnectInSession() {
    if (!InGnomeWaylandSession()) return nullptr;
    std::string why;
    std::shared_ptr<GnomeShell> shell = Connect(&why);
    if (!shell) std::fprintf(stderr, "zembrix: GNOME Shell: %s\n", why.c_str());
    return shell;
}

std::shared_ptr<GnomeShell> GnomeShell::Connect(std::string* why) {
    static std::mutex connectMutex;
    static std::weak_ptr<GnomeShell> shared;
    std::lock_guard lock(connectMutex);
    if (std::shared_ptr<GnomeShell> shell = shared.lock()) return shell;
    const auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    QDBusConnection own =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName));
    if (!own.isConnected() || !own.interface()) {
        QDBusConnection::disconnectFromBus(own.name());
        return fail("no session bus");
    }
    // The extension answers only the owner of this name; a second Zembrix must not take it over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
        own.interface()->registerService(QString::fromLatin1(kBusName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!registered.isValid() || registered.value() != QDBusConnectionInterface::ServiceRegistered) {
        QDBusConnection::disconnectFromBus(own.name());
        return fail(std::string("another program holds ") + kBusName +
                    " on the session bus (is Zembrix running already?)");
    }
    std::shared_ptr<GnomeShell> shell(new GnomeShell(own));
    if (!shell->Focus()) return fail(shell->lastError());
    shared = shell;
    return shell;
}

GnomeShell::GnomeShell(QDBusConnection connection)
    : connection_(std::move(connection)), receiver_(std::make_unique<Receiver>(*this)) {
    thread_.setObjectName(QStringLiteral("gnome-shell"));
    // Only the Shell's own signals: another client sending us the same names is not listened to.
    connection_.connect(QString::fromLatin1(kShellService), QString::fromLatin1(kPath),
                        QString::fromLatin1(kInterface), QStringLiteral("FocusChanged"), receiver_.get(),
                        SLOT(OnFocusChanged(QDBusMessage)));
    connection_.connect(QString::fromLatin1(kShellService), QString::fromLatin1(kPath),
                        QString::fromLatin1(kInterface), QStringLiteral("HotKeyPressed"), receiver_.get(),
                        SLOT(OnHotKeyPressed(QDBusMessage)));
    thread_.start();
    receiver_->moveToThread(&thread_);
}

GnomeShell::~GnomeShell() {
    connection_.disconnect(QString::fromLatin1(kShellService), QString::fromLatin1(kPath),
                           QString::fromLatin1(kInterface), QStringLiteral("FocusChanged"), receiver_.get(),
                           SLOT(OnFocusChanged(QDBusMessage)));
    connection_.disconnect(QString::fromLatin1(kShellService), QString::fromLatin1(kPath),
                           QString::fromLatin1(kInterface), QStringLiteral("HotKeyPressed"), receiver_.get(),
                           SLOT(OnHotKeyPressed(QDBusMessage)));
    thread_.quit();
    thread_.wait();
    // Leaving the bus gives up the name: the extension lets our keys go.
    QDBusConnection::disconnectFromBus(connection_.name());
}

std::optional<QDBusMessage> GnomeShell::Call(const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kShellService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), method);
    call.setArguments(arguments);
    const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
    std::lock_guard lock(errorMutex_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = Describe(reply);
        return std::nullopt;
    }
    lastError_.clear();
    return reply;
}

std::string GnomeShell::lastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

std::optional<ShellWindow> GnomeShell::Focus() {
    const std::optional<QDBusMessage> reply = Call(QStringLiteral("GetFocus"), {});
    if (!reply || reply->arguments().size() != 1) return std::nullopt;
    return WindowIn(reply->arguments().at(0));
}

std::optional<std::vector<ShellWindow>> GnomeShell::Windows() {
    const std::optional<QDBusMessage> reply = Call(QStringLiteral("ListWindows"), {});
    if (!reply || reply->arguments().size() != 1 || !reply->arguments().at(0).canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = reply->arguments().at(0).value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) return std::nullopt;
    std::vector<ShellWindow> windows;
    argument.beginArray();
    while (!argument.atEnd()) windows.push_back(ReadWindow(argument));
    argument.endArray();
    return windows;
}

bool GnomeShell::Activate(uint64_t id) {
    const std::optional<QDBusMessage> reply =
        Call(QStringLiteral("ActivateWindow"), {QVariant::fromValue(qulonglong(id))});
    if (!reply) return false;
    const bool found = !reply->arguments().isEmpty() && reply->arguments().at(0).toBool();
    if (!found) {
        std::lock_guard lock(errorMutex_);
        lastError_ = "the window has closed";
    }
    return found;
}

bool GnomeShell::BindHotKey(uint32_t id, const std::string& accelerator) {
    const std::optional<QDBusMessage> reply = Call(
        QStringLiteral("BindHotKey"), {QVariant::fromValue(uint(id)), QString::fromStdString(accelerator)});
    return reply && !reply->arguments().isEmpty() && reply->arguments().at(0).toBool();
}

void GnomeShell::SetFocusListener(std::function<void(const ShellWindow&)> listener) {
    std::lock_guard lock(listenerMutex_);
    focusListener_ = std::move(listener);
}

void GnomeShell::SetHotKeyListener(std::function<void(uint32_t id)> listener) {
    std::lock_guard lock(listenerMutex_);
    hotKeyListener_ = std::move(listener);
}

void GnomeShell::ReportFocus(const ShellWindow& window) {
    std::lock_guard lock(listenerMutex_);
    if (focusListener_) focusListener_(window);
}

void GnomeShell::ReportHotKey(uint32_t id) {
    std::lock_guard lock(listenerMutex_);
    if (hotKeyListener_) hotKeyListener_(id);
}

}  // namespace zembrix::platform

#include "gnome_shell.moc"
