/*
 * Shows the key database as a ROOT, Group and Entry tree beside an editor and an Entry Info box,
 * and turns editor actions into database changes. RebuildFromModel builds the tree from the table
 * slots, the further Entries and the waiting slots, keeping the selection and collapsed Groups by
 * name. Choosing a tree item runs ShowItem, which fills Entry Info, may fill the editor and
 * records selected_; Update and Delete act on selected_ only after SelectionIsCurrentEntry
 * confirms it still matches. Every change ends in Changed, which marks the database modified,
 * rebuilds and emits databaseChanged. The trigger store and the Group window rules are optional
 * and arrive later through their setters, each with its own save callback.
 */
#include "ui/entries_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "model/entry_rules.h"
#include "model/entry_store.h"
#include "model/legacy_text.h"
#include "ui/dialog_units.h"
#include "ui/file_dialogs.h"
#include "ui/group_combo.h"
#include "ui/key_capture_edit.h"
#include "ui/open_file_dialog.h"
#include "ui/skin_button.h"
#include "ui/skin_colours.h"
#include "ui/skin_resources.h"
#include "ui/status_label.h"
#include "ui/target_window_dialog.h"

namespace zembrix::ui {
namespace {

// Pictures of the tree (the Group image strip).
constexpr int kEntryImage = 0;
constexpr int kGroupImage = 1;
constexpr int kRootImage = 2;
// Pixel widths of one picture in the Group strip, cut by TreeIcon, and in the small key strip
// given to the key list.
constexpr int kTreeImageWidth = 16;
constexpr int kKeyImageWidth = 17;

// NameBytes never reads this text: any item without a parent yields an empty name.
const QString kRootText = QStringLiteral("ROOT");

// Blanks only: a tab or a line break is part of the name.
std::string TrimBlanks(const std::string& text) {
    // Only ' ' is trimmed. For example "  Play all " becomes "Play all", "\tPlay" stays as it is,
    // and a text of blanks alone becomes empty.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// toStdString gives the UTF-8 bytes of the box's text; callers compare these with stored names.
std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// A stored name as the user sees it; legacy names are Windows-1252 bytes.
QString Shown(const std::string& bytes) { return QString::fromStdString(model::ShownText(bytes)); }

// A Group or Entry item whose shown text is not the bytes of its name (a legacy name) keeps the
// bytes as well; the others, nearly all of thousands, need not.
constexpr int kNameBytesRole = Qt::UserRole + 1;

// The comparison is between the shown text as UTF-8 and the stored bytes. The raw copy is kept
// only when they differ, so NameBytes can return the exact stored name for database lookups.
QTreeWidgetItem* WithNameBytes(QTreeWidgetItem* item, const std::string& bytes) {
    if (item->text(0).toStdString() != bytes)
        item->setData(0, kNameBytesRole, QByteArray::fromStdString(bytes));
    return item;
}

// The stored bytes when the item kept any, otherwise the shown text; by the rule in WithNameBytes
// both equal the stored name.
std::string NameBytes(const QTreeWidgetItem* item) {
    if (item->parent() == nullptr) return {};  // ROOT
    const QVariant bytes = item->data(0, kNameBytesRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text(0).toStdString();
}

// 0 for ROOT, 1 for a Group item, 2 for an Entry item.
int Depth(const QTreeWidgetItem* item) {
    // Counts ancestors, so ROOT, with none, is 0.
    int depth = 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        ++depth;
    return depth;
}

// The same picture when selected: Qt would otherwise tint it with the selection colour, which
// leaves the small diamond faded.
// One icon per picture, shared by every row (thousands of Entries).
QIcon TreeIcon(int image) {
    // Each picture index is cut from the strip once; later calls return the cached icon.
    static std::map<int, QIcon> icons;  // UI thread only
    if (auto it = icons.find(image); it != icons.end()) return it->second;
    const QPixmap picture = SkinStripImage(skin::kGroupImages, image, kTreeImageWidth);
    QIcon icon(picture);
    // The Selected mode gets the same pixmap, so Qt has no reason to draw a tinted one.
    icon.addPixmap(picture, QIcon::Selected);
    return icons.emplace(image, icon).first->second;
}

// A row whose picture is one of the shared icons, given by its kind instead of being kept with
// each of thousands of rows.
class PictureItem : public QTreeWidgetItem {
  public:
    // Only the picture index is kept per row; the icon itself is looked up on each DecorationRole
    // request.
    PictureItem(const QString& text, int image) : QTreeWidgetItem(QStringList{text}), image_(image) {}

    // Column 0's decoration comes from the shared cache; every other column and role falls through
    // to the stored data.
    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::DecorationRole) return TreeIcon(image_);
        return QTreeWidgetItem::data(column, role);
    }

  private:
    int image_;
};

// Not yet in a tree: filled without a word to the view.
QTreeWidgetItem* NewItem(const QString& text, int image) { return new PictureItem(text, image); }

// An Entry that waits for a key of its name keeps its index among the waiting slots.
constexpr int kWaitingRole = Qt::UserRole + 2;

// -1 for any item without the role, so ROOT, Groups and ordinary Entries all read as not waiting.
// Callers still check the index against waitingSlots, because it was recorded at the last rebuild.
int WaitingIndex(const QTreeWidgetItem* item) {
    const QVariant index = item->data(0, kWaitingRole);
    return index.isValid() ? index.toInt() : -1;
}

// The Entries of `group` that wait for a key of their name, greyed after the others: no press runs
// them until such a key is learned or imported.
QList<QTreeWidgetItem*> WaitingEntryItems(const model::KeyDatabase& db, const std::string& group) {
    QList<QTreeWidgetItem*> items;
    // i is the position in db.waitingSlots. Erasing one slot shifts the ones after it, which is
    // why DeleteEntry calls Changed, so the tree is rebuilt with fresh indices.
    for (size_t i = 0; i < db.waitingSlots.size(); ++i) {
        const model::EntrySlot& slot = db.waitingSlots[i];
        // Unused slots and those of other Groups are skipped, so a Group can end up with no
        // waiting items.
        if (slot.entryInUse != 1 || slot.groupName != group) continue;
        QTreeWidgetItem* item = WithNameBytes(
            NewItem(Shown(slot.entryName) + QStringLiteral(" (no key)"), kEntryImage), slot.entryName);
        item->setData(0, kWaitingRole, static_cast<int>(i));
        item->setForeground(0, QBrush(Qt::gray));
        item->setToolTip(0, QStringLiteral("No key named %1: it waits for one to be learned or imported")
                                .arg(Shown(slot.keyName)));
        items.append(item);
    }
    return items;
}

// The layout is measured for a narrow 8-point face. Where the system's sans font is wider, a set of
// neighbouring texts that would run into what follows them is set condensed, and smaller still if
// need be, all alike so that they still read as one column.
void FitWidth(const std::vector<QWidget*>& widgets, int width, bool resize = true) {
    // True when every widget's preferred width is no more than the limit.
    auto fits = [&] {
        return std::all_of(widgets.begin(), widgets.end(),
                           [&](QWidget* w) { return w->sizeHint().width() <= width; });
    };
    // Widgets that already fit keep their font untouched.
    if (widgets.empty() || fits()) return;
    QFont font = widgets.front()->font();
    font.setStretch(QFont::Condensed);
    // A font set in points reports pixelSize -1. It is converted to the size it renders at, so the
    // loop can step it down one pixel at a time.
    if (font.pixelSize() < 0) font.setPixelSize(QFontInfo(font).pixelSize());
    constexpr int kSmallestPixelSize = 9;
    // The font is applied at least once. For example, a 13 px face that fits at 11 px once
    // condensed goes through 13, 12 and 11. The loop stops at 9 px even if the widgets still do
    // not fit.
    for (;;) {
        for (QWidget* widget : widgets) widget->setFont(font);
        if (fits() || font.pixelSize() <= kSmallestPixelSize) break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    // ShowEntry passes false so its value label keeps the geometry BuildEntryInfo gave it.
    if (!resize) return;
    for (QWidget* widget : widgets) widget->adjustSize();
}

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    // The position is in dialog units, and the size comes from the text.
    label->move(DuPoint(x, y));
    label->adjustSize();
    return label;
}

QGroupBox* AddGroupBox(QWidget* parent, const QString& title, QRect rect) {
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(rect);
    return box;
}

// A read-only, frameless value box in the panel colour with green text. It takes focus only on a
// click, so Tab passes it by.
QLineEdit* AddGreenValueBox(QWidget* parent, QRect rect) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(rect);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, kPanelColour);
    palette.setColor(QPalette::Text, kStatusGreenColour);
    edit->setPalette(palette);
    return edit;
}

