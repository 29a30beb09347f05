#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace zembrix::ui {

// An icon push button without frame or text. The first icon shows while the pointer is over the
// button or it is pressed, the second otherwise (the first when there is no second). A pressed
// button shows its icon one pixel right and down; a disabled one draws it greyed. A double click
// counts as a click.
class SkinButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SkinButton(QWidget* parent = nullptr);

    // Skin resource numbers; 0 for "no second icon".
    void SetIcons(int first, int second = 0);
    void SetIcons(const QPixmap& first, const QPixmap& second = QPixmap());
    // Child widgets already draw over their parent's pixels; kept so callers read as elsewhere.
    void SetTransparent(bool redraw = true);
    void SetBorder(bool enabled, bool redraw = true);
    // Resizes to the first icon without moving and draws the icon from the corner.
    void SizeToIcon();
    void SetTooltip(const QString& text, bool active = true);

    bool pointerOver() const { return pointerOver_; }
    // 1 or 2: which icon the next paint shows.
    int shownIcon() const;
    // Where the next paint puts the icon.
    QRect iconRect() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void SetPointerOver(bool over);

    QPixmap first_;
    QPixmap second_;
    bool pointerOver_ = false;
    bool border_ = true;
    bool transparent_ = false;
    QPoint imageOrigin_{3, 3};
    static constexpr QPoint kPressedOffset{1, 1};
};

}  // namespace zembrix::ui
