#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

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
    const QString chosen = QFileDialog::getOpenFileName(parent, title, LastFileFolder(), filter);
    RememberFileFolder(chosen);
    return chosen;
}

}  // namespace zembrix::ui
