#pragma once

#include <QString>

namespace zembrix::ui {

// A tooltip that wraps to a readable width: Qt wraps a tooltip given as rich text and leaves a plain
// one on a single line however long. The text is taken as plain text (paths, names as typed).
inline QString WrappedToolTip(const QString& text) {
    return text.isEmpty() ? QString() : QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace zembrix::ui
