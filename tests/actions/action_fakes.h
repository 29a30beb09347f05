#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "actions/keystroke_injector.h"
#include "actions/parallel_port.h"
#include "actions/status_panel.h"
#include "model/message_sink.h"
#include "platform/process_launcher.h"
#include "platform/window_system.h"

namespace zembrix::actions::testing {

// One ordered record of everything the fakes below are asked to do, so tests can check the
// order of actions across them.
class EventLog {
  public:
    void Add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

class LoggingInjector : public KeystrokeInjector {
  public:
    explicit LoggingInjector(EventLog& log) : log_(log) {}
    void SendKey(uint8_t virtualKey, bool down) override {
        log_.Add("key " + std::to_string(virtualKey) + (down ? " down" : " up"));
    }

  private:
    EventLog& log_;
};

class FakeWindowSystem : public platform::WindowSystem {
  public:
    explicit FakeWindowSystem(EventLog& log, std::vector<platform::TopLevelWindow> windows = {})
        : log_(log), windows_(std::move(windows)) {}
    std::vector<platform::TopLevelWindow> TopLevelWindows() override { return windows_; }
    void SetForegroundWindow(platform::WindowId window) override {
        log_.Add("foreground " + std::to_string(window));
    }
    bool ListsEveryWindow() const override { return listsEveryWindow; }
    std::string LookupFailure() const override { return lookupFailure; }

    bool listsEveryWindow = true;
    std::string lookupFailure;

  private:
    EventLog& log_;
    std::vector<platform::TopLevelWindow> windows_;
};

class FakeLauncher : public platform::ProcessLauncher {
  public:
    explicit FakeLauncher(EventLog& log, platform::LaunchFailure result = platform::LaunchFailure::kNone)
        : log_(log), result_(result) {}
    platform::LaunchFailure OpenPath(const std::string& path) override {
        log_.Add("open " + path);
        return result_;
    }

  private:
    EventLog& log_;
    platform::LaunchFailure result_;
};

// The data register as a plain byte; thread-safe.
class FakePortBackend : public PortBackend {
  public:
    explicit FakePortBackend(EventLog& log, uint8_t initial = 0) : log_(log), data_(initial) {}
    void PortOut(uint8_t data) override {
        std::lock_guard lock(mutex_);
        data_ = data;
        log_.Add("port out " + std::to_string(data));
    }
    uint8_t PortIn() override {
        std::lock_guard lock(mutex_);
        log_.Add("port in");
        return data_;
    }

  private:
    EventLog& log_;
    std::mutex mutex_;
    uint8_t data_;
};

class LoggingMessageSink : public model::MessageSink {
  public:
    explicit LoggingMessageSink(EventLog& log) : log_(log) {}
    model::MessageAnswer Show(const std::string& text, model::MessageButtons,
                              model::MessageIcon icon) override {
        log_.Add(std::string(icon == model::MessageIcon::kError ? "error box " : "box ") + text);
        return model::MessageAnswer::kOk;
    }

  private:
    EventLog& log_;
};

class RecordingStatusPanel : public StatusPanel {
  public:
    explicit RecordingStatusPanel(EventLog& log) : log_(log) {}
    void ShowRecognition(const StatusTexts& texts) override {
        std::lock_guard lock(mutex_);
        shown.push_back(texts);
        log_.Add("panel");
    }
    void SetStatusColour(uint32_t rgb) override {
        std::lock_guard lock(mutex_);
        colours.push_back(rgb);
        log_.Add("colour");
    }

    std::vector<StatusTexts> shown;
    std::vector<uint32_t> colours;

  private:
    EventLog& log_;
    std::mutex mutex_;
};

}  // namespace zembrix::actions::testing
