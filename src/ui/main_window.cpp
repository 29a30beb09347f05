#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWindow>
#include <utility>

#include "model/entry_rules.h"
#include "model/legacy_text.h"
#include "ui/about_page.h"
#include "ui/dialog_units.h"
#include "ui/group_combo.h"
#include "ui/group_cycling.h"
#include "ui/page.h"
#include "ui/skin_button.h"
#include "ui/skin_colours.h"
#include "ui/skin_resources.h"
#include "ui/status_label.h"
#include "ui/tray_kind.h"

namespace zembrix::ui {
namespace {

struct TabSpec {
    QRect place;  // dialog units
    int lit;
    int dark;
    const char* title;
};

const std::array<TabSpec, MainWindow::kPageCount> kTabs = {{
    {QRect(12, 26, 109, 19), skin::kTabEntriesLit, skin::kTabEntriesDark, "Application Control"},
    {QRect(125, 26, 95, 19), skin::kTabDeviceLit, skin::kTabDeviceDark, "Device Control"},
    {QRect(223, 26, 78, 19), skin::kTabKeysLit, skin::kTabKeysDark, "Learn Key"},
    {QRect(304, 26, 61, 19), skin::kTabSettingsLit, skin::kTabSettingsDark, "Settings"},
    {QRect(369, 26, 48, 19), skin::kTabAboutLit, skin::kTabAboutDark, "About"},
}};

struct StatusRow {
    const char* caption;
    QPoint label;  // dialog units
    QPoint value;  // dialog units
    MainWindow::StatusField field;
};

// Three rows twelve units apart, the first clear of the panel's frame; both columns on the same rows.
const StatusRow kStatusRows[] = {
    {"Entry Name", {70, 313}, {119, 313}, MainWindow::kEntryName},
    {"Group Name", {70, 325}, {119, 325}, MainWindow::kGroupName},
    {"Key Name", {70, 337}, {119, 337}, MainWindow::kKeyName},
    {"Command", {202, 313}, {244, 313}, MainWindow::kCommand},
    {"Window", {202, 325}, {244, 325}, MainWindow::kWindow},
    {"Port Data", {202, 337}, {244, 337}, MainWindow::kPortData},
};

constexpr QPoint kPageOrigin(18, 73);
constexpr int kBlinkPeriodMs = capture::SignalBlink::kPeriodMs;

QRect Du(const QRect& r) { return DuRect(r.x(), r.y(), r.width(), r.height()); }

// The status panel's texts are a size smaller than the pages', so that its captions and values
// fit the columns of the skin.
QFont PanelFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPixelSize(10);
    return font;
}

QLabel* PanelLabel(const QString& text, QPoint du, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(PanelFont(parent));
    label->move(DuPoint(du.x(), du.y()));
    label->adjustSize();
    return label;
}

int LampOf(capture::SignalBlink::Icon icon) {
    switch (icon) {
        case capture::SignalBlink::Icon::kSignalRed:
            return skin::kLampRed;
        case capture::SignalBlink::Icon::kSignalGreen:
            return skin::kLampGreen;
        case capture::SignalBlink::Icon::kIdleGrey:
            return skin::kLampGrey;
        case capture::SignalBlink::Icon::kUnchanged:
            break;
    }
    return 0;
}

}  // namespace

MainWindow::MainWindow(model::KeyDatabase& db, model::MessageSink& sink, capture::SignalBlink& blink,
                       MainWindowHooks hooks, QWidget* parent)
    : SkinnedWidget(skin::kMainSkin, parent), db_(db), sink_(sink), blink_(blink), hooks_(std::move(hooks)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    // The skin has one size. Said as equal smallest and largest sizes, it also makes tiling
    // compositors (sway, i3, Hyprland) float the window instead of stretching a tile around it.
    if (hasSkin()) setFixedSize(skinSize());
    ApplyPanelPalette(this);
    blinkTimer_.setInterval(kBlinkPeriodMs);
    connect(&blinkTimer_, &QTimer::timeout, this, &MainWindow::OnBlinkTick);
    connect(&repeatTimer_, &QTimer::timeout, this, &MainWindow::OnRepeatDelayTick);
    networkRowTimer_.setSingleShot(true);
    networkRowTimer_.setInterval(kNetworkRowIntervalMs);
    connect(&networkRowTimer_, &QTimer::timeout, this, &MainWindow::OnNetworkRowTick);
    BuildControls();
}