// The whole text of a value that does not fit its widget, else nothing.
QString ClippedText(const QWidget* value) {
    const auto* edit = qobject_cast<const QLineEdit*>(value);
    const auto* label = qobject_cast<const QLabel*>(value);
    const QString text = edit != nullptr ? edit->text() : label != nullptr ? label->text() : QString();
    const int margins = edit != nullptr ? 4 : 0;  // the line edit's own text margins
    // Example: a path advancing 140 px in a 136 px line edit gives 140 + 4 > 136, so the whole
    // path comes back for the tooltip. The same path in a 150 px edit gives nothing.
    return value->fontMetrics().horizontalAdvance(text) + margins > value->width() ? text : QString();
}

// Unlike AddLabel, the value's geometry is given whole, so a long value is cut to its place
// instead of widening it.
StatusLabel* AddStatusValue(QWidget* parent, QRect rect) {
    auto* label = new StatusLabel(parent);
    label->setGeometry(rect);
    label->SetColourMode(0);
    return label;
}

}  // namespace

// For example "Games" gives: Error : No Group "Games" yet: add an Entry to it first.
std::string NoSuchGroupMessage(const std::string& groupName) {
    return "Error : No Group \"" + groupName + "\" yet: add an Entry to it first";
}

// The caption of the Entry Info Window row; any other action kind leaves that row blank.
std::string WindowText(const model::EntrySlot& slot) {
    switch (slot.actionKind) {
        case model::kTopWindow:
            return "Top Window";
        case model::kTargetWindow:
            return "Specific Window";
        case model::kLaunchApplication:
            return "Launch Application";
        default:
            return {};
    }
}

// For a launch, the path; for a target window, which matchers are ticked; for anything else,
// nothing.
std::string InfoText(const model::EntrySlot& slot) {
    if (slot.actionKind == model::kLaunchApplication) return slot.applicationPath;
    if (slot.actionKind != model::kTargetWindow) return {};
    // Both matchers ticked give the combined text; with neither ticked the Info row stays blank.
    if (slot.matchByClass == 1 && slot.matchByTitle == 1) return " Title + Class";
    if (slot.matchByClass == 1) return "Class";
    if (slot.matchByTitle == 1) return "Title";
    return {};
}

// BuildLayout must run first: ChooseTopWindow ticks a radio it creates, and RebuildFromModel fills
// the tree and key list it creates.
EntriesPage::EntriesPage(model::KeyDatabase& db, model::MessageSink& sink,
                         std::function<void()> releaseSystemKeyMode,
                         std::unique_ptr<platform::WindowPicker> picker, QWidget* parent)
    : Page(parent), db_(db), sink_(sink), releaseSystemKeyMode_(std::move(releaseSystemKeyMode)) {
    // The default chooser can be replaced before Browse is pressed.
    chooseFile_ = [](QWidget* parentWidget, const QString& filter) {
        return ChooseFileToOpen(parentWidget, QStringLiteral("Choose the Program or Document to Launch"),
                                filter);
    };
    // The picker is held here until the Entry target dialog is first built, which takes it over.
    targetPicker_ = std::move(picker);
    BuildLayout();
    ChooseTopWindow();
    RebuildFromModel();
}

EntriesPage::~EntriesPage() = default;

// Built on first need. The picker is moved into it, so targetPicker_ is empty from then on. A
// read-only choice made before the dialog existed is applied now; later ones go straight through
// SetReadOnlyStrings.
TargetWindowDialog* EntriesPage::targetWindowDialog() {
    if (targetDialog_ == nullptr) {
        targetDialog_ = new TargetWindowDialog(sink_, std::move(targetPicker_), this);
        if (readOnlyStrings_) targetDialog_->SetReadOnlyStrings(*readOnlyStrings_);
    }
    return targetDialog_;
}

// A second dialog of its own, so a Group's window and an Entry's target window never share values.
// It ignores readOnlyStrings_.
TargetWindowDialog* EntriesPage::groupWindowDialog() {
    if (groupWindowDialog_ == nullptr) {
        // The Group's window is picked the same way; it is always typed freely.
        groupWindowDialog_ = new TargetWindowDialog(sink_, TargetWindowDialog::SystemWindowPicker(), this);
        groupWindowDialog_->setWindowTitle(QStringLiteral("Group Window"));
        groupWindowDialog_->SetInfoLines({QStringLiteral("1) Drag and drop right hand side \"TARGET\""),
                                          QStringLiteral(" icon over the application's window."),
                                          QStringLiteral("2) While a window that matches is in front,"),
                                          QStringLiteral("this Group is the active one.")});
        groupWindowDialog_->SetReadOnlyStrings(false);
    }
    return groupWindowDialog_;
}

