#pragma once

#include <QLabel>

namespace zembrix::ui {

// A transparent text of the status panels: light blue in colour mode 1 (its start) or green in
// mode 0, over whatever its parent draws beneath it.
class StatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void SetColourMode(int mode);
    int colourMode() const { return colourMode_; }
    QColor textColour() const;
    // Sets the text and repaints at once.
    void SetText(const QString& text);

  private:
    int colourMode_ = 1;
};

}  // namespace zembrix::ui
