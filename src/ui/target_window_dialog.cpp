#include "ui/target_window_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "platform/x11_window_picker.h"
#include "ui/dialog_units.h"
#include "ui/skin_resources.h"

namespace zembrix::ui {
namespace {

// The finder: shows its icon, and the empty frame while the icon is "lifted out" by a drag.
class WindowFinderButton : public QAbstractButton {
  public:
    WindowFinderButton(TargetWindowDialog& dialog, QWidget* parent)
        : QAbstractButton(parent), dialog_(dialog) {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Drag onto the target window"));
    }

    QSize sizeHint() const override { return {32, 32}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int id = dialog_.finderDragging() ? skin::kFinderFrame : skin::kFinderIcon;
        QPixmap image = SkinImage(id);
        if (image.isNull()) return;
        painter.drawPixmap((width() - image.width()) / 2, (height() - image.height()) / 2, image);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dialog_.BeginFinderDrag();
    }

    // The release reaches this button wherever the pointer is, because the drag grabbed the pointer.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dialog_.DropFinder();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

  private:
    TargetWindowDialog& dialog_;
};

QLabel* AddLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->move(DuPoint(x, y));
    label->adjustSize();
    return label;
}

// The layout is measured for a narrow 8-point face; where the system's sans font is wider, lines that
// would not fit their box are all set condensed, and smaller still if need be.
void FitWidth(const std::vector<QLabel*>& labels, int width) {
    auto fits = [&] {
        return std::all_of(labels.begin(), labels.end(),
                           [&](QLabel* l) { return l->sizeHint().width() <= width; });
    };
    if (labels.empty() || fits()) return;
    QFont font = labels.front()->font();
    font.setStretch(QFont::Condensed);
    if (font.pixelSize() < 0) font.setPixelSize(QFontInfo(font).pixelSize());
    for (;;) {
        for (QLabel* label : labels) label->setFont(font);
        if (fits() || font.pixelSize() <= 9) break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    for (QLabel* label : labels) label->adjustSize();
}

// A read-only box looks it: the dialog's grey instead of the edit's white, and no caret; its tooltip
// says where editing is switched on. The finder still fills it.
void ShowReadOnly(QLineEdit* edit, bool readOnly) {
    edit->setReadOnly(readOnly);
    QPalette palette = edit->parentWidget()->palette();
    if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    edit->setToolTip(readOnly ? QString::fromLatin1(kReadOnlyStringsToolTip) : QString());
}

}  // namespace

TargetWindowDialog::TargetWindowDialog(model::MessageSink& sink,
                                       std::unique_ptr<platform::WindowPicker> picker, QWidget* parent)
    : QDialog(parent), sink_(sink), picker_(std::move(picker)) {
    setWindowTitle(QStringLiteral("Target Window Settings"));
    setFixedSize(DuSize(219, 198));
    BuildControls();
}

TargetWindowDialog::~TargetWindowDialog() { EndGrab(); }

std::unique_ptr<platform::WindowPicker> TargetWindowDialog::SystemWindowPicker() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->display() == nullptr) return nullptr;
    return std::make_unique<platform::X11WindowPicker>(x11->display());
}

