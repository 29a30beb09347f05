#pragma once

#include <QLabel>

namespace zembrix::ui {

// A transparent text of the status panels: light blue in colour mode 1 (its start) or green in
// mode 0, over whatever its parent draws beneath it.
//
// A text wider than the label ends in "…" and can be read whole in its tooltip, wrapped to a
// readable width (so does a long tooltip set on it).
class StatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void SetColourMode(int mode);
    int colourMode() const { return colourMode_; }
    QColor textColour() const;
    // Sets the text and repaints at once.
    void SetText(const QString& text);

    // Whether the text is wider than the label.
    bool cut() const;
    // What the tooltip shows: the tooltip set on the label, else the whole text when it is cut;
    // empty for none.
    QString shownToolTip() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int colourMode_ = 1;
};

}  // namespace zembrix::ui
