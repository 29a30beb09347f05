#include "ui/group_hot_key_choice.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>

#include "actions/hot_key_combination.h"
#include "ui/dialog_units.h"
#include "ui/wrapped_tool_tip.h"

namespace zembrix::ui {
namespace {

QComboBox* MakeChoiceBox(QWidget* parent, const std::vector<std::string>& choices, QRect geometry) {
    auto* box = new QComboBox(parent);
    for (const std::string& choice : choices) box->addItem(QString::fromStdString(choice));
    box->setGeometry(geometry);
    return box;
}

void ShowText(QComboBox* box, const std::string& text) {
    const QSignalBlocker quiet(box);
    if (text.empty()) {
        box->setCurrentIndex(0);
        return;
    }
    const QString shown = QString::fromStdString(text);
    int index = box->findText(shown, Qt::MatchFixedString);
    if (index < 0) {
        box->addItem(shown);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// The default is stored as an empty text.
std::string StoredText(const QComboBox* box) {
    return box->currentIndex() == 0 ? std::string() : box->currentText().toStdString();
}

}  // namespace

GroupHotKeyChoice::GroupHotKeyChoice(QWidget* parent) : QGroupBox(QStringLiteral("Group Hot Keys"), parent) {
    // Geometry inside the box, in the page's dialog units.
    auto* nextLabel = new QLabel(QStringLiteral("Next"), this);
    nextLabel->setGeometry(DuRect(6, 11, 34, 10));
    nextBox_ = MakeChoiceBox(this, actions::NextGroupHotKeyChoices(), DuRect(40, 9, 74, 12));
    auto* previousLabel = new QLabel(QStringLiteral("Previous"), this);
    previousLabel->setGeometry(DuRect(6, 25, 34, 10));
    previousBox_ = MakeChoiceBox(this, actions::PreviousGroupHotKeyChoices(), DuRect(40, 23, 74, 12));
    setToolTip(WrappedToolTip(
        QStringLiteral("Key combinations that select the next or previous group from anywhere on the "
                       "desktop, also while Zembrix is hidden in the tray.")));
    warningSign_ = new QLabel(this);
    warningSign_->setGeometry(DuRect(102, 0, 10, 9));
    warningSign_->hide();
    for (QComboBox* box : {nextBox_, previousBox_}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (onChange_) onChange_(nextText(), previousText());
        });
    }
}

void GroupHotKeyChoice::Show(const std::string& next, const std::string& previous) {
    ShowText(nextBox_, next);
    ShowText(previousBox_, previous);
}

void GroupHotKeyChoice::SetWarning(const std::string& text) {
    // Drawn when first needed: the style looks through the icon themes for it.
    if (!text.empty() && warningSign_->pixmap().isNull()) {
        const int side = warningSign_->height();
        warningSign_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    }
    warningSign_->setToolTip(WrappedToolTip(QString::fromStdString(text)));
    warningSign_->setAccessibleName(QString::fromStdString(text));
    warningSign_->setVisible(!text.empty());
}

std::string GroupHotKeyChoice::nextText() const { return StoredText(nextBox_); }
std::string GroupHotKeyChoice::previousText() const { return StoredText(previousBox_); }

}  // namespace zembrix::ui
