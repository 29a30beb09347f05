#pragma once

class QDBusConnection;

namespace zembrix::ui {

// Whether a StatusNotifierItem host is on `bus`. Where one is, Qt shows the tray icon through it,
// and such trays report a click on the icon only as a single click, never as a double click.
bool StatusNotifierHostPresent(const QDBusConnection& bus);
// The same on the session bus; false without one.
bool StatusNotifierHostPresent();

}  // namespace zembrix::ui
