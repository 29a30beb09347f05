// The Browse dialog under the captions the pages use: what the user sees and which files it offers.
#include "ui/open_file_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <set>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

std::set<QString> OfferedFiles(const QString& folder, const QString& caption) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    SetUpOpenFileDialog(dialog, caption);
    dialog.setDirectory(folder);
    auto* model = dialog.findChild<QFileSystemModel*>();
    EXPECT_NE(model, nullptr);
    if (model == nullptr) return {};
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    EXPECT_TRUE(combo != nullptr && combo->currentText() == caption) << "the caption is shown as it is";
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
        if (QFileInfo(path) == QFileInfo(folder)) loaded = true;
    });
    const QModelIndex root = model->index(folder);
    if (model->canFetchMore(root)) model->fetchMore(root);
    QDeadlineTimer deadline(10000);
    while (!loaded && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    std::set<QString> names;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (!model->isDir(index)) names.insert(model->fileName(index));
    }
    return names;
}

TEST(OpenFileDialogTest, CaptionsStayButMatchProgramsScriptsAndAnyCase) {
    testing::TestApp();
    QTemporaryDir folder;
    for (const char* name : {"vlc", "play.sh", "notes.txt", "keys.dat", "REMOTE.DAT", "Old.Dat.bak"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* caption;
        std::set<QString> offered;
    };
    const Case cases[] = {
        {"All File (*.*)", {"vlc", "play.sh", "notes.txt", "keys.dat", "REMOTE.DAT", "Old.Dat.bak"}},
        {"DAT File (*.dat)", {"keys.dat", "REMOTE.DAT"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OfferedFiles(folder.path(), QString::fromLatin1(c.caption)), c.offered) << c.caption;
    }
}

}  // namespace
}  // namespace zembrix::ui