void EntriesPage::BuildLayout() {
    tree_ = new QTreeWidget(this);
    // A little shorter than the editor beside it, to leave Entry Info one line per value.
    tree_->setGeometry(DuRect(10, 11, 215, 150));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setIconSize(QSize(kTreeImageWidth, kTreeImageWidth));
    // Any change of the current item, by mouse or keyboard, shows it and fills the editor.
    // RebuildFromModel blocks these signals so that a rebuild does not refill the editor.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { ShowSelectedItem(current); });

    AddGroupBox(this, QStringLiteral("Group"), DuRect(235, 35, 158, 32));
    // The editor's captions start nearer the boxes' frames, so that "Group Name" fits in the face of
    // its neighbours.
    FitWidth({AddLabel(this, QStringLiteral("Group Name"), 243, 49)}, DuX(296 - 243) - 3);
    groupNameBox_ = new QLineEdit(this);
    groupNameBox_->setGeometry(DuRect(296, 46, 89, 14));

    AddGroupBox(this, QStringLiteral("Entry"), DuRect(235, 70, 158, 68));
    AddLabel(this, QStringLiteral("Name"), 243, 85);
    entryNameBox_ = new QLineEdit(this);
    entryNameBox_->setGeometry(DuRect(296, 81, 89, 14));
    AddLabel(this, QStringLiteral("Key"), 243, 102);
    keyList_ = new GroupCombo(this);
    keyList_->setGeometry(DuRect(296, 99, 90, 14));
    // The key list's pictures are cut 17 px wide from the small key strip.
    keyList_->SetImageList(skin::kKeyImageSmall, kKeyImageWidth);
    AddLabel(this, QStringLiteral("Command"), 243, 120);
    commandBox_ = new KeyCaptureEdit(this);
    commandBox_->setGeometry(DuRect(296, 117, 75, 13));
    // Every key pressed in the box is recorded, so emptying it takes a button of its own.
    auto* clearCommand = new QToolButton(this);
    clearCommand->setObjectName(QStringLiteral("clearCommandButton"));
    clearCommand->setText(QStringLiteral("\u00D7"));
    clearCommand->setToolTip(
        QStringLiteral("Clear the command. Delete pressed alone in the box clears it too; "
                       "with a modifier, Delete is recorded like Backspace and every other key."));
    clearCommand->setGeometry(DuRect(373, 117, 13, 13));
    clearCommand->setFocusPolicy(Qt::NoFocus);
    // The button goes straight to the box's Clear; it takes no focus, so the box keeps its focus
    // while it is pressed.
    connect(clearCommand, &QToolButton::clicked, commandBox_, &KeyCaptureEdit::Clear);

    AddGroupBox(this, QStringLiteral("Action"), DuRect(235, 141, 158, 89));
    topWindowButton_ = new QRadioButton(QStringLiteral("Command to Top Window"), this);
    topWindowButton_->move(DuPoint(244, 151));
    targetWindowButton_ = new QRadioButton(QStringLiteral("Command to Target Window"), this);
    targetWindowButton_->move(DuPoint(244, 167));
    settingsButton_ = new QPushButton(QStringLiteral("Settings"), this);
    settingsButton_->setGeometry(DuRect(350, 166, 38, 14));
    launchButton_ = new QRadioButton(QStringLiteral("Launch An Application"), this);
    launchButton_->move(DuPoint(244, 183));
    applicationPathBox_ = new QLineEdit(this);
    applicationPathBox_->setGeometry(DuRect(256, 198, 87, 14));
    browseButton_ = new QPushButton(QStringLiteral("Browse"), this);
    browseButton_->setGeometry(DuRect(350, 198, 38, 14));
    repeatDelayBox_ = new QCheckBox(QStringLiteral("Enable Repeat Delay"), this);
    repeatDelayBox_->move(DuPoint(244, 215));
    // The radio texts end where the "Settings" and "Browse" buttons begin.
    FitWidth({topWindowButton_, targetWindowButton_, launchButton_}, DuX(350 - 244) - 3);
    // Beside it: when the Entry runs during a press.
    whenBox_ = new QComboBox(this);
    whenBox_->setGeometry(DuRect(329, 213, 59, 14));
    whenBox_->setAccessibleName(QStringLiteral("When"));
    whenBox_->setToolTip(
        QStringLiteral("When: the Entry runs as the button is pressed, again and again while "
                       "it is held, once it is held long, or on a double press"));
    // Rows are added in this order. StoreEntry casts the row index to an EntryTrigger and
    // LoadEditor casts it back, so the rows must follow the enum's values.
    for (model::EntryTrigger trigger : {model::EntryTrigger::kPress, model::EntryTrigger::kHold,
                                        model::EntryTrigger::kLong, model::EntryTrigger::kDouble})
        whenBox_->addItem(QString::fromUtf8(model::EntryTriggerLabel(trigger)));
    // The box stays hidden until SetEntryTriggers gives a trigger store.
    whenBox_->setVisible(false);
    FitWidth({repeatDelayBox_}, DuX(329 - 244) - 3);
    // The buttons are grouped so that checking one unchecks the other two.
    auto* actions = new QButtonGroup(this);
    actions->addButton(topWindowButton_);
    actions->addButton(targetWindowButton_);
    actions->addButton(launchButton_);
    connect(topWindowButton_, &QRadioButton::clicked, this, &EntriesPage::ChooseTopWindow);
    connect(targetWindowButton_, &QRadioButton::clicked, this, &EntriesPage::ChooseTargetWindow);
    connect(launchButton_, &QRadioButton::clicked, this, &EntriesPage::ChooseLaunchApplication);
    connect(settingsButton_, &QPushButton::clicked, this, &EntriesPage::OpenTargetWindowSettings);
    connect(browseButton_, &QPushButton::clicked, this, &EntriesPage::BrowseApplication);

    // Add and Delete are skin pictures with no frame, sized to their icons.
    auto* add = new SkinButton(this);
    add->move(DuPoint(326, 233));
    add->SetIcons(skin::kAddLit, skin::kAddDark);
    add->SetTransparent();
    add->SetBorder(false);
    add->SizeToIcon();
    add->setAccessibleName(QStringLiteral("Add"));
    addButton_ = add;
    auto* remove = new SkinButton(this);
    remove->move(DuPoint(231, 10));
    remove->SetIcons(skin::kDeleteLit, skin::kDeleteDark);
    remove->SetTransparent();
    remove->SetBorder(false);
    remove->SizeToIcon();
    remove->setAccessibleName(QStringLiteral("Delete"));
    deleteButton_ = remove;
    // Beside Add: stores the editor over the selected Entry instead of adding one.
    updateButton_ = new QPushButton(QStringLiteral("Update"), this);
    updateButton_->setGeometry(DuRect(272, 236, 48, 14));
    updateButton_->setToolTip(QStringLiteral("Replace the selected Entry with the values above"));
    connect(updateButton_, &QPushButton::clicked, this, &EntriesPage::UpdateEntry);
    connect(addButton_, &QAbstractButton::clicked, this, &EntriesPage::AddEntry);
    connect(deleteButton_, &QAbstractButton::clicked, this, &EntriesPage::DeleteEntry);

    // Right of Delete: the window that makes the Group in the Group box active.
    groupWindowButton_ = new QPushButton(QStringLiteral("Group Window"), this);
    groupWindowButton_->setGeometry(DuRect(312, 16, 60, 14));
    groupWindowButton_->setVisible(false);
    connect(groupWindowButton_, &QPushButton::clicked, this, &EntriesPage::OpenGroupWindow);
    auto* clearGroupWindow = new QToolButton(this);
    clearGroupWindow->setObjectName(QStringLiteral("clearGroupWindowButton"));
    clearGroupWindow->setText(QStringLiteral("\u00D7"));
    clearGroupWindow->setToolTip(QStringLiteral("The Group follows no window"));
    clearGroupWindow->setGeometry(DuRect(375, 16, 13, 14));
    clearGroupWindow->setFocusPolicy(Qt::NoFocus);
    clearGroupWindow->setVisible(false);
    connect(clearGroupWindow, &QToolButton::clicked, this, &EntriesPage::ClearGroupWindow);
    clearGroupWindowButton_ = clearGroupWindow;
    // Each keystroke in the Group Name box updates the tooltip and whether Clear is enabled, for
    // the Group whose name is typed.
    connect(groupNameBox_, &QLineEdit::textChanged, this, [this] { ShowGroupWindowRule(); });

    BuildEntryInfo();
    // Tab runs from Group Name to Entry Name, then to Key and then to Command.
    setTabOrder(groupNameBox_, entryNameBox_);
    setTabOrder(entryNameBox_, keyList_);
    setTabOrder(keyList_, commandBox_);
}

