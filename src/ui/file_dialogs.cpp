#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/open_file_dialog.h"

namespace zembrix::ui {
namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString LastFileFolder() { return LastFolder(); }

void RememberFileFolder(const QString& chosenFile) {
    if (chosenFile.isEmpty()) return;
    LastFolder() = QFileInfo(chosenFile).absolutePath();
}

QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, LastFileFolder());
    SetUpOpenFileDialog(dialog, filter);
    const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().first()
                               : QString();
    RememberFileFolder(chosen);
    return chosen;
}

}  // namespace zembrix::ui