MainWindow::~MainWindow() {
    if (!ended_) End();
    if (hooks_.closePort) hooks_.closePort();
    RemoveTrayIcon();
    // Pages go in the order they were made, before the rest of the controls.
    for (Page*& page : pages_) {
        delete page;
        page = nullptr;
    }
}

// ----- Start-up ----------------------------------------------------------------------------

void MainWindow::BuildControls() {
    for (int p = 0; p < kPageCount; ++p) {
        auto* tab = new SkinButton(this);
        tab->setGeometry(Du(kTabs[p].place));
        tab->SetBorder(false, false);
        tab->SetTransparent(false);
        tab->setAccessibleName(QString::fromLatin1(kTabs[p].title));
        connect(tab, &SkinButton::clicked, this, [this, p] { SwitchPage(p); });
        tabs_[p] = tab;
    }
    minimiseButton_ = new SkinButton(this);
    minimiseButton_->setGeometry(DuRect(381, 3, 21, 11));
    minimiseButton_->SetBorder(false, false);
    minimiseButton_->setAccessibleName(QStringLiteral("Minimise"));
    connect(minimiseButton_, &SkinButton::clicked, this, [this] { showMinimized(); });
    closeButton_ = new SkinButton(this);
    closeButton_->setGeometry(DuRect(403, 3, 22, 11));
    closeButton_->SetBorder(false, false);
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton_, &SkinButton::clicked, this, &MainWindow::CloseByButton);

    indicator_ = new SkinButton(this);
    indicator_->setGeometry(DuRect(36, 321, 17, 14));
    indicator_->setFocusPolicy(Qt::NoFocus);

    BuildStatusPanel();

    PanelLabel(QStringLiteral("Active Group"), QPoint(349, 313), this);
    groupList_ = new GroupCombo(this);
    groupList_->setGeometry(DuX(329), DuY(325), DuX(77), groupList_->sizeHint().height());
    connect(groupList_, &QComboBox::currentIndexChanged, this, &MainWindow::OnGroupChosen);
}

void MainWindow::BuildStatusPanel() {
    for (const StatusRow& row : kStatusRows) {
        PanelLabel(QString::fromLatin1(row.caption), row.label, this);
        PanelLabel(QStringLiteral(":"), QPoint(row.value.x() - 4, row.label.y()), this);
        auto* value = new StatusLabel(this);
        value->setFont(PanelFont(this));
        value->setGeometry(DuX(row.value.x()), DuY(row.value.y()), DuX(75), DuY(8));
        statusValues_[row.field] = value;
    }
    // Under the "Active Group" list: the window that put the Group in force. The other value stays
    // empty.
    groupReason_ = new StatusLabel(this);
    groupReason_->setFont(PanelFont(this));
    groupReason_->setGeometry(DuX(329), DuY(348), DuX(77), DuY(8));
    auto* spare = new StatusLabel(this);
    spare->setGeometry(DuX(369), DuY(339), DuX(20), DuY(8));
    // A fourth row across the first two columns: the receiver that listens, or why none does.
    PanelLabel(QStringLiteral("Receiver"), QPoint(70, 349), this);
    PanelLabel(QStringLiteral(":"), QPoint(115, 349), this);
    receiverLine_ = new StatusLabel(this);
    receiverLine_->setFont(PanelFont(this));
    receiverLine_->setGeometry(DuX(119), DuY(349), DuX(200), DuY(8));
}

void MainWindow::Initialise() {
    setWindowTitle(QStringLiteral("Zembrix"));
    for (int p = 0; p < kPageCount; ++p) ApplyTabIcons(p, p == kEntriesPage);
    minimiseButton_->SetIcons(skin::kMinimiseLit, skin::kMinimiseDark);
    closeButton_->SetIcons(skin::kCloseLit, skin::kCloseDark);
    RegisterHotKeys();
    groupList_->SetImageList(skin::kGroupImages, 16);
    groupList_->SetImageIndex(1);
    setWindowIcon(SkinIcon(skin::kWindowIcon));
    // The window is reachable by workers from here on (they hold it as StatusPanel / WindowTimers).
    CreatePages();
    ClearSlotFlags();
    if (!hooks_.trayIconLater) CreateTrayIcon();
    if (hooks_.loadDatabase) hooks_.loadDatabase();
    for (Page* page : pages_) {
        if (page) page->RebuildFromModel();
    }
    SetUpIndicator();
    SetTrayIcon(skin::kLampGrey);
    RebuildGroupList();
}