void EntriesPage::BuildEntryInfo() {
    // One value per line across the whole box: "Launch Application" and a path get the room to be
    // read in the page's own face, and the captions keep it too.
    AddGroupBox(this, QStringLiteral("Entry Info"), DuRect(10, 164, 215, 88));
    constexpr const char* kCaptions[] = {"Entry Name", "Group Name", "Key Name", "Command",
                                         "Window",     "Info",       "When"};
    // Columns and rows in dialog units. For example, the value width is 220 - 73 = 147 units,
    // which DuX makes 220 px.
    constexpr int kCaptionX = 19;
    constexpr int kColonX = 68;
    constexpr int kValueX = 73;
    constexpr int kValueWidth = 220 - kValueX;
    constexpr int kFirstRowY = 178;
    constexpr int kRowStep = 10;
    std::vector<QWidget*> captions;
    for (int row = 0; row < 7; ++row) {
        const int y = kFirstRowY + row * kRowStep;
        captions.push_back(AddLabel(this, QString::fromUtf8(kCaptions[row]), kCaptionX, y));
        AddLabel(this, QStringLiteral(":"), kColonX, y);
    }
    // The captions must end before the colons: DuX(68 - 19) = 73 px, less 2, so 71 px.
    FitWidth(captions, DuX(kColonX - kCaptionX) - 2);
    const auto valueRect = [&](int row, int height) {
        // The rows' bottoms line up. For example, row 3 at y = 178 + 30 = 208 with height 10
        // starts at 207, one unit above the 9-high labels.
        return DuRect(kValueX, kFirstRowY + row * kRowStep - (height - 9), kValueWidth, height);
    };
    infoEntryName_ = AddStatusValue(this, valueRect(0, 9));
    infoGroupName_ = AddStatusValue(this, valueRect(1, 9));
    infoKeyName_ = AddStatusValue(this, valueRect(2, 9));
    infoCommand_ = AddGreenValueBox(this, valueRect(3, 10));
    infoWindow_ = AddStatusValue(this, valueRect(4, 9));
    infoText_ = AddGreenValueBox(this, valueRect(5, 10));
    infoWhen_ = AddStatusValue(this, valueRect(6, 9));
}

// The seven shown values, in caption order, When included.
std::vector<QString> EntriesPage::entryInfo() const {
    return {infoEntryName_->text(), infoGroupName_->text(), infoKeyName_->text(), infoCommand_->text(),
            infoWindow_->text(),    infoText_->text(),      infoWhen_->text()};
}

void EntriesPage::SetEntryTriggers(model::EntryTriggers* triggers, std::function<bool()> save) {
    // A null store hides the When box, and TriggerOf then gives press for every Entry.
    entryTriggers_ = triggers;
    saveEntryTriggers_ = std::move(save);
    whenBox_->setVisible(triggers != nullptr);
}

model::EntryTrigger EntriesPage::TriggerOf(const model::EntrySlot& slot) const {
    // The trigger is looked up by Group and key name, not by slot index, so it survives slot
    // moves.
    return entryTriggers_ != nullptr ? entryTriggers_->Of(slot.groupName, slot.keyName)
                                     : model::EntryTrigger::kPress;
}

void EntriesPage::SetReadOnlyStrings(bool readOnly) {
    // Kept for a target dialog built later; an existing one is told at once.
    readOnlyStrings_ = readOnly;
    if (targetDialog_ != nullptr) targetDialog_->SetReadOnlyStrings(readOnly);
}

// --- Group windows ---

void EntriesPage::SetGroupWindowRules(model::GroupWindowRules* rules, std::function<bool()> save) {
    // A null store hides both Group window buttons and leaves ShowGroupWindowRule doing nothing.
    groupWindowRules_ = rules;
    saveGroupWindowRules_ = std::move(save);
    groupWindowButton_->setVisible(rules != nullptr);
    clearGroupWindowButton_->setVisible(rules != nullptr);
    ShowGroupWindowRule();
}

std::optional<std::string> EntriesPage::GroupForWindowRule() {
    // The name is trimmed as in ShowGroupWindowRule, so the rule that is looked up is the one the
    // tooltip describes.
    const std::string name = TrimBlanks(TextOf(groupNameBox_));
    if (name.empty()) {
        sink_.Notify(kGroupNameEmptyMessage);
        return std::nullopt;
    }
    // Only a name the database knows as a Group gets a rule; otherwise the user is told and
    // nothing opens.
    if (db_.FindGroup(name) < 0) {
        sink_.Notify(NoSuchGroupMessage(name));
        return std::nullopt;
    }
    return name;
}

