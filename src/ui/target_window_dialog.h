#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/message_sink.h"
#include "platform/window_picker.h"
#include "platform/window_system.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zembrix::ui {

constexpr const char* kNoTargetWindowMessage = "ERROR : No target window specified";
constexpr const char* kNoMatcherMessage = "ERROR : No matcher selected ";
// A ticked matcher with nothing to match would find no window, or any window.
constexpr const char* kNoTitleToMatchMessage = "ERROR : \"Match By Title\" is ticked but the Title is empty";
constexpr const char* kNoClassToMatchMessage = "ERROR : \"Match By Class\" is ticked but the Class is empty";
constexpr const char* kTargetWindowNullMessage = "target window null";
constexpr const char* kReadOnlyStringsToolTip =
    "Read-only: filled by dragging the finder. Tick \"Enable Title/Class String Editing\" on the Settings "
    "page to type into it.";

// "Target Window Settings": the window a TargetWindow Entry sends its keys to, picked by dragging the
// finder onto it, and which of its title and class find it again. One instance lives as long as the
// Entries page; its four values are those of its last OK and are never loaded from an Entry.
class TargetWindowDialog : public QDialog {
    Q_OBJECT
  public:
    // picker may be null (no window system to pick from): every drop then finds no window.
    TargetWindowDialog(model::MessageSink& sink, std::unique_ptr<platform::WindowPicker> picker,
                       QWidget* parent = nullptr);
    ~TargetWindowDialog() override;

    // The finder of the window system Qt runs on: X11, else none.
    static std::unique_ptr<platform::WindowPicker> SystemWindowPicker();

    // Where the finder cannot pick every window (native Wayland windows), a list of the open
    // windows to choose from instead: shown while a lister is set, filled at each Run().
    using WindowLister = std::function<std::vector<platform::TopLevelWindow>()>;
    void SetWindowLister(WindowLister lister);
    void RefreshWindowList();
    QComboBox* openWindowsBox() const { return openWindowsBox_; }

    // The four lines of the INFO box, for a dialog that picks a window for another purpose.
    void SetInfoLines(const std::vector<QString>& lines);

    // Fills the controls from the values of the last OK and runs the dialog modally. Cancel (or a
    // close) leaves the four values as they were, even after a refused OK.
    int Run();

    // On when "Enable Title/Class String Editing" is off; takes effect at the next Run().
    void SetReadOnlyStrings(bool readOnly) { readOnlyStrings_ = readOnly; }
    bool readOnlyStrings() const { return readOnlyStrings_; }

    // The values of a stored Entry, as if the user had chosen them with OK.
    void SetWindowValues(const std::string& windowClass, const std::string& windowTitle, int matchByClass,
                         int matchByTitle);

    const std::string& windowClass() const { return windowClass_; }
    const std::string& windowTitle() const { return windowTitle_; }
    int matchByClass() const { return matchByClass_; }
    int matchByTitle() const { return matchByTitle_; }

    // The drag of the finder: the press on the finder button and the release that ends it. A drop on
    // a window fills Title and Class and ticks the matchers of the texts it found.
    void BeginFinderDrag();
    void DropFinder();
    bool finderDragging() const { return finderDragging_; }

    // The controls as the user reaches them (tests, screenshots).
    QLineEdit* titleEdit() const { return titleEdit_; }
    QLineEdit* classEdit() const { return classEdit_; }
    QCheckBox* matchByTitleBox() const { return matchByTitleBox_; }
    QCheckBox* matchByClassBox() const { return matchByClassBox_; }
    QAbstractButton* finderButton() const { return finderButton_; }
    QPushButton* okButton() const { return okButton_; }

  public slots:
    // OK: takes the four values first (a refused OK keeps them too), then checks them.
    void accept() override;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildControls();
    void InitDialog();
    void EndGrab();

    model::MessageSink& sink_;
    std::unique_ptr<platform::WindowPicker> picker_;

    bool readOnlyStrings_ = true;
    int matchByClass_ = 0;
    int matchByTitle_ = 0;
    std::string windowClass_;
    std::string windowTitle_;

    bool finderDragging_ = false;
    bool qtGrab_ = false;

    QLineEdit* titleEdit_ = nullptr;
    QLineEdit* classEdit_ = nullptr;
    QCheckBox* matchByTitleBox_ = nullptr;
    QCheckBox* matchByClassBox_ = nullptr;
    QAbstractButton* finderButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QComboBox* openWindowsBox_ = nullptr;
    std::vector<QLabel*> infoLines_;
    WindowLister windowLister_;
    std::vector<platform::TopLevelWindow> listedWindows_;
};

}  // namespace zembrix::ui