void TargetWindowDialog::BuildControls() {
    auto* info = new QGroupBox(QStringLiteral("INFO"), this);
    info->setGeometry(DuRect(7, 5, 163, 60));
    // The first line clears the box's title.
    infoLines_ = {AddLabel(info, "1) Drag and drop right hand side \"TARGET\"", 7, 14),
                  AddLabel(info, " icon over target window.", 7, 24),
                  AddLabel(info, "2) Matcher settings are used to find specific", 7, 36),
                  AddLabel(info, "target window.", 7, 46)};
    FitWidth(infoLines_, info->width() - DuX(10));

    finderButton_ = new WindowFinderButton(*this, this);
    finderButton_->setGeometry(DuX(180), DuY(14), 40, 40);
    AddLabel(this, "TARGET", 179, 41);

    AddLabel(this, "Title", 9, 78);
    titleEdit_ = new QLineEdit(this);
    titleEdit_->setGeometry(DuRect(36, 75, 174, 14));
    AddLabel(this, "Class", 9, 98);
    classEdit_ = new QLineEdit(this);
    classEdit_->setGeometry(DuRect(36, 95, 174, 14));

    auto* matcher = new QGroupBox(QStringLiteral("Matcher"), this);
    matcher->setGeometry(DuRect(7, 116, 203, 46));
    matchByTitleBox_ = new QCheckBox(QStringLiteral("Match By Title"), matcher);
    matchByTitleBox_->move(DuPoint(12, 13));
    matchByTitleBox_->adjustSize();
    matchByClassBox_ = new QCheckBox(QStringLiteral("Match By Class"), matcher);
    matchByClassBox_->move(DuPoint(12, 28));
    matchByClassBox_->adjustSize();

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(DuRect(104, 172, 50, 15));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(DuRect(160, 172, 50, 15));
    openWindowsBox_ = new QComboBox(this);
    openWindowsBox_->setGeometry(DuRect(7, 172, 92, 15));
    openWindowsBox_->setToolTip(QStringLiteral("Choose the target from the open windows"));
    openWindowsBox_->setVisible(false);
    connect(openWindowsBox_, &QComboBox::activated, this, [this](int index) {
        // Item 0 is the prompt; the others follow the listed windows.
        if (index < 1 || index > static_cast<int>(listedWindows_.size())) return;
        const platform::TopLevelWindow& window = listedWindows_[static_cast<size_t>(index - 1)];
        titleEdit_->setText(QString::fromStdString(window.title));
        classEdit_->setText(QString::fromStdString(window.className));
    });
    connect(okButton_, &QPushButton::clicked, this, &TargetWindowDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &TargetWindowDialog::reject);
}

void TargetWindowDialog::SetInfoLines(const std::vector<QString>& lines) {
    for (size_t i = 0; i < infoLines_.size() && i < lines.size(); ++i) {
        infoLines_[i]->setText(lines[i]);
        infoLines_[i]->adjustSize();
    }
    QWidget* info = infoLines_.front()->parentWidget();
    FitWidth(infoLines_, info->width() - DuX(10));
}

void TargetWindowDialog::SetWindowLister(WindowLister lister) {
    windowLister_ = std::move(lister);
    openWindowsBox_->setVisible(static_cast<bool>(windowLister_));
}

namespace {

// A window worth offering as a target: one with a title, and none of Zembrix's own (its window and
// dialogs, found by window and by class).
bool OfferedAsTarget(const platform::TopLevelWindow& window) {
    if (window.title.empty()) return false;
    const QString className = QString::fromStdString(window.className);
    if (className.compare(QCoreApplication::applicationName(), Qt::CaseInsensitive) == 0) return false;
    for (const QWidget* own : QApplication::topLevelWidgets()) {
        if (own->internalWinId() != 0 && static_cast<platform::WindowId>(own->internalWinId()) == window.id)
            return false;
    }
    return true;
}

}  // namespace

void TargetWindowDialog::RefreshWindowList() {
    listedWindows_.clear();
    if (windowLister_) {
        for (platform::TopLevelWindow& window : windowLister_()) {
            if (OfferedAsTarget(window)) listedWindows_.push_back(std::move(window));
        }
    }
    openWindowsBox_->clear();
    openWindowsBox_->addItem(QStringLiteral("Open windows..."));
    for (const platform::TopLevelWindow& window : listedWindows_) {
        const QString title = QString::fromStdString(window.title);
        openWindowsBox_->addItem(QStringLiteral("%1 (%2)").arg(title.isEmpty() ? QStringLiteral("-") : title,
                                                               QString::fromStdString(window.className)));
    }
}