void MainWindow::RegisterHotKeys() {
    for (int id : {kHotKeyNextGroup, kHotKeyPreviousGroup}) {
        const bool registered = hooks_.registerHotKey ? hooks_.registerHotKey(id) : true;
        if (!registered) sink_.Notify(kHotKeyFailedMessage);
    }
}

void MainWindow::CreatePages() {
    for (int p = 0; p < kPageCount; ++p) {
        if (p == kEntriesPage || !hooks_.createPageLater || !hooks_.createPageLater(p)) CreatePage(p);
    }
    currentPage_ = kEntriesPage;
}

Page* MainWindow::CreatePage(int index) {
    Page* page = hooks_.createPage ? hooks_.createPage(index, this) : nullptr;
    if (!page) {
        page = index == kAboutPage ? static_cast<Page*>(new AboutPage(this))
                                   : new PlaceholderPage(QString::fromLatin1(kTabs[index].title), this);
    }
    page->setParent(this);
    page->setGeometry(QRect(kPageOrigin, QSize(kPageWidth, kPageHeight)));
    page->raise();
    page->setVisible(index == currentPage_);
    connect(page, &Page::databaseChanged, this, &MainWindow::RebuildFromModel);
    pages_[index] = page;
    return page;
}

Page* MainWindow::page(int index) {
    Page*& page = pages_.at(index);
    if (page == nullptr && !ended_) {
        // A page made later shows the database as it is now.
        CreatePage(index)->RebuildFromModel();
    }
    return page;
}

void MainWindow::ClearSlotFlags() {
    // The file fills the table next; nothing may count as in use before it.
    model::ClearSlotFlags(db_);
}

void MainWindow::CreateTrayIcon() {
    if (tray_ != nullptr || ended_) return;
    trayClicksAreSingle_ =
        hooks_.trayClicksAreSingle ? hooks_.trayClicksAreSingle() : StatusNotifierHostPresent();
    trayMenu_ = new QMenu(QStringLiteral("Menu"), this);
    trayShowAction_ = trayMenu_->addAction(QStringLiteral("Show Zembrix"));
    connect(trayShowAction_, &QAction::triggered, this, &MainWindow::ShowFromTray);
    connect(trayMenu_->addAction(QStringLiteral("Exit Zembrix")), &QAction::triggered, this,
            &MainWindow::ExitFromTray);
    RebuildTrayGroups();
    tray_ = new QSystemTrayIcon(SkinIcon(trayIconId_ != 0 ? trayIconId_ : skin::kLampGrey), this);
    tray_->setToolTip(trayToolTip());
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayActivated(reason); });
    // Shown even without a notification area: Qt docks it when one starts.
    tray_->show();
    if (!pendingTrayNotice_.isEmpty())
        tray_->showMessage(QStringLiteral("Zembrix"), std::exchange(pendingTrayNotice_, QString()));
}

// The Groups above Show and Exit, the one the list shows checked; a click chooses it as the list
// would.
void MainWindow::RebuildTrayGroups() {
    if (trayMenu_ == nullptr) return;
    for (QAction* action : trayGroupActions_) {
        trayMenu_->removeAction(action);
        delete action;
    }
    trayGroupActions_.clear();
    for (int g = 0; g < groupList_->count(); ++g) {
        QString name = groupList_->itemText(g);
        auto* action = new QAction(name.replace(QLatin1Char('&'), QStringLiteral("&&")), trayMenu_);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, g] {
            if (g < groupList_->count()) groupList_->setCurrentIndex(g);
            CheckTrayGroup();
        });
        trayMenu_->insertAction(trayShowAction_, action);
        trayGroupActions_.push_back(action);
    }
    if (!trayGroupActions_.empty()) {
        auto* separator = new QAction(trayMenu_);
        separator->setSeparator(true);
        trayMenu_->insertAction(trayShowAction_, separator);
        trayGroupActions_.push_back(separator);
    }
    CheckTrayGroup();
}

void MainWindow::CheckTrayGroup() {
    const int shown = groupList_->currentIndex();
    for (int g = 0; g < static_cast<int>(trayGroupActions_.size()); ++g) {
        if (trayGroupActions_[g]->isCheckable()) trayGroupActions_[g]->setChecked(g == shown);
    }
}

