#include "runtime/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "actions/hot_key_combination.h"
#include "model/key_database_file.h"
#include "model/shown_notices.h"
#include "platform/focus_tracker_choice.h"
#include "platform/receiver_list.h"
#include "platform/wlr_toplevel_window_system.h"
#include "runtime/lircd_choice.h"

namespace zembrix::runtime {
namespace {

bool WaylandSession() {
    return actions::IsWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

// A stored active Group that names no Group (a database edited elsewhere): the first Group is
// active.
void UseFirstGroupWhenActiveNamesNone(model::KeyDatabase& db) {
    const int active = db.activeGroup();
    if (db.groupCount() > 0 && (active < 0 || active >= db.groupCount())) db.SetActiveGroup(0);
}

const char* SignalName(uint32_t mask) {
    switch (mask) {
        case model::kSignalMaskDsr:
            return "DSR";
        case model::kSignalMaskCts:
            return "CTS";
        default:
            return "DCD";
    }
}

bool IsSerialDevice(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return (error ? path : real.string()).find("/tty") != std::string::npos;
}

// A device by the name the Settings page lists it under, and the line it is watched on when serial.
std::string DescribeDevice(const std::string& path, uint32_t signalMask) {
    std::string line = path;
    for (const platform::ReceiverInfo& receiver : platform::ListReceivers()) {
        if (receiver.path == path) line = platform::ReceiverLabel(receiver);
    }
    if (IsSerialDevice(path)) line += std::string(" (") + SignalName(signalMask) + ")";
    return line;
}

}  // namespace

Runtime::Runtime(std::string dataFolder, InputChoice input, RuntimeBackEnds backEnds,
                 ServiceArguments services)
    : dataFolder_(std::move(dataFolder)),
      input_(std::move(input)),
      backEnds_(std::move(backEnds)),
      sink_(backEnds_.messages),
      settings_(model::DefaultSettings(active_)),
      xtest_(x11_),
      injector_(xtest_, "/dev/uinput",
                [this](const std::string& text) { TellOnce("uinput unavailable: /dev/uinput", text); }),
      x11Windows_(x11_),
      windows_(MakeWindows()),
      port_(actions::PpdevPortOpener(active_), sink_),
      systemKeys_(injector_),
      services_(std::move(services)),
      lircd_(db_, &debugLog_),
      groupControl_(db_, [this](int group) { ChooseGroupFromOutside(group); }),
      mqtt_(groupControl_, DatabaseKeyNames(db_),
            {[this](const std::string& text) { ReportService(text); },
             [this](const std::string& text) { debugLog_.Write(text); },
             [this] {
                 if (backEnds_.networkReceiversChanged) backEnds_.networkReceiversChanged();
             }}),
      follower_(db_) {
    db_.workingDirectory = dataFolder_;
    if (WaylandSession()) injector_.SetXTestReachProbe([this] { return x11Windows_.XClientInFront(); });
    db_.SetActiveGroupListener(
        [this](int32_t group, const std::string& name) { OnGroupInForce(group, name); });
    follower_.AddListener([this](const actions::GroupInForce& inForce) { OnFollowerChange(inForce); });
    // LIRC clients are told of key edits (lircd's SIGHUP line) as they happen.
    db_.SetKeysListener([this] { lircd_.KeysChanged(); });
    // Other programs hear every press too: LIRC clients and a broker.
    AddPressObserver(lircd_);
    AddPressObserver(mqtt_);
    if (backEnds_.pressEvent) {
        pressEventHook_ = std::make_unique<PressEventHook>(backEnds_.pressEvent);
        AddPressEventObserver(*pressEventHook_);
    }
}

Runtime::~Runtime() { Stop(); }

platform::CombinedWindowSystem Runtime::MakeWindows() {
    if (!WaylandSession()) return platform::CombinedWindowSystem(x11Windows_, nullptr, true);
    auto native = std::make_unique<platform::LazyWindowSystem>(
        [desktopLookup = backEnds_.nativeWindows]() -> std::unique_ptr<platform::WindowSystem> {
            std::unique_ptr<platform::WindowSystem> lookup = desktopLookup ? desktopLookup() : nullptr;
            if (!lookup) lookup = platform::WlrToplevelWindowSystem::Connect();
            return lookup;
        });
    nativeWindows_ = native.get();
    return platform::CombinedWindowSystem(x11Windows_, std::move(native), true);
}

void Runtime::Attach(actions::StatusPanel& status, capture::WindowTimers& timers) {
    dispatcher_ = std::make_unique<actions::Dispatcher>(db_, status, sink_, injector_, windows_,
                                                        backEnds_.launcher, port_, &active_);
    // Presses made on the Learn Key page to learn or try a key do not run its Entries.
    dispatchGate_ = std::make_unique<capture::DispatchGate>(*dispatcher_, capture_);
    engine_ = std::make_unique<capture::CaptureEngine>(capture_, db_, active_, debugLog_, sink_, timers,
                                                       *dispatchGate_);
    // Receivers on the network: their press events join the local ones on the recognition thread,
    // so that the Entries and every consumer hear both in one order. The bridge publishes events,
    // not recognitions, since presses are tracked.
    mqtt_.EnableNetworkReceivers(
        db_, active_, [this](const capture::PressEvent& event) { engine_->PostPressEvent(event); });
    mqtt_.UsePressEvents();
    engine_->SetListeners({nullptr, nullptr, backEnds_.receiverStatus, backEnds_.inputEnded});
    for (capture::PressObserver* observer : pressObservers_)
        engine_->recognizer().AddPressObserver(*observer);
    engine_->SetEntryTriggers(&entryTriggers_);
    for (capture::PressEventObserver* observer : pressEventObservers_)
        engine_->AddPressEventObserver(*observer);
}

void Runtime::AddPressEventObserver(capture::PressEventObserver& observer) {
    if (std::find(pressEventObservers_.begin(), pressEventObservers_.end(), &observer) !=
        pressEventObservers_.end())
        return;
    pressEventObservers_.push_back(&observer);
    if (engine_) engine_->AddPressEventObserver(observer);
}

bool Runtime::SaveEntryTriggers() {
    return model::SaveEntryTriggers(model::DataFilePath(dataFolder_, model::kEntryTriggersFileName),
                                    entryTriggers_, sink_);
}

void Runtime::AddPressObserver(capture::PressObserver& observer) {
    pressObservers_.push_back(&observer);
    if (engine_) engine_->recognizer().AddPressObserver(observer);
    // A consumer that reads press events (the lircd socket) hears them too, so the shells need not
    // add it twice.
    if (auto* events = dynamic_cast<capture::PressEventObserver*>(&observer)) AddPressEventObserver(*events);
}

model::SettingsHooks Runtime::settingsHooks() {
    model::SettingsHooks hooks;
    hooks.startCapture = [this](const model::CapturePort& port) { OpenInput(port); };
    hooks.activeCapture = [this] {
        return model::CapturePort{capture_.activePortName, capture_.activeSignalMask.load(),
                                  capture_.activeReceiverDevice};
    };
    hooks.debugMode = [this] { return debugLog_.enabled(); };
    hooks.enableDebugMode = [this](const std::string& path) { return debugLog_.Open(path); };
    return hooks;
}

void Runtime::ReadSettings() {
    settings_ = model::DefaultSettings(active_);
    const std::string path = model::DataFilePath(dataFolder_, model::kSettingsFileName);
    std::error_code error;
    firstStart_ = !std::filesystem::exists(path, error) && !error;
    model::ReadSettings(path, settings_, active_, sink_, settingsHooks());
    // The switches take the stored state without acting: no key event, no port test.
    systemKeys_.RestoreTick(settings_.allowSystemKeys);
    port_.SetAccessEnabled(settings_.parallelPortAccessEnabled == 1);
    ChooseKeySender(settings_.keySender);
}

void Runtime::OpenInput(const model::CapturePort& port) {
    capture_.activePortName = port.activePortName;
    capture_.activeSignalMask.store(port.activeSignalMask);
    capture_.activeReceiverDevice = port.receiverDevice;
    if (input_.replay) {
        replayPending_ = true;
        return;
    }
    if (!engine_) return;
    // --device overrides the chosen receiver for this run.
    const std::string device = input_.device ? *input_.device : port.receiverDevice;
    if (!device.empty()) engine_->SetDevicePath(device);
    // A first start has chosen nothing yet: a missing default port is no error worth a box.
    const bool quiet = firstStart_ && !input_.device && backEnds_.receiverInUse;
    std::string failure;
    inputStarted_ = engine_->OpenPort(capture_.activePortName, quiet ? &failure : nullptr);
    if (!inputStarted_) {
        if (failure.empty()) failure = engine_->openFailure();
        return TellReceiverInUse({kNoReceiverLine, failure, false});
    }
    const std::string shown = !device.empty()
                                  ? DescribeDevice(device, port.activeSignalMask)
                                  : capture_.activePortName + " (" + SignalName(port.activeSignalMask) + ")";
    TellReceiverInUse({shown, {}, true});
}

void Runtime::TellReceiverInUse(ReceiverInUse inUse) {
    if (backEnds_.receiverInUse) backEnds_.receiverInUse(inUse);
}

void Runtime::LoadFiles() {
    model::LoadKeyDatabase(dataFolder_, db_, sink_);
    UseFirstGroupWhenActiveNamesNone(db_);
    model::LoadEntryTriggers(model::DataFilePath(dataFolder_, model::kEntryTriggersFileName), entryTriggers_,
                             sink_);
    LoadGroupWindows();
    const model::LoadedNetworkReceivers receivers = model::LoadNetworkReceivers(
        model::DataFilePath(dataFolder_, model::kNetworkReceiversFileName), sink_);
    SetNetworkReceivers(receivers.receivers.receivers());
    const model::TriggerTimes times = entryTriggers_.times();
    capture::PressTimes pressTimes;
    pressTimes.longUs = static_cast<uint32_t>(times.longMs) * 1000;
    pressTimes.doubleUs = static_cast<uint32_t>(times.doubleMs) * 1000;
    mqtt_.SetPressTimes(pressTimes);
}

void Runtime::SetNetworkReceivers(const std::vector<model::NetworkReceiver>& receivers) {
    model::NetworkReceivers saved;
    std::string problem;  // the file's reader and the Settings page have told it already
    for (const model::NetworkReceiver& receiver : receivers) saved.Add(receiver, problem);
    mqtt_.SetNetworkReceivers(NetworkReceiversFor(services_.mqtt, saved));
}

void Runtime::LoadGroupWindows() {
    groupWindows_ =
        model::LoadGroupWindowRules(model::DataFilePath(dataFolder_, model::kGroupWindowsFileName), sink_);
    follower_.SetRules(groupWindows_.rules);
}

bool Runtime::SaveGroupWindows() {
    if (!model::SaveGroupWindowRules(model::DataFilePath(dataFolder_, model::kGroupWindowsFileName),
                                     groupWindows_, sink_))
        return false;
    follower_.SetRules(groupWindows_.rules);
    return true;
}

void Runtime::GroupsChanged() {
    follower_.Refresh();
    groupControl_.NotifyChanged();
}

bool Runtime::StartReplay() {
    if (!replayPending_ || !engine_) return true;
    replayPending_ = false;
    inputStarted_ = engine_->StartReplay(*input_.replay, input_.replayRealtime, input_.reopenReplayPipe);
    if (inputStarted_)
        TellReceiverInUse({"Replay: " + *input_.replay, {}, true});
    else
        TellReceiverInUse({kNoReceiverLine, capture::kUnableToOpenReplayMessage + *input_.replay, false});
    return inputStarted_;
}

bool Runtime::Start() {
    ReadSettings();
    LoadFiles();
    StartReplay();
    return inputStarted_;
}

void Runtime::Stop() {
    if (engine_) {
        engine_->StopCapture();
        engine_->Join();
    }
    hotKeys_.reset();
    if (focus_) focus_->Stop();
    focus_.reset();
    mqtt_.Stop();
    lircd_.Stop();
}

std::string Runtime::StartServices() {
    RestartMqttWith(services_.mqtt);
    return ServeLircd(true, settings_);
}

std::string Runtime::ServeLircd(bool on, const model::Settings& now) {
    if (!on) {
        lircd_.Stop();
        return {};
    }
    return StartLircd(lircd_, ChooseLircd(services_.args, now, std::getenv("XDG_RUNTIME_DIR")));
}

void Runtime::RestartMqtt(const model::Settings& now) {
    settings_.mqttAddress = now.mqttAddress;
    settings_.mqttNode = now.mqttNode;
    settings_.mqttPasswordFile = now.mqttPasswordFile;
    RestartMqttWith({});
}

void Runtime::RestartMqttWith(const MqttArguments& arguments) {
    mqttInForce_ = {MqttRequestFor(arguments, settings_), arguments.address.has_value(),
                    arguments.node.has_value()};
    StartMqttBridge(mqtt_, mqttInForce_.request, [this](const std::string& text) { ReportService(text); });
}

MqttInForce Runtime::mqttInForce() const { return mqttInForce_; }

bool Runtime::FollowFocus(bool onlyWithRules) {
    if (focus_) return true;
    if (onlyWithRules && groupWindows_.rules.rules().empty()) return true;
    if (backEnds_.nativeFocus) focus_ = backEnds_.nativeFocus();
    if (!focus_) focus_ = platform::ConnectFocusTracker(WaylandSession());
    if (focus_ &&
        focus_->Start([this](const platform::FocusedWindow& window) { follower_.OnFocusChanged(window); }))
        return true;
    focus_.reset();
    return false;
}

namespace {

constexpr int kNextGroupHotKey = 100;
constexpr int kPreviousGroupHotKey = 200;

// The Group a hot key chooses by hand: the next or previous one after the hand's choice, wrapping.
int CycledGroup(int hotKey, int count, int handChosen) {
    if (count <= 0) return -1;
    if (handChosen < 0 || handChosen >= count) return 0;
    return (handChosen + (hotKey == kNextGroupHotKey ? 1 : count - 1)) % count;
}

}  // namespace

void Runtime::GrabGroupHotKeys(const std::function<void(const std::string&)>& report) {
    hotKeys_ = backEnds_.groupHotKeys ? backEnds_.groupHotKeys() : nullptr;
    if (!hotKeys_) return;
    hotKeys_->SetListeners({[this](int id) {
                                const int group = CycledGroup(id, db_.groupCount(), db_.activeGroup());
                                if (group >= 0) follower_.ChooseByHand(group);
                            },
                            [report](const std::string& reason) {
                                if (report) report("group hot keys: " + reason);
                            }});
    for (auto [id, stored, fallback] :
         {std::tuple{kNextGroupHotKey, settings_.nextGroupHotKey, actions::kDefaultNextGroupHotKey},
          std::tuple{kPreviousGroupHotKey, settings_.previousGroupHotKey,
                     actions::kDefaultPreviousGroupHotKey}}) {
        std::optional<actions::HotKeyCombination> combination = actions::ParseHotKeyCombination(stored);
        if (!combination) combination = actions::ParseHotKeyCombination(fallback);
        if (!combination) continue;
        hotKeys_->Request(id, id == kNextGroupHotKey ? "Next group" : "Previous group",
                          actions::XdgShortcutTrigger(*combination));
    }
}

void Runtime::OnFollowerChange(const actions::GroupInForce& inForce) {
    groupControl_.NotifyChanged();
    if (backEnds_.groupInForce) backEnds_.groupInForce(inForce);
}

void Runtime::ReportService(const std::string& text) {
    if (backEnds_.serviceStatus) backEnds_.serviceStatus(text);
}

void Runtime::ChooseGroupFromOutside(int group) {
    if (backEnds_.chooseGroup) return backEnds_.chooseGroup(group);
    db_.SetActiveGroup(group);
}

void Runtime::AddGroupObserver(GroupObserver& observer) {
    std::lock_guard lock(observersMutex_);
    groupObservers_.push_back(&observer);
}

bool Runtime::SetActiveGroupByName(const std::string& name) { return db_.ActivateGroupNamed(name); }

void Runtime::OnGroupInForce(int group, const std::string& name) {
    // The hand's choice is in force wherever no window rule is: the follower looks again.
    follower_.Refresh();
    std::vector<GroupObserver*> observers;
    {
        std::lock_guard lock(observersMutex_);
        observers = groupObservers_;
    }
    for (GroupObserver* observer : observers) observer->OnGroupInForce(group, name);
}

void Runtime::TellOnce(const std::string& key, const std::string& text) {
    if (backEnds_.notice &&
        !model::FirstShowing(model::DataFilePath(dataFolder_, model::kShownNoticesFileName), key))
        return backEnds_.notice(text);
    sink_.Notify(text);
}

void Runtime::ConnectWindowLookup() {
    if (nativeWindows_) nativeWindows_->Connect();
}

void Runtime::ChooseKeySender(const std::string& setting) {
    injector_.Choose(actions::ChooseKeySender(setting, WaylandSession()));
}

void Runtime::OnRepeatDelayElapsed() {
    if (engine_) engine_->OnRepeatDelayElapsed();
}

}  // namespace zembrix::runtime
