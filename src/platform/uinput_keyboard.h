#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zembrix::platform {

// Writes key events as a keyboard device would report them: each key event followed by a
// SYN_REPORT, so every reader sees each press or release as its own complete report.
// The descriptor is any writable one: /dev/uinput in the program, a pipe in tests.
class KeyEventWriter {
  public:
    explicit KeyEventWriter(int fd) : fd_(fd) {}
    // False when the descriptor refused the events (a removed device, a full pipe).
    bool WriteKey(uint16_t linuxKeyCode, bool down);

  private:
    int fd_;
};

// One virtual keyboard on the kernel's uinput device, created at start and removed when this is
// destroyed. It reaches every program the desktop gives the keyboard focus, on X11, on any Wayland
// compositor and on the console.
class UinputKeyboard {
  public:
    // The keyboard that can send `keys` (Linux KEY_* codes), or nullopt with `error` set to the
    // reason (errno text) when the device cannot be opened or set up.
    static std::optional<UinputKeyboard> Create(const std::string& devicePath,
                                                const std::vector<uint16_t>& keys, std::string& error);

    UinputKeyboard(UinputKeyboard&& other) noexcept;
    UinputKeyboard& operator=(UinputKeyboard&& other) noexcept;
    UinputKeyboard(const UinputKeyboard&) = delete;
    UinputKeyboard& operator=(const UinputKeyboard&) = delete;
    ~UinputKeyboard();

    bool SendKey(uint16_t linuxKeyCode, bool down) {
        return KeyEventWriter(fd_).WriteKey(linuxKeyCode, down);
    }
    int fd() const { return fd_; }
    // The device node the kernel made for it (/dev/input/eventN), for tests; empty when unknown.
    std::string EventDevicePath() const;

  private:
    explicit UinputKeyboard(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The rule that lets the logged-in user open /dev/uinput, for the message that says it is missing.
constexpr const char* kUinputUdevRule =
    R"(KERNEL=="uinput", SUBSYSTEM=="misc", TAG+="uaccess", OPTIONS+="static_node=uinput")";

}  // namespace zembrix::platform