void MainWindow::OnTrayActivated(int reason) {
    if (reason == QSystemTrayIcon::DoubleClick ||
        (reason == QSystemTrayIcon::Trigger && trayClicksAreSingle_))
        ShowFromTray();
}

bool MainWindow::TrayAvailable() const {
    return hooks_.trayAvailable ? hooks_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::SetUpIndicator() {
    SetIndicatorIcon(skin::kLampGrey);
    indicator_->SetTransparent(true);
    indicator_->SetBorder(false);
    indicator_->SizeToIcon();
    indicator_->SetTooltip(QStringLiteral("Signal Indicator"), true);
}

// ----- Pages and groups ------------------------------------------------------------------------

void MainWindow::ApplyTabIcons(int page, bool selected) {
    tabs_[page]->SetIcons(kTabs[page].lit, selected ? 0 : kTabs[page].dark);
}

void MainWindow::SwitchPage(int page) {
    if (page < 0 || page >= kPageCount || page == currentPage_) return;
    Page* shown = this->page(page);
    if (shown == nullptr) return;
    pages_[currentPage_]->hide();
    ApplyTabIcons(currentPage_, false);
    shown->show();
    ApplyTabIcons(page, true);
    shown->setFocus();
    currentPage_ = page;
}

void MainWindow::RebuildFromModel() {
    for (Page* page : pages_) {
        if (page) page->RebuildFromModel();
    }
    RebuildGroupList();
}

void MainWindow::RebuildGroupList() {
    rebuildingGroups_ = true;
    groupList_->clear();
    for (const std::string& name : db_.groupNames())
        groupList_->AppendItem(QString::fromStdString(model::ShownText(name)));
    const int count = groupList_->count();
    const int active = db_.activeGroup();
    if (active >= 0 && active < count) {
        // The Group a window's rule puts in force is shown in place of the hand's choice.
        const int inForce = db_.groupInForce();
        groupList_->setCurrentIndex(inForce >= 0 && inForce < count ? inForce : active);
    } else if (count > 0) {
        // A stored index that names no Group: the first one becomes active.
        groupList_->setCurrentIndex(0);
        db_.SetActiveGroup(0);
    } else {
        groupList_->setCurrentIndex(-1);
    }
    rebuildingGroups_ = false;
    RebuildTrayGroups();
    if (hooks_.groupsChanged) hooks_.groupsChanged();
}

void MainWindow::OnGroupChosen(int index) {
    CheckTrayGroup();
    if (rebuildingGroups_ || index < 0) return;
    db_.SetActiveGroup(index);
    if (hooks_.groupsChanged) hooks_.groupsChanged();
}

void MainWindow::OnHotKey(int hotKeyId) {
    const int count = groupList_->count();
    // While a window's rule is in force the list shows its Group; the keys move the hand's choice.
    const bool byRule = db_.windowRuleGroup() >= 0 && db_.activeGroup() < count;
    const int selected = byRule ? db_.activeGroup() : groupList_->currentIndex();
    int next = -1;
    if (hotKeyId == kHotKeyNextGroup) next = NextGroupSelection(count, selected);
    if (hotKeyId == kHotKeyPreviousGroup) next = PreviousGroupSelection(count, selected);
    if (next < 0) return;
    if (!byRule) {
        rebuildingGroups_ = true;  // the choice is made here, once
        groupList_->setCurrentIndex(next);
        rebuildingGroups_ = false;
    }
    db_.SetActiveGroup(next);
    if (hooks_.groupsChanged) hooks_.groupsChanged();
}

void MainWindow::ShowGroupInForce(const actions::GroupInForce& inForce) {
    QMetaObject::invokeMethod(
        this, [this, inForce] { ApplyGroupInForce(inForce); }, Qt::QueuedConnection);
}

void MainWindow::ApplyGroupInForce(const actions::GroupInForce& inForce) {
    if (inForce.group >= 0 && inForce.group < groupList_->count() &&
        groupList_->currentIndex() != inForce.group) {
        rebuildingGroups_ = true;  // shown, not chosen: the hand's choice stays
        groupList_->setCurrentIndex(inForce.group);
        rebuildingGroups_ = false;
    }
    groupReason_->SetText(
        inForce.byRule() ? QStringLiteral("for ") + QString::fromStdString(inForce.forWindow) : QString());
    groupText_ = QString::fromStdString(actions::DescribeGroupInForce(inForce));
    if (inForce.byRule() && !inForce.handChosenName.empty())
        groupText_ += QStringLiteral("\n%1 when no window rule applies")
                          .arg(QString::fromStdString(inForce.handChosenName));
    UpdateToolTips();
}

void MainWindow::ShowFocusNotTracked(const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, note = QString::fromStdString(text)] {
            focusNote_ = note;
            UpdateToolTips();
        },
        Qt::QueuedConnection);
}

