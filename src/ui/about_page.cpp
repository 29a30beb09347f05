/*
 * Builds the About page out of labels placed at fixed pixel positions: an icon, the name, the
 * version, a description, and a line naming the group hot keys. ShowGroupHotKeys rewrites that
 * last line whenever it is called. The placeholder page reuses the same label helper to show one
 * centred title.
 */
#include "ui/about_page.h"

#include <QLabel>
#include <QPainter>

#include "actions/hot_key_combination.h"
#include "ui/skin_resources.h"

// The build may pass the project version; otherwise the release this page was written for.
#ifndef ZEMBRIX_VERSION
#define ZEMBRIX_VERSION "1.0.0"
#endif

namespace zembrix::ui {
namespace {

// Makes a word-wrapping label owned by `parent`, so Qt deletes it with the page. It sets an
// absolute pixel size so the text fits the fixed rectangle whatever the system font's point size,
// and places it by geometry with no layout.
QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& where, int pixelSize, bool bold,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setGeometry(where);
    return label;
}

}  // namespace

AboutPage::AboutPage(QWidget* parent) : Page(parent) {
    auto* icon = new QLabel(this);
    icon->setPixmap(SkinImage(skin::kWindowIcon));
    icon->setGeometry(48, 48, 64, 64);
    AddLabel(this, QStringLiteral("Zembrix"), QRect(132, 50, 400, 36), 28, true);
    AddLabel(this, QStringLiteral("Version %1").arg(QStringLiteral(ZEMBRIX_VERSION)), QRect(134, 88, 400, 20),
             13, false);
    AddLabel(this,
             QStringLiteral(
                 "Zembrix turns your computer into the receiver of an ordinary infrared remote control. "
                 "A simple infrared receiver on a serial port line is all it needs: Zembrix learns the "
                 "buttons of your remote, recognises them as you press them, and carries out what you "
                 "have mapped to each button in the active group: a key combination sent to the window "
                 "in front or to a window of your choice, a program or document opened, or a byte "
                 "written to the parallel port."),
             QRect(48, 140, 512, 120), 13, false);
    // Kept so ShowGroupHotKeys can rewrite it later; the call below fills it at once with both
    // defaults, since two empty names are passed.
    hotKeysLabel_ = AddLabel(this, QString(), QRect(48, 270, 512, 48), 13, false);
    ShowGroupHotKeys({}, {});
}

// An empty name falls back to the matching default constant, so each half is filled on its own. A
// stored next key with an empty previous one shows the stored key beside the default previous key.
void AboutPage::ShowGroupHotKeys(const std::string& next, const std::string& previous) {
    const QString nextText = QString::fromStdString(next.empty() ? actions::kDefaultNextGroupHotKey : next);
    const QString previousText =
        QString::fromStdString(previous.empty() ? actions::kDefaultPreviousGroupHotKey : previous);
    hotKeysLabel_->setText(
        QStringLiteral("Learn your buttons on \"Learn Key\", map them on \"Application Control\", and "
                       "switch between groups with %1 and %2 from anywhere.")
            .arg(nextText, previousText));
}

// Returns the text ShowGroupHotKeys last set.
QString AboutPage::hotKeysText() const { return hotKeysLabel_->text(); }

// The title spans the whole page width from x 0, centred horizontally 180 pixels down.
PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : Page(parent) {
    AddLabel(this, title, QRect(0, 180, kPageWidth, 40), 20, true, Qt::AlignHCenter | Qt::AlignTop);
}

}  // namespace zembrix::ui
