#include "ui/open_file_dialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

namespace zembrix::ui {
namespace {

// "dat" -> "[dD][aA][tT]": the desktop's own dialogs match patterns case-sensitively.
QString AnyCase(const QString& pattern) {
    QString result;
    for (QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

}  // namespace

QString MatchingNameFilter(const QString& caption) {
    static const QRegularExpression kPatterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = kPatterns.match(caption);
    if (!match.hasMatch()) return caption;
    QStringList patterns;
    for (const QString& pattern : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        patterns << (pattern == QStringLiteral("*.*") ? QStringLiteral("*") : AnyCase(pattern));
    // The dialog takes the last parenthesis as the patterns; with the details hidden it shows the
    // text before it, which is the whole caption.
    return caption + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void SetUpOpenFileDialog(QFileDialog& dialog, const QString& caption) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(MatchingNameFilter(caption));
}

QString ChooseOpenFile(QWidget* parent, const QString& caption) {
    QFileDialog dialog(parent);
    SetUpOpenFileDialog(dialog, caption);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace zembrix::ui