QString MainWindow::trayToolTip() const {
    QString tip = titleText_;
    if (!groupText_.isEmpty()) tip += QStringLiteral("\n") + groupText_;
    return tip;
}

void MainWindow::UpdateToolTips() {
    QString listTip = groupText_;
    if (!focusNote_.isEmpty()) listTip += (listTip.isEmpty() ? QString() : QStringLiteral("\n")) + focusNote_;
    groupList_->setToolTip(listTip);
    groupReason_->setToolTip(listTip);
    if (tray_ != nullptr) tray_->setToolTip(trayToolTip());
}

// ----- Status panel and timers (any thread in, window thread out) -------------------------------

void MainWindow::ShowRecognition(const actions::StatusTexts& texts) {
    {
        std::lock_guard lock(statusMutex_);
        pendingStatus_.texts = texts;
        pendingStatus_.pressAfterTexts = false;
        if (std::exchange(pendingStatus_.queued, true)) return;
    }
    QMetaObject::invokeMethod(this, &MainWindow::ApplyPendingStatus, Qt::QueuedConnection);
}

void MainWindow::SetStatusColour(uint32_t rgb) {
    {
        std::lock_guard lock(statusMutex_);
        pendingStatus_.colourMode = rgb == actions::kStatusGreen ? 0 : 1;
        if (std::exchange(pendingStatus_.queued, true)) return;
    }
    QMetaObject::invokeMethod(this, &MainWindow::ApplyPendingStatus, Qt::QueuedConnection);
}

void MainWindow::ShowPressEvent(const capture::PressEvent& event) {
    if (event.kind != capture::PressEventKind::Press) return;
    {
        std::lock_guard lock(statusMutex_);
        pendingStatus_.press = PendingPress{event.keyIndex, event.receiver};
        pendingStatus_.pressAfterTexts = true;
        if (std::exchange(pendingStatus_.queued, true)) return;
    }
    QMetaObject::invokeMethod(this, &MainWindow::ApplyPendingStatus, Qt::QueuedConnection);
}

void MainWindow::ApplyPendingStatus() {
    PendingStatus pending;
    {
        std::lock_guard lock(statusMutex_);
        pending = std::exchange(pendingStatus_, PendingStatus{});
    }
    if (pending.colourMode) {
        for (StatusLabel* value : statusValues_) value->SetColourMode(*pending.colourMode);
    }
    if (pending.press && !pending.pressAfterTexts)
        ApplyPress(pending.press->keyIndex, pending.press->receiver);
    if (const auto& texts = pending.texts) {
        statusValues_[kEntryName]->SetText(QString::fromStdString(texts->entryName));
        statusValues_[kKeyName]->SetText(KeyNameShown(QString::fromStdString(texts->keyName)));
        statusValues_[kGroupName]->SetText(QString::fromStdString(texts->groupName));
        statusValues_[kGroupName]->setToolTip(groupText_);
        statusValues_[kCommand]->SetText(QString::fromStdString(texts->command));
        statusValues_[kPortData]->SetText(QString::fromStdString(texts->portData));
        statusValues_[kWindow]->SetText(QString::fromStdString(texts->window));
    }
    if (pending.press && pending.pressAfterTexts)
        ApplyPress(pending.press->keyIndex, pending.press->receiver);
}

// The button is shown as the press begins, whatever its Entry waits for (a long or double press)
// and whether or not it has one; the Entry's texts follow when it runs.
void MainWindow::ApplyPress(int keyIndex, const std::string& receiver) {
    const std::shared_ptr<const model::KeyTemplates> keys = db_.Templates();
    if (!keys || keyIndex < 0 || keyIndex >= keys->keyCount()) return;  // deleted meanwhile
    pressKeyName_ = QString::fromStdString(keys->names[keyIndex]);
    pressReceiver_ = QString::fromStdString(receiver);
    StatusLabel* value = statusValues_[kKeyName];
    value->SetText(KeyNameShown(pressKeyName_));
    value->setToolTip(pressReceiver_.isEmpty() ? QString() : value->text());
    LightLamp();
}

