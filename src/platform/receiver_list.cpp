/*
 * Builds the receiver list by scanning one device directory for lirc, USB serial and built-in
 * serial node names, then reading the matching sysfs entries to decide whether each node counts
 * and how to describe it. Each kind has its own description function, which returns nullopt to
 * drop the node. A description joins a sysfs name with the bound driver's name and falls back to a
 * generic label when the name is missing. The result is sorted so that numbered names compare by
 * value.
 */
#include "platform/receiver_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace zembrix::platform {
namespace {

namespace fs = std::filesystem;

// Only the first line is read, with trailing CR and spaces trimmed. A missing file, or one with no
// line at all, gives nullopt, so callers can tell absence from an empty value.
std::optional<std::string> FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// A KEY=value line of a uevent file.
std::string UeventValue(const fs::path& uevent, const std::string& key) {
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test; the '=' is part of the prefix, so a longer key
        // that merely starts with `key` does not match. An absent key gives an empty string.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

std::string DriverName(const fs::path& device) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(device / "driver", error);
    return error ? "" : driver.filename().string();
}

// The USB product name: the port's device sits below the USB device that names it.
std::string ProductName(const fs::path& device) {
    std::error_code error;
    // canonical resolves the sysfs symlinks so that parent_path climbs the real device tree. The
    // walk checks the device itself and at most three ancestors, stops at the root, and the first
    // product file found wins.
    fs::path dir = fs::canonical(device, error);
    if (error) return "";
    for (int level = 0; level < 4 && !dir.empty() && dir != dir.root_path();
         ++level, dir = dir.parent_path()) {
        if (std::optional<std::string> product = FirstLine(dir / "product")) return *product;
    }
    return "";
}

std::string Describe(const std::string& name, const std::string& driver, const std::string& fallback) {
    const std::string base = name.empty() ? fallback : name;
    return driver.empty() ? base : base + " (" + driver + ")";
}

std::optional<std::string> LircDescription(const fs::path& sysRoot, const std::string& node) {
    const fs::path classDir = sysRoot / "class" / "lirc" / node;
    std::error_code error;
    // A lirc node with no sysfs class entry is still listed under the generic label. One whose
    // device has no protocols file is dropped.
    if (!fs::exists(classDir, error)) return "kernel IR receiver";
    const fs::path rc = classDir / "device";
    if (!fs::exists(rc / "protocols", error)) return std::nullopt;  // a transmitter only
    return Describe(UeventValue(rc / "uevent", "DEV_NAME"), UeventValue(rc / "uevent", "DRV_NAME"),
                    "kernel IR receiver");
}

std::optional<std::string> UsbSerialDescription(const fs::path& sysRoot, const std::string& node) {
    const fs::path device = sysRoot / "class" / "tty" / node / "device";
    std::error_code error;
    if (!fs::exists(device, error)) return std::nullopt;
    return Describe(ProductName(device), DriverName(device), "USB serial adapter");
}

std::optional<std::string> BuiltInSerialDescription(const fs::path& sysRoot, const std::string& node) {
    const fs::path tty = sysRoot / "class" / "tty" / node;
    const std::optional<std::string> type = FirstLine(tty / "type");
    // An unreadable type, or type 0, drops the node. Built-in ports get no product name, only the
    // driver, so with no driver link the label is just "serial port".
    if (!type || *type == "0") return std::nullopt;
    return Describe("", DriverName(tty / "device"), "serial port");
}

// Name order with numbers compared as numbers: ttyS2 before ttyS10.
bool NaturalLess(const ReceiverInfo& a, const ReceiverInfo& b) {
    const auto split = [](const std::string& path) {
        // Splits off the trailing digits: "/dev/ttyS10" becomes ("/dev/ttyS", 10) and "/dev/ttyS2"
        // becomes ("/dev/ttyS", 2), so ttyS2 sorts first. A path with no trailing digits gets -1
        // and so sorts before any numbered path with the same prefix.
        size_t digits = path.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1]))) --digits;
        return std::make_pair(path.substr(0, digits),
                              digits < path.size() ? std::stol(path.substr(digits)) : -1L);
    };
    return split(a.path) < split(b.path);
}

}  // namespace

std::vector<ReceiverInfo> ListReceivers(const std::string& devRoot, const std::string& sysRoot) {
    static const std::regex kLirc("lirc[0-9]+");
    static const std::regex kUsbSerial("tty(USB|ACM)[0-9]+");
    static const std::regex kBuiltInSerial("ttyS[0-9]+");
    std::vector<ReceiverInfo> receivers;
    std::error_code error;
    // With the error_code overload, a devRoot that cannot be opened gives an end iterator, so the
    // result is an empty list instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(devRoot, error)) {
        const std::string node = entry.path().filename().string();
        std::optional<std::string> description;
        if (std::regex_match(node, kLirc))
            description = LircDescription(sysRoot, node);
        else if (std::regex_match(node, kUsbSerial))
            description = UsbSerialDescription(sysRoot, node);
        else if (std::regex_match(node, kBuiltInSerial))
            description = BuiltInSerialDescription(sysRoot, node);
        // Nodes with any other name, and those whose description is nullopt, are left out. The
        // stored path keeps devRoot as it was given.
        if (description) receivers.push_back({entry.path().string(), *description});
    }
    std::sort(receivers.begin(), receivers.end(), NaturalLess);
    return receivers;
}

std::string ReceiverLabel(const ReceiverInfo& receiver) {
    return receiver.path + " - " + receiver.description;
}

}  // namespace zembrix::platform