bool EntriesPage::StoreGroupWindowRule(const std::function<bool(model::GroupWindowRules&)>& change) {
    // With no store there is nothing to change, and false is returned.
    if (groupWindowRules_ == nullptr) return false;
    // A full copy is taken so that a failed save can put everything back.
    const model::GroupWindowRules before = *groupWindowRules_;
    // A change that reports nothing changed counts as success and is not saved.
    if (!change(*groupWindowRules_)) return true;
    // Not written, not changed: what the page shows is what the file holds.
    if (saveGroupWindowRules_ && !saveGroupWindowRules_()) {
        *groupWindowRules_ = before;
        return false;
    }
    ShowGroupWindowRule();
    // A selected Group item refreshes its Entry Info only; the editor keeps what the user typed.
    if (QTreeWidgetItem* current = tree_->currentItem(); current != nullptr && Depth(current) == 1)
        ShowItem(current, false);
    return true;
}

void EntriesPage::OpenGroupWindow() {
    if (groupWindowRules_ == nullptr) return;
    const std::optional<std::string> group = GroupForWindowRule();
    if (!group) return;
    const model::GroupWindowRule* rule = groupWindowRules_->Find(*group);
    TargetWindowDialog* dialog = groupWindowDialog();
    // Each matcher starts ticked when the rule has text for it.
    if (rule != nullptr)
        dialog->SetWindowValues(rule->windowClass, rule->windowTitle, rule->windowClass.empty() ? 0 : 1,
                                rule->windowTitle.empty() ? 0 : 1);
    else
        dialog->SetWindowValues("", "", 1, 0);  // an application is most often known by its class
    // Cancel changes nothing.
    if (dialog->Run() != QDialog::Accepted) return;
    // Only the ticked matchers' texts are kept in the new rule.
    model::GroupWindowRule chosen{*group, dialog->matchByClass() ? dialog->windowClass() : "",
                                  dialog->matchByTitle() ? dialog->windowTitle() : ""};
    // The ticked matcher's own text is empty: such a rule would match nothing.
    if (chosen.windowClass.empty() && chosen.windowTitle.empty()) return sink_.Notify(kNoTargetWindowMessage);
    // The save result is not used here; StoreGroupWindowRule has already restored the store if the
    // save failed.
    StoreGroupWindowRule([&](model::GroupWindowRules& rules) { return rules.Set(chosen); });
}

void EntriesPage::ClearGroupWindow() {
    if (groupWindowRules_ == nullptr) return;
    // The trimmed name is passed as it is, an empty one included. The Clear button is disabled
    // whenever ShowGroupWindowRule found no rule for this name.
    const std::string name = TrimBlanks(TextOf(groupNameBox_));
    StoreGroupWindowRule([&](model::GroupWindowRules& rules) { return rules.Clear(name); });
}

void EntriesPage::ShowGroupWindowRule() {
    if (groupWindowRules_ == nullptr) return;
    const std::string name = TrimBlanks(TextOf(groupNameBox_));
    // An empty name looks nothing up, so Clear is disabled.
    const model::GroupWindowRule* rule = name.empty() ? nullptr : groupWindowRules_->Find(name);
    const QString group = QString::fromStdString(name);
    groupWindowButton_->setToolTip(
        name.empty() ? QStringLiteral("The window that makes the Group in the Group Name box active")
        : rule != nullptr
            ? QStringLiteral("Group %1 is active while the window with %2 is in front")
                  .arg(group, QString::fromStdString(model::DescribeRuleWindow(*rule)))
            : QStringLiteral("Group %1 follows no window: choose the window that makes it active")
                  .arg(group));
    clearGroupWindowButton_->setEnabled(rule != nullptr);
}

// --- Rendering the model ---

std::vector<std::string> EntriesPage::EntryNamesInOrder(int group) {
    // Names of the used table slots come first, in slot order, then the Group's further Entries.
    std::vector<std::string> names;
    for (int k = 0; k < model::kSlotsPerGroup; ++k) {
        if (db_.Slot(group, k).entryInUse == 1) names.push_back(db_.Slot(group, k).entryName);
    }
    for (const model::MoreEntry& more : db_.moreEntries.OfGroup(db_.groupNames()[group]))
        names.push_back(more.entry.entryName);
    // Calling this also rewrites the remembered order, so DeleteGroup's call to build its question
    // does this too.
    std::vector<std::string>& order = entryOrder_[db_.groupNames()[group]];
    auto rank = [&](const std::string& name) {
        auto found = std::find(order.begin(), order.end(), name);
        return found - order.begin();  // Entries the page has not seen added (loaded ones) go last
    };
    // Names not yet in the order rank as order.size() and, the sort being stable, keep their
    // collected order after the known ones. Example: order {B, A} and names {A, C, B} give ranks
    // 1, 2 and 0, so B, A, C.
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    // The result replaces the order, so names that have gone drop out and new ones get a fixed
    // place.
    order = names;
    return names;
}