QString MainWindow::KeyNameShown(const QString& keyName) const {
    if (pressReceiver_.isEmpty() || keyName != pressKeyName_) return keyName;
    return keyName + QStringLiteral(" from ") + pressReceiver_;
}

// A press on the network has no edge here to blink the lamp: it blinks as for a local signal.
void MainWindow::LightLamp() {
    if (blink_.running()) return;
    blink_.Start();
    blinkTimer_.start();
}

void MainWindow::ShowNotice(const std::string& text) {
    StatusLabel* line = statusValues_[kWindow];
    line->SetText(QString::fromStdString(text));
    line->setToolTip(QString::fromStdString(text));
}

bool MainWindow::CarryWhileHidden(const std::string& text, model::MessageIcon icon) {
    const bool hiddenInTray = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (ended_ || !hiddenInTray || tray_ == nullptr) return false;
    QSystemTrayIcon::MessageIcon trayIcon = QSystemTrayIcon::Information;
    if (icon == model::MessageIcon::kError) trayIcon = QSystemTrayIcon::Critical;
    if (icon == model::MessageIcon::kWarning) trayIcon = QSystemTrayIcon::Warning;
    tray_->showMessage(QStringLiteral("Zembrix"), QString::fromStdString(text), trayIcon);
    ShowNotice(text);
    return true;
}

void MainWindow::ShowReceiverInUse(const std::string& line, const std::string& detail) {
    receiverInUse_ = QString::fromStdString(line);
    receiverInUseDetail_ = QString::fromStdString(detail);
    ShowReceiverRow();
}

void MainWindow::NetworkReceiversChanged() {
    if (networkRowQueued_.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            networkRowQueued_.store(false, std::memory_order_release);
            if (networkRowTimer_.isActive()) {
                networkRowStale_ = true;
                return;
            }
            TakeNetworkReceivers();
        },
        Qt::QueuedConnection);
}

void MainWindow::TakeNetworkReceivers() {
    networkReceivers_ =
        hooks_.networkReceivers ? hooks_.networkReceivers() : std::vector<actions::NetworkReceiverStatus>{};
    ShowReceiverRow();
    networkRowTimer_.start();
}

void MainWindow::OnNetworkRowTick() {
    if (std::exchange(networkRowStale_, false)) TakeNetworkReceivers();
}

namespace {

QString LastMessageTime(int64_t unixMs) {
    if (unixMs <= 0) return QStringLiteral("never");
    return QDateTime::fromMSecsSinceEpoch(unixMs).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

// The local receiver, then "; Network: bedroom (12:03:45), kitchen (never)"; the counts in the
// tooltip.
void MainWindow::ShowReceiverRow() {
    QString line = receiverInUse_;
    QString tip = receiverInUseDetail_.isEmpty()
                      ? receiverInUse_
                      : receiverInUse_ + QStringLiteral("\n") + receiverInUseDetail_;
    if (!networkReceivers_.empty()) {
        QStringList shown;
        for (const actions::NetworkReceiverStatus& receiver : networkReceivers_) {
            const QString name = QString::fromStdString(receiver.name);
            const QString time = LastMessageTime(receiver.lastMessageUnixMs);
            shown << name + QStringLiteral(" (") + time +
                         (receiver.offline ? QStringLiteral(", offline") : QString()) + QStringLiteral(")");
            tip += QStringLiteral("\n%1 on %2: last message %3, %4 messages, %5 presses, %6 refused%7")
                       .arg(name, QString::fromStdString(receiver.topic), time)
                       .arg(receiver.messages)
                       .arg(receiver.presses)
                       .arg(receiver.refused)
                       .arg(receiver.offline ? QStringLiteral(", offline") : QString());
        }
        const QString network = QStringLiteral("Network: ") + shown.join(QStringLiteral(", "));
        line = line.isEmpty() ? network : line + QStringLiteral("; ") + network;
    }
    receiverLine_->SetText(line);
    receiverLine_->setToolTip(tip);
}

void MainWindow::ShowReceiverStatus(const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, status = QString::fromStdString(text)] {
            const bool connected = status.startsWith(QStringLiteral("Receiver connected"));
            const QString title =
                connected ? QStringLiteral("Zembrix") : QStringLiteral("Zembrix - ") + status;
            setWindowTitle(title);
            titleText_ = title;
            if (tray_ == nullptr) {
                pendingTrayNotice_ = status;  // told once the icon is there
                return;
            }
            tray_->setToolTip(trayToolTip());
            if (tray_->isVisible()) tray_->showMessage(QStringLiteral("Zembrix"), status);
        },
        Qt::QueuedConnection);
}

