#pragma once

#include <string>

#include "ui/page.h"

class QLabel;

namespace zembrix::ui {

// The "About" page: the program's name, version and what it does.
class AboutPage : public Page {
    Q_OBJECT
  public:
    explicit AboutPage(QWidget* parent = nullptr);

    // The group hot keys in force, as the Settings page names them (empty: the default).
    void ShowGroupHotKeys(const std::string& next, const std::string& previous);
    QString hotKeysText() const;

  private:
    QLabel* hotKeysLabel_ = nullptr;
};

// Stands in for a page that is not built into this program yet: its skin and its title.
class PlaceholderPage : public Page {
    Q_OBJECT
  public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

}  // namespace zembrix::ui
