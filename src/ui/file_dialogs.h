#pragma once

#include <QString>

class QWidget;

namespace zembrix::ui {

// Every file dialog of the window opens in the folder the user last chose a file in (until the
// first choice: the working folder), so importing, exporting and browsing do not start over.
QString LastFileFolder();
// Remembers the folder of `chosenFile`; an empty path (Cancel) changes nothing.
void RememberFileFolder(const QString& chosenFile);

// An Open dialog with its own title, in the last folder; empty on Cancel.
QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& filter);

}  // namespace zembrix::ui