int TargetWindowDialog::Run() {
    const std::string windowClass = windowClass_;
    const std::string windowTitle = windowTitle_;
    const int matchByClass = matchByClass_;
    const int matchByTitle = matchByTitle_;
    InitDialog();
    const int result = exec();
    if (result != QDialog::Accepted) SetWindowValues(windowClass, windowTitle, matchByClass, matchByTitle);
    return result;
}

void TargetWindowDialog::SetWindowValues(const std::string& windowClass, const std::string& windowTitle,
                                         int matchByClass, int matchByTitle) {
    windowClass_ = windowClass;
    windowTitle_ = windowTitle;
    matchByClass_ = matchByClass;
    matchByTitle_ = matchByTitle;
}

void TargetWindowDialog::InitDialog() {
    for (QLineEdit* edit : {titleEdit_, classEdit_}) ShowReadOnly(edit, readOnlyStrings_);
    titleEdit_->setText(QString::fromStdString(windowTitle_));
    classEdit_->setText(QString::fromStdString(windowClass_));
    matchByClassBox_->setChecked(matchByClass_ == 1);
    matchByTitleBox_->setChecked(matchByTitle_ == 1);
    finderButton_->update();
    if (windowLister_) RefreshWindowList();
}

void TargetWindowDialog::BeginFinderDrag() {
    if (!finderDragging_) {
        finderDragging_ = true;
        bool grabbed = picker_ != nullptr && picker_->BeginDrag(static_cast<unsigned long>(winId()));
        if (!grabbed) {
            // Without the platform's grab, Qt's own keeps the finder cursor at least over this program.
            finderButton_->grabMouse(SkinFinderCursor());
            qtGrab_ = true;
        }
    }
    finderButton_->update();
}

void TargetWindowDialog::EndGrab() {
    if (picker_ != nullptr && picker_->dragging()) picker_->EndDrag();
    if (qtGrab_) {
        finderButton_->releaseMouse();
        qtGrab_ = false;
    }
}

void TargetWindowDialog::DropFinder() {
    if (finderDragging_) {
        EndGrab();
        finderDragging_ = false;
        std::optional<platform::PickedWindow> picked;
        if (picker_ != nullptr) picked = picker_->WindowUnderPointer();
        if (!picked) {
            sink_.Notify(kTargetWindowNullMessage);
        } else {
            // Read-only boxes are filled too: only typing into them is blocked.
            titleEdit_->setText(QString::fromStdString(picked->title));
            classEdit_->setText(QString::fromStdString(picked->className));
            matchByTitleBox_->setChecked(!picked->title.empty());
            matchByClassBox_->setChecked(!picked->className.empty());
        }
    }
    finderButton_->update();
}

void TargetWindowDialog::accept() {
    windowTitle_ = titleEdit_->text().toStdString();
    windowClass_ = classEdit_->text().toStdString();
    matchByClass_ = matchByClassBox_->isChecked() ? 1 : 0;
    matchByTitle_ = matchByTitleBox_->isChecked() ? 1 : 0;
    if (windowTitle_.empty() && windowClass_.empty()) {
        sink_.Notify(kNoTargetWindowMessage);
        return;
    }
    if (matchByClass_ == 0 && matchByTitle_ == 0) {
        sink_.Notify(kNoMatcherMessage);
        return;
    }
    if (matchByTitle_ == 1 && windowTitle_.empty()) {
        sink_.Notify(kNoTitleToMatchMessage);
        return;
    }
    if (matchByClass_ == 1 && windowClass_.empty()) {
        sink_.Notify(kNoClassToMatchMessage);
        return;
    }
    QDialog::accept();
}

void TargetWindowDialog::hideEvent(QHideEvent* event) {
    // A drag cut short by closing the dialog must not keep the pointer.
    if (finderDragging_) {
        EndGrab();
        finderDragging_ = false;
    }
    QDialog::hideEvent(event);
}

}  // namespace zembrix::ui