void EntriesPage::RebuildFromModel() {
    // Selection and collapsed Groups are kept by name: indices move when Groups or keys go.
    std::string selectedGroup;
    std::string selectedEntry;
    int selectedDepth = -1;
    if (QTreeWidgetItem* current = tree_->currentItem()) {
        selectedDepth = Depth(current);
        selectedGroup = selectedDepth == 2 ? NameBytes(current->parent()) : NameBytes(current);
        selectedEntry = selectedDepth == 2 ? NameBytes(current) : std::string();
    }
    // Read before the old items are cleared; on the first build root_ is null and nothing is
    // recorded.
    bool rootCollapsed = root_ != nullptr && !root_->isExpanded();
    std::set<std::string> collapsed;
    for (int i = 0; root_ != nullptr && i < root_->childCount(); ++i) {
        QTreeWidgetItem* group = root_->child(i);
        // Only Groups with children are recorded as collapsed; an empty Group comes back expanded.
        if (group->childCount() > 0 && !group->isExpanded()) collapsed.insert(NameBytes(group));
    }

    QTreeWidgetItem* reselect = nullptr;
    {
        // Clearing the tree and setting the current item would emit currentItemChanged, which
        // fills the editor; the reselected item is shown later with fillEditor false.
        QSignalBlocker blocker(tree_);
        tree_->clear();
        // The whole tree is built apart and handed to the view at once: thousands of Entries put in
        // one by one would each be announced to it.
        root_ = NewItem(kRootText, kRootImage);
        // ROOT is only reselected if ROOT was selected before.
        if (selectedDepth == 0) reselect = root_;
        std::set<std::string> liveGroups;
        QList<QTreeWidgetItem*> groupItems;
        std::vector<bool> expanded;
        for (int g = 0; g < db_.groupCount(); ++g) {
            const std::string& name = db_.groupNames()[g];
            liveGroups.insert(name);
            QTreeWidgetItem* groupItem = WithNameBytes(NewItem(Shown(name), kGroupImage), name);
            // The Group is found again by its stored bytes, not by its position.
            if (selectedDepth == 1 && name == selectedGroup) reselect = groupItem;
            QList<QTreeWidgetItem*> entryItems;
            for (const std::string& entry : EntryNamesInOrder(g)) {
                QTreeWidgetItem* entryItem = WithNameBytes(NewItem(Shown(entry), kEntryImage), entry);
                if (selectedDepth == 2 && name == selectedGroup && entry == selectedEntry)
                    reselect = entryItem;
                entryItems.append(entryItem);
            }
            // The Group's waiting Entries go after its table and further Entries.
            entryItems.append(WaitingEntryItems(db_, name));
            groupItem->addChildren(entryItems);
            groupItems.append(groupItem);
            // A Group StoreEntry just stored into opens even if it was collapsed. A Group not seen
            // before opens too, since it is not in collapsed.
            expanded.push_back(expandGroups_.count(name) > 0 || collapsed.count(name) == 0);
        }
        // Groups that only waiting Entries still name, greyed after the others.
        for (const model::EntrySlot& slot : db_.waitingSlots) {
            // insert reports false for a Group already listed, so each waiting-only Group is made
            // once. All its waiting Entries come from the single WaitingEntryItems call.
            if (slot.entryInUse != 1 || !liveGroups.insert(slot.groupName).second) continue;
            QTreeWidgetItem* groupItem =
                WithNameBytes(NewItem(Shown(slot.groupName), kGroupImage), slot.groupName);
            groupItem->setForeground(0, QBrush(Qt::gray));
            groupItem->addChildren(WaitingEntryItems(db_, slot.groupName));
            groupItems.append(groupItem);
            expanded.push_back(true);
        }
        root_->addChildren(groupItems);
        tree_->addTopLevelItem(root_);
        // Expansion is set once root_ is in the view; expanded lines up with groupItems by index.
        for (int g = 0; g < static_cast<int>(groupItems.size()); ++g) groupItems[g]->setExpanded(expanded[g]);
        root_->setExpanded(!rootCollapsed);
        // The expand requests last for one rebuild only.
        expandGroups_.clear();
        // The remembered order of every Group no longer shown is dropped; waiting-only Groups
        // count as shown.
        std::erase_if(entryOrder_, [&](const auto& entry) { return liveGroups.count(entry.first) == 0; });
        // A null reselect leaves no current item.
        tree_->setCurrentItem(reselect);
    }

    // The chosen key stays chosen by its name (unique), also when keys before it were deleted.
    QString keySelection = keyList_->currentIndex() >= 0 ? keyList_->currentText() : QString();
    {
        QSignalBlocker blocker(keyList_);
        keyList_->clear();
        for (const std::string& name : db_.keyNames()) keyList_->AppendItem(Shown(name));
        // A key that is gone gives -1 from findText, so nothing is chosen.
        keyList_->setCurrentIndex(keySelection.isEmpty() ? -1 : keyList_->findText(keySelection));
    }

    // The shown Entry may have moved to another slot or Group; show it (and record it) afresh, leaving
    // the editor's boxes as the user left them.
    if (reselect != nullptr) {
        // Records selected_ afresh without touching the editor.
        ShowItem(reselect, false);
    } else {
        // With nothing selected the info is blanked and selected_ is reset, so Update and Delete
        // refuse until an Entry is chosen.
        ClearEntryInfo();
        selected_ = SelectedEntry{};
    }
}

// --- Editing ---

model::EntrySlot EntriesPage::ActionFromEditor() {
    model::EntrySlot entry;
    // Repeat delay is kept for every kind of action.
    entry.repeatDelayEnabled = repeatDelayBox_->isChecked() ? 1 : 0;
    // A launch keeps only its path; any captured command is left out.
    if (launchButton_->isChecked()) {
        entry.actionKind = model::kLaunchApplication;
        entry.applicationPath = TextOf(applicationPathBox_);
        return entry;
    }
    // For the two command actions the key codes and text come from the capture box. Without the
    // target radio, actionKind stays as the EntrySlot default.
    entry.keyCodes = commandBox_->FirstKeyCodes();
    entry.commandText = commandBox_->captureText();
    if (targetWindowButton_->isChecked()) {
        entry.actionKind = model::kTargetWindow;
        // The dialog is built if this is the first time, so an Entry never opened in Settings gets
        // the dialog's starting values.
        TargetWindowDialog* target = targetWindowDialog();
        entry.windowClass = target->windowClass();
        entry.windowTitle = target->windowTitle();
        entry.matchByClass = target->matchByClass();
        entry.matchByTitle = target->matchByTitle();
    }
    return entry;
}

// No place means a new Entry.
void EntriesPage::AddEntry() { StoreEntry(std::nullopt); }

// The place comes from selected_, which SelectionIsCurrentEntry has just checked against the tree
// and the table.
void EntriesPage::UpdateEntry() {
    if (!SelectionIsCurrentEntry()) return sink_.Notify(kNoEntrySelectedMessage);
    StoreEntry(model::SlotPlace{selected_.group, selected_.key, selected_.more});
}

void EntriesPage::StoreEntry(std::optional<model::SlotPlace> replacing) {
    // -1 when no key is chosen, with an empty key name.
    const int key = keyList_->currentIndex();
    // The names are passed untrimmed. A When index of -1 is clamped to 0, the first row.
    const model::EntryDraft draft{TextOf(groupNameBox_),
                                  TextOf(entryNameBox_),
                                  key,
                                  key >= 0 ? keyList_->itemText(key).toStdString() : std::string(),
                                  ActionFromEditor(),
                                  static_cast<model::EntryTrigger>(std::max(0, whenBox_->currentIndex()))};
    const model::StoreEntryResult stored = model::StoreEntry(db_, draft, replacing, sink_, entryTriggers_);
    // When the store refuses, nothing on the page changes.
    if (!stored.stored()) return;
    // The trigger store is saved only when StoreEntry reports a change there.
    if (stored.triggersChanged && saveEntryTriggers_) saveEntryTriggers_();
    const std::string& groupName = stored.groupName;
    // The Entry keeps its place in its Group's list under its new name.
    const bool sameGroup = stored.replaced && stored.replacedGroupName == groupName;
    // Renaming within a Group swaps the name in place. For example, with order {A, B, C}, updating
    // B to D gives {A, D, C}. A new Entry, or one moved to another Group, goes to the end of that
    // Group's list.
    if (sameGroup) {
        std::vector<std::string>& order = entryOrder_[groupName];
        std::replace(order.begin(), order.end(), stored.replacedEntryName, stored.entryName);
    } else {
        entryOrder_[groupName].push_back(stored.entryName);
    }
    // The order and the expand request must be set before Changed, since the rebuild reads both.
    expandGroups_.insert(groupName);
    if (releaseSystemKeyMode_) releaseSystemKeyMode_();
    Changed();
    // After an Update the changed Entry is selected again; a newly added Entry is not.
    if (stored.replaced) SelectEntryItem(groupName, stored.entryName);
}

