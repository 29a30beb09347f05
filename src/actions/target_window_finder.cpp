#include "actions/target_window_finder.h"

namespace zembrix::actions {
namespace {

// Decodes one UTF-8 sequence at `i`; a malformed byte stands for itself.
char32_t NextCodePoint(const std::string& text, size_t& i) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 1;
    if (i + length > text.size()) length = 1;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return point;
}

// Lower case for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals.
char32_t FoldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool evenUpper = (c < 0x139) || (c > 0x148 && c < 0x179);
        if (evenUpper ? (c % 2 == 0) : (c % 2 == 1)) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::optional<platform::WindowId> FindTargetWindow(platform::WindowSystem& windows,
                                                   const std::optional<std::string>& className,
                                                   const std::optional<std::string>& title) {
    for (const platform::TopLevelWindow& window : windows.TopLevelWindows()) {
        if (className && !SameTextIgnoringCase(window.className, *className)) continue;
        if (title && !SameTextIgnoringCase(window.title, *title)) continue;
        return window.id;
    }
    return std::nullopt;
}

std::string TargetWindowNotFoundText(const model::EntrySlot& entry) {
    // The Class matcher still names the stored title, although the search ignores it.
    std::string classText = entry.matchByClass ? entry.windowClass : "";
    std::string titleText = (entry.matchByClass || entry.matchByTitle) ? entry.windowTitle : "";
    if (!classText.empty() && !titleText.empty()) {
        return "Cannot find target-window with Class = " + classText + ", and Title = " + titleText;
    }
    if (!classText.empty()) return "Cannot find target-window with Class = " + classText;
    if (!titleText.empty()) return "Cannot find target-window with Title = " + titleText;
    return "Cannot find target-window";
}

bool SendCommand(const model::EntrySlot& entry, platform::WindowSystem& windows, KeystrokeInjector& injector,
                 model::MessageSink& messages, bool missingSendsToFocus) {
    if (entry.actionKind == model::kTopWindow) {
        InjectKeystrokes(injector, entry);
        return true;
    }
    if (entry.actionKind != model::kTargetWindow) return true;

    std::optional<std::string> className, title;
    if (entry.matchByClass) className = entry.windowClass;
    if (entry.matchByTitle) title = entry.windowTitle;
    std::optional<platform::WindowId> window = FindTargetWindow(windows, className, title);
    if (!window && !windows.ListsEveryWindow() && missingSendsToFocus) {
        InjectKeystrokes(injector, entry);
        return false;
    }
    if (!window) {
        const std::string failure = windows.LookupFailure();
        messages.NotifyError(TargetWindowNotFoundText(entry) + (failure.empty() ? "" : ": " + failure));
        return true;
    }
    windows.SetForegroundWindow(*window);
    InjectKeystrokes(injector, entry);
    windows.SetForegroundWindow(*window);
    return true;
}

}  // namespace zembrix::actions
