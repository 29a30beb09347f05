#include "ui/tray_kind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace zembrix::ui {

bool StatusNotifierHostPresent(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

bool StatusNotifierHostPresent() { return StatusNotifierHostPresent(QDBusConnection::sessionBus()); }

}  // namespace zembrix::ui