void MainWindow::StartSignalBlink() {
    QMetaObject::invokeMethod(
        this, [this] { blinkTimer_.start(); }, Qt::QueuedConnection);
}

void MainWindow::StartRepeatDelay(int32_t milliseconds) {
    const int delay = milliseconds > 0 ? milliseconds : 0;
    QMetaObject::invokeMethod(
        this, [this, delay] { repeatTimer_.start(delay); }, Qt::QueuedConnection);
}

void MainWindow::OnBlinkTick() {
    const capture::SignalBlink::Step step = blink_.Tick();
    if (const int lamp = LampOf(step.icon); lamp != 0) {
        SetTrayIcon(lamp);
        SetIndicatorIcon(lamp);
    }
    if (step.killTimer) blinkTimer_.stop();
}

void MainWindow::OnRepeatDelayTick() {
    repeatTimer_.stop();
    if (hooks_.repeatDelayElapsed) hooks_.repeatDelayElapsed();
}

void MainWindow::SetTrayIcon(int iconId) {
    trayIconId_ = iconId;
    if (tray_) tray_->setIcon(SkinIcon(iconId));
}

void MainWindow::SetIndicatorIcon(int iconId) {
    indicatorIconId_ = iconId;
    indicator_->SetIcons(iconId, iconId);
}

// ----- Window behaviour --------------------------------------------------------------------------

void MainWindow::changeEvent(QEvent* event) {
    SkinnedWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || ended_) return;
    ReleaseSystemKeyMode();
    // Without a notification area a hidden window could not be brought back: it stays minimised.
    const bool toTray = hooks_.minimizeToTray && hooks_.minimizeToTray();
    if (toTray && tray_ && TrayAvailable())
        QMetaObject::invokeMethod(
            this, [this] { hide(); }, Qt::QueuedConnection);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();  // neither key closes the window
            return;
        default:
            SkinnedWidget::keyPressEvent(event);
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Any free point of the surface moves the window.
    if (event->button() != Qt::LeftButton) return SkinnedWidget::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
    SkinnedWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    SkinnedWidget::mouseReleaseEvent(event);
}

void MainWindow::ShowFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

// ----- Closing -------------------------------------------------------------------------------------

MainWindow::CloseAnswer MainWindow::AskToSave() {
    if (!db_.databaseModified) return CloseAnswer::kGoOn;
    switch (sink_.Show(kSaveQuestion, model::MessageButtons::kYesNoCancel, model::MessageIcon::kQuestion)) {
        case model::MessageAnswer::kYes:
            // A refused or failed save keeps the window, so that the edits can still go elsewhere.
            if (hooks_.saveDatabase && !hooks_.saveDatabase()) return CloseAnswer::kStay;
            return CloseAnswer::kGoOn;
        case model::MessageAnswer::kNo:
            return CloseAnswer::kGoOn;
        default:
            return CloseAnswer::kStay;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    // The close request (Alt+F4, the taskbar): the debug log is closed first, even if the user
    // then decides to stay.
    if (hooks_.debugMode && hooks_.debugMode() && hooks_.closeDebugLog) hooks_.closeDebugLog();
    if (AskToSave() == CloseAnswer::kStay) {
        event->ignore();
        return;
    }
    ReleaseSystemKeyMode();
    End();
    event->accept();
}

void MainWindow::CloseByButton() {
    if (ended_ || AskToSave() == CloseAnswer::kStay) return;
    ReleaseSystemKeyMode();
    End();
}

void MainWindow::ExitFromTray() {
    RemoveTrayIcon();
    End();
}

void MainWindow::ReleaseSystemKeyMode() {
    if (hooks_.releaseSystemKeyMode) hooks_.releaseSystemKeyMode();
}

void MainWindow::End() {
    if (ended_) return;
    ended_ = true;
    hide();
    blinkTimer_.stop();
    repeatTimer_.stop();
    // Capture stops first (its threads may still report here), then the tray icon goes.
    if (hooks_.stopCapture) hooks_.stopCapture();
    RemoveTrayIcon();
    emit finished();
}

void MainWindow::RemoveTrayIcon() {
    if (!tray_) return;
    tray_->hide();
    delete tray_;
    tray_ = nullptr;
}

}  // namespace zembrix::ui
