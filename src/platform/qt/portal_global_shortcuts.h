#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <string>

#include "platform/global_shortcuts.h"

namespace zembrix::platform {

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts, on the
// session bus): the way a Wayland desktop lets a program hear keys while another has the focus.
// The desktop shows the user the shortcuts asked for and lets them choose the keys; presses come
// back as activated(id).
class PortalGlobalShortcuts : public QObject, public GlobalShortcuts {
    Q_OBJECT
  public:
    explicit PortalGlobalShortcuts(QObject* parent = nullptr);

    // True when the session bus has a portal with the GlobalShortcuts interface.
    static bool Available();

    // Asks for one shortcut: `id` is ours, `description` what the desktop shows, `preferredTrigger`
    // the keys suggested in the portal's notation ("CTRL+ALT+F9"). The session is made with the
    // first call and all shortcuts are bound together once it stands.
    void Add(int id, const QString& description, const QString& preferredTrigger);

    // GlobalShortcuts: the same, without Qt types; presses and failures also reach the listeners.
    void SetListeners(Listeners listeners) override;
    void Request(int id, const std::string& description, const std::string& preferredTrigger) override;

  signals:
    void activated(int id);
    // The desktop refused or failed the request: the reason, for a message.
    void failed(const QString& reason);

  private slots:
    void OnSessionCreated(uint response, const QVariantMap& results);
    void OnBound(uint response, const QVariantMap& results);
    void OnActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                     const QVariantMap& options);

  private:
    struct Shortcut {
        QString description;
        QString preferredTrigger;
    };
    void CreateSession();
    void Bind();
    // Where the portal will send the Response of a request made with `token`.
    QString RequestPath(const QString& token) const;

    std::map<int, Shortcut> shortcuts_;
    QString sessionHandle_;
    bool creating_ = false;
    int tokenCount_ = 0;
};

}  // namespace zembrix::platform