bool EntriesPage::SelectionIsCurrentEntry() const {
    QTreeWidgetItem* item = tree_->currentItem();
    // Only an Entry item can be the recorded Entry.
    if (item == nullptr || Depth(item) != 2) return false;
    const std::string text = NameBytes(item);
    int group = selected_.group;
    int key = selected_.key;
    // A further Entry must still sit under the same Group index and still be found, under the same
    // name, at its recorded place.
    if (selected_.more) {
        if (group < 0 || group >= db_.groupCount() || root_->indexOfChild(item->parent()) != group)
            return false;
        const std::optional<model::EntrySlot> more =
            db_.moreEntries.Find(selected_.slot.groupName, selected_.slot.keyName, *selected_.more);
        return more && more->entryName == text && text == selected_.slot.entryName;
    }
    // The record must still be this very Entry in the table: changing anything else would lose data.
    return text == selected_.slot.entryName && model::KeyDatabase::IsValidSlot(group, key) &&
           group < db_.groupCount() && root_->indexOfChild(item->parent()) == group &&
           db_.Slot(group, key).entryInUse == 1 && db_.Slot(group, key).entryName == text;
}

// Matched by stored bytes. The signals are not blocked here, so the selection change shows the
// Entry and refills the editor. Nothing happens if the name is not found.
void EntriesPage::SelectEntryItem(const std::string& group, const std::string& entry) {
    for (int g = 0; g < root_->childCount(); ++g) {
        QTreeWidgetItem* groupItem = root_->child(g);
        if (NameBytes(groupItem) != group) continue;
        for (int e = 0; e < groupItem->childCount(); ++e)
            if (NameBytes(groupItem->child(e)) == entry) return tree_->setCurrentItem(groupItem->child(e));
    }
}

namespace {

// Only Yes counts; any other answer declines.
bool Confirmed(model::MessageSink& sink, const std::string& question) {
    return sink.Show(question, model::MessageButtons::kYesNo, model::MessageIcon::kQuestion) ==
           model::MessageAnswer::kYes;
}

}  // namespace

void EntriesPage::DeleteGroup(QTreeWidgetItem* item) {
    // The item's row must be a live Group index whose name still matches. Waiting-only Groups sit
    // after the database's Groups and return here.
    const int group = root_->indexOfChild(item);
    if (group < 0 || group >= db_.groupCount() || db_.groupNames()[group] != NameBytes(item)) return;
    const std::string name = db_.groupNames()[group];
    std::vector<std::string> entryNames;
    // The question lists the Entries as the user sees them, in tree order.
    for (const std::string& entry : EntryNamesInOrder(group)) entryNames.push_back(model::ShownText(entry));
    if (!Confirmed(sink_, model::DeleteGroupQuestion(model::ShownText(name), entryNames,
                                                     model::PortAssignmentsOf(db_, group))))
        return;
    db_.RemoveGroup(group);
    // The Group's remembered order and the selection go with it.
    entryOrder_.erase(name);
    selected_ = SelectedEntry{};
    Changed();
}

void EntriesPage::DeleteEntry() {
    QTreeWidgetItem* item = tree_->currentItem();
    // Delete on a Group item deletes the whole Group; ROOT and no selection do nothing.
    if (item != nullptr && Depth(item) == 1) return DeleteGroup(item);
    if (item == nullptr || Depth(item) != 2) return;
    // Only this Delete drops an Entry that waits for its key.
    if (const int waiting = WaitingIndex(item);
        waiting >= 0 && waiting < static_cast<int>(db_.waitingSlots.size())) {
        const model::EntrySlot& slot = db_.waitingSlots[waiting];
        if (!Confirmed(sink_, model::DeleteEntryQuestion(model::ShownText(slot.entryName),
                                                         model::ShownText(slot.groupName), false)))
            return;
        db_.waitingSlots.erase(db_.waitingSlots.begin() + waiting);
        return Changed();
    }
    if (!SelectionIsCurrentEntry()) return sink_.Notify(kNoEntrySelectedMessage);
    const bool more = selected_.more.has_value();
    // The third argument tells the question whether the Group leaves too; it is always false for a
    // further Entry.
    if (!Confirmed(sink_, model::DeleteEntryQuestion(
                              model::ShownText(selected_.slot.entryName),
                              model::ShownText(db_.groupNames()[selected_.group]),
                              !more && model::GroupGoesWithEntry(db_, selected_.group, selected_.key))))
        return;
    if (more) {
        db_.moreEntries.Remove(selected_.slot.groupName, selected_.slot.keyName, *selected_.more);
    } else {
        // A Group leaves with its last Entry unless it still owns PortAssignments; a further Entry of
        // the button takes the slot.
        const std::string triggersBefore = entryTriggers_ != nullptr ? entryTriggers_->Text() : "";
        model::DeleteEntry(db_, selected_.group, selected_.key, entryTriggers_);
        if (entryTriggers_ != nullptr && saveEntryTriggers_ && entryTriggers_->Text() != triggersBefore)
            saveEntryTriggers_();
    }
    // The deleted Entry can no longer be updated or deleted by way of selected_.
    selected_ = SelectedEntry{};
    Changed();
}

void EntriesPage::Changed() {
    // The flag is set before the rebuild, and the signal comes last, so listeners see the rebuilt
    // page.
    db_.databaseModified = true;
    RebuildFromModel();
    emit databaseChanged();
}

// --- Showing ---

void EntriesPage::ClearEntryInfo() {
    // The When value is cleared too, but its tooltip is left as it is: InfoValues does not list
    // it.
    for (StatusLabel* label : {infoEntryName_, infoGroupName_, infoKeyName_, infoWindow_})
        label->SetText(QString());
    infoCommand_->clear();
    infoText_->clear();
    infoWhen_->SetText(QString());
    for (QWidget* value : InfoValues()) value->setToolTip(QString());
}

// The six values that can get a clipped-text tooltip; When is not among them.
std::vector<QWidget*> EntriesPage::InfoValues() const {
    return {infoEntryName_, infoGroupName_, infoKeyName_, infoCommand_, infoWindow_, infoText_};
}

// A choice in the tree also fills the editor.
void EntriesPage::ShowSelectedItem(QTreeWidgetItem* item) { ShowItem(item, true); }

