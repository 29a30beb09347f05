#include "ui/group_combo.h"

#include <QIcon>

#include "ui/skin_resources.h"

namespace zembrix::ui {

GroupCombo::GroupCombo(QWidget* parent) : QComboBox(parent) {}

void GroupCombo::SetImageList(int skinId, int cellWidth) {
    QList<QPixmap> images;
    for (int i = 0;; ++i) {
        QPixmap cell = SkinStripImage(skinId, i, cellWidth);
        if (cell.isNull()) break;
        images.append(cell);
    }
    SetImageList(images);
}

void GroupCombo::SetImageList(const QList<QPixmap>& images) {
    images_ = images;
    if (!images_.isEmpty()) setIconSize(images_.first().size());
}

void GroupCombo::AppendItem(const QString& text) {
    QIcon icon;
    if (imageIndex_ >= 0 && imageIndex_ < images_.size()) icon = QIcon(images_[imageIndex_]);
    addItem(icon, text);
    setItemData(count() - 1, QSize(0, kItemHeight), Qt::SizeHintRole);
}

}  // namespace zembrix::ui
