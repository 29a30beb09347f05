#include "ui/page.h"

#include <QKeyEvent>

#include "ui/skin_colours.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {

Page::Page(QWidget* parent) : SkinnedWidget(skin::kPageSkin, parent) {
    resize(kPageWidth, kPageHeight);
    ApplyPanelPalette(this);
}

void Page::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnReturnPressed();
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            SkinnedWidget::keyPressEvent(event);
    }
}

}  // namespace zembrix::ui
