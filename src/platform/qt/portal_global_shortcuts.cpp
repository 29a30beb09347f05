#include "platform/qt/portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace zembrix::platform {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kIdPrefix = "zembrix-";

// The portal's a(sa{sv}): one shortcut id with its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace zembrix::platform

Q_DECLARE_METATYPE(zembrix::platform::PortalShortcut)

namespace zembrix::platform {

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject* parent) : QObject(parent) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

bool PortalGlobalShortcuts::Available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    // Short: a missing portal should not hold up the window's start.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void PortalGlobalShortcuts::Add(int id, const QString& description, const QString& preferredTrigger) {
    shortcuts_[id] = {description, preferredTrigger};
    if (!sessionHandle_.isEmpty()) {
        Bind();
    } else {
        CreateSession();
    }
}

QString PortalGlobalShortcuts::RequestPath(const QString& token) const {
    // The portal's documented rule: the sender's unique name without ':' and with '.' as '_'.
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1).replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalGlobalShortcuts::CreateSession() {
    if (creating_) return;
    creating_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("zembrix%1").arg(++tokenCount_);
    // Subscribed before the call, so that a quick answer is not missed.
    bus.connect(kService, RequestPath(token), kRequestInterface, "Response", this,
                SLOT(OnSessionCreated(uint, QVariantMap)));
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CreateSession");
    create << QVariantMap{{"handle_token", token}, {"session_handle_token", QStringLiteral("zembrix")}};
    bus.asyncCall(create);
}

void PortalGlobalShortcuts::OnSessionCreated(uint response, const QVariantMap& results) {
    creating_ = false;
    if (response != 0) {
        emit failed(QStringLiteral("the desktop refused a shortcut session"));
        return;
    }
    sessionHandle_ = results.value("session_handle").toString();
    QDBusConnection::sessionBus().connect(
        kService, kPath, kInterface, "Activated", this,
        SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    Bind();
}

void PortalGlobalShortcuts::Bind() {
    QList<PortalShortcut> list;
    for (const auto& [id, shortcut] : shortcuts_) {
        list.push_back(
            {QStringLiteral("%1%2").arg(kIdPrefix).arg(id),
             {{"description", shortcut.description}, {"preferred_trigger", shortcut.preferredTrigger}}});
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("zembrix%1").arg(++tokenCount_);
    bus.connect(kService, RequestPath(token), kRequestInterface, "Response", this,
                SLOT(OnBound(uint, QVariantMap)));
    QDBusMessage bind = QDBusMessage::createMethodCall(kService, kPath, kInterface, "BindShortcuts");
    bind << QVariant::fromValue(QDBusObjectPath(sessionHandle_)) << QVariant::fromValue(list) << QString()
         << QVariantMap{{"handle_token", token}};
    bus.asyncCall(bind);
}

void PortalGlobalShortcuts::OnBound(uint response, const QVariantMap&) {
    // 1: the user cancelled the desktop's dialog; the shortcuts are then not bound.
    if (response != 0) emit failed(QStringLiteral("the group hot keys were not confirmed on the desktop"));
}

void PortalGlobalShortcuts::OnActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong,
                                        const QVariantMap&) {
    if (session.path() != sessionHandle_ || !shortcutId.startsWith(kIdPrefix)) return;
    bool ok = false;
    const int id = shortcutId.mid(int(std::char_traits<char>::length(kIdPrefix))).toInt(&ok);
    if (ok && shortcuts_.count(id)) emit activated(id);
}

void PortalGlobalShortcuts::SetListeners(Listeners listeners) {
    connect(this, &PortalGlobalShortcuts::activated, this, [activated = listeners.activated](int id) {
        if (activated) activated(id);
    });
    connect(this, &PortalGlobalShortcuts::failed, this, [failed = listeners.failed](const QString& reason) {
        if (failed) failed(reason.toStdString());
    });
}

void PortalGlobalShortcuts::Request(int id, const std::string& description,
                                    const std::string& preferredTrigger) {
    Add(id, QString::fromStdString(description), QString::fromStdString(preferredTrigger));
}

}  // namespace zembrix::platform
