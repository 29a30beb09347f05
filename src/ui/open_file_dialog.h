#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace zembrix::ui {

// The name filter for a Browse caption such as "All File (*.*)": the dialog shows the caption as it
// is, but matches what a Linux user expects. "*.*" would hide every name without a dot (programs,
// scripts), and an extension matches in any case ("*.dat" also picks "REMOTE.DAT").
QString MatchingNameFilter(const QString& caption);

// Prepares `dialog` to pick one existing file under that caption.
void SetUpOpenFileDialog(QFileDialog& dialog, const QString& caption);

// The Browse dialog: the chosen file, or empty when cancelled.
QString ChooseOpenFile(QWidget* parent, const QString& caption);

}  // namespace zembrix::ui
