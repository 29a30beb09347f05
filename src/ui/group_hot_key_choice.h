#pragma once

#include <QGroupBox>
#include <functional>
#include <string>

class QComboBox;
class QLabel;

namespace zembrix::ui {

// The Settings page's choice of the key combinations that cycle the active group. An empty text
// stands for the default (Ctrl+Alt+F9 / Ctrl+Alt+F10), so a file never touched keeps no extra line.
class GroupHotKeyChoice : public QGroupBox {
  public:
    // Called with the new texts each time the user picks another combination.
    using ChangeHandler = std::function<void(const std::string& next, const std::string& previous)>;

    explicit GroupHotKeyChoice(QWidget* parent = nullptr);

    // Shows stored texts without calling the handler; a text not on offer is added to the list.
    void Show(const std::string& next, const std::string& previous);
    std::string nextText() const;
    std::string previousText() const;
    void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }

    QComboBox* nextBox() const { return nextBox_; }
    QComboBox* previousBox() const { return previousBox_; }

    // A warning sign beside the title, `text` as its tooltip; an empty text takes it away.
    void SetWarning(const std::string& text);
    QLabel* warningSign() const { return warningSign_; }

  private:
    QLabel* warningSign_ = nullptr;
    QComboBox* nextBox_ = nullptr;
    QComboBox* previousBox_ = nullptr;
    ChangeHandler onChange_;
};

}  // namespace zembrix::ui