void EntriesPage::ShowItem(QTreeWidgetItem* item, bool fillEditor) {
    if (item == nullptr) return;
    // The name is trimmed before it is compared with the stored names below.
    const std::string name = TrimBlanks(NameBytes(item));
    int depth = Depth(item);
    if (depth < 2) {
        ClearEntryInfo();
        // Selecting ROOT empties the Group Name box; selecting a Group puts its name there.
        if (fillEditor) groupNameBox_->setText(depth == 0 ? QString() : Shown(name));
        // A Group that follows a window says which.
        const model::GroupWindowRule* rule =
            depth == 1 && groupWindowRules_ != nullptr ? groupWindowRules_->Find(name) : nullptr;
        // Without a rule a Group shows blank info.
        if (rule != nullptr) {
            infoGroupName_->SetText(item->text(0));
            infoWindow_->SetText(QStringLiteral("Group Window"));
            infoText_->setText(QString::fromStdString(model::DescribeRuleWindow(*rule)));
            infoText_->setCursorPosition(0);
            for (QWidget* value : InfoValues()) value->setToolTip(ClippedText(value));
        }
        return;
    }
    if (const int waiting = WaitingIndex(item);
        waiting >= 0 && waiting < static_cast<int>(db_.waitingSlots.size())) {
        // A waiting Entry resets selected_, so Update refuses it; only Delete, by its waiting
        // index, acts on it.
        const model::EntrySlot& slot = db_.waitingSlots[waiting];
        ClearEntryInfo();
        selected_ = SelectedEntry{};
        infoEntryName_->SetText(Shown(slot.entryName));
        infoGroupName_->SetText(Shown(slot.groupName));
        infoKeyName_->SetText(Shown(slot.keyName) + QStringLiteral(" (no key)"));
        return;
    }
    // The parent's row is the Group index; a waiting-only Group lies beyond groupCount and shows
    // nothing.
    const int group = root_->indexOfChild(item->parent());
    if (group < 0 || group >= db_.groupCount()) return ClearEntryInfo();
    // Table slots are searched before further Entries, so the slot wins if a name is in both.
    for (int k = 0; k < model::kSlotsPerGroup; ++k) {
        const model::EntrySlot& slot = db_.Slot(group, k);
        if (slot.entryInUse == 1 && slot.entryName == name)
            return ShowEntry(slot, group, k, std::nullopt, fillEditor);
    }
    if (const std::optional<model::MoreEntry> more = db_.moreEntries.Named(db_.groupNames()[group], name)) {
        const std::vector<std::string>& keys = db_.keyNames();
        // The key index is found by name among the key names; a name not there gives -1.
        const int key =
            static_cast<int>(std::find(keys.begin(), keys.end(), more->entry.keyName) - keys.begin());
        return ShowEntry(more->entry, group, key < db_.keyCount() ? key : -1, more->trigger, fillEditor);
    }
    ClearEntryInfo();
}

void EntriesPage::ShowEntry(const model::EntrySlot& slot, int group, int key,
                            std::optional<model::EntryTrigger> more, bool fillEditor) {
    // A further Entry carries its own trigger; a table Entry asks the trigger store.
    const model::EntryTrigger trigger = more ? *more : TriggerOf(slot);
    // selected_ is recorded on every show, with or without filling the editor.
    selected_ = SelectedEntry{slot, group, key, more};
    if (fillEditor) LoadEditor(slot, key, trigger);
    infoEntryName_->SetText(Shown(slot.entryName));
    infoGroupName_->SetText(Shown(slot.groupName));
    infoKeyName_->SetText(Shown(slot.keyName));
    infoCommand_->setText(QString::fromStdString(slot.commandText));
    // "Launch Application" is wider than its place in the system font; it alone is narrowed.
    infoWindow_->setFont(font());
    infoWindow_->setText(QString::fromStdString(WindowText(slot)));
    // Without resizing, the label keeps its place and only its font shrinks.
    FitWidth({infoWindow_}, infoWindow_->width(), false);
    infoWindow_->SetText(infoWindow_->text());
    infoText_->setText(QString::fromStdString(InfoText(slot)));
    infoWhen_->SetText(QString::fromUtf8(model::EntryTriggerLabel(trigger)));
    // The edits show the start of long values instead of their end.
    infoCommand_->setCursorPosition(0);
    infoText_->setCursorPosition(0);
    // A value wider than its place (a long launch path) can still be read whole.
    for (QWidget* value : InfoValues()) value->setToolTip(ClippedText(value));
}

void EntriesPage::LoadEditor(const model::EntrySlot& slot, int key, model::EntryTrigger trigger) {
    groupNameBox_->setText(Shown(slot.groupName));
    entryNameBox_->setText(Shown(slot.entryName));
    // A key index beyond the list, or -1, leaves no key chosen.
    keyList_->setCurrentIndex(key < keyList_->count() ? key : -1);
    commandBox_->ShowStoredCommand(slot.commandText, slot.keyCodes);
    applicationPathBox_->setText(QString::fromStdString(slot.applicationPath));
    repeatDelayBox_->setChecked(slot.repeatDelayEnabled == 1);
    whenBox_->setCurrentIndex(static_cast<int>(trigger));
    switch (slot.actionKind) {
        case model::kTargetWindow:
            // The dialog's values are set before the radio is chosen, so Settings opens on this
            // Entry's window.
            targetWindowDialog()->SetWindowValues(slot.windowClass, slot.windowTitle, slot.matchByClass,
                                                  slot.matchByTitle);
            ChooseTargetWindow();
            break;
        case model::kLaunchApplication:
            ChooseLaunchApplication();
            break;
        default:
            ChooseTopWindow();
            break;
    }
}

// --- Action choice ---

void EntriesPage::SetActionControls(bool settings, bool application) {
    // Settings is enabled only for a target window; the path box and Browse only for a launch.
    settingsButton_->setEnabled(settings);
    applicationPathBox_->setEnabled(application);
    browseButton_->setEnabled(application);
}

// Each Choose method ticks its radio as well, so LoadEditor and the constructor can call them
// directly.
void EntriesPage::ChooseTopWindow() {
    topWindowButton_->setChecked(true);
    SetActionControls(false, false);
}

void EntriesPage::ChooseTargetWindow() {
    targetWindowButton_->setChecked(true);
    SetActionControls(true, false);
}

void EntriesPage::ChooseLaunchApplication() {
    launchButton_->setChecked(true);
    SetActionControls(false, true);
}

// Cancel leaves the Entry as it was: the action stays "Command to Target Window" with its window.
void EntriesPage::OpenTargetWindowSettings() { targetWindowDialog()->Run(); }

void EntriesPage::BrowseApplication() {
    // With no chooser the result is empty. Whatever comes back, an empty string included, replaces
    // the box's text.
    QString path = chooseFile_ ? chooseFile_(this, QStringLiteral("All File (*.*)")) : QString();
    applicationPathBox_->setText(path);
}

}  // namespace zembrix::ui
