#pragma once

#include "ui/page.h"

namespace zembrix::ui {

// The "About" page: the program's name, version and what it does.
class AboutPage : public Page {
    Q_OBJECT
  public:
    explicit AboutPage(QWidget* parent = nullptr);
};

// Stands in for a page that is not built into this program yet: its skin and its title.
class PlaceholderPage : public Page {
    Q_OBJECT
  public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};

}  // namespace zembrix::ui
