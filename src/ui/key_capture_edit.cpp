#include "ui/key_capture_edit.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>

#include "platform/layout_key_map.h"
#include "platform/x11_connection.h"
#include "platform/x11_keyboard_layout.h"

namespace zembrix::ui {
namespace {

// X11 keysyms of the keys Qt names by its own codes; used only where no native keysym arrives.
struct QtKeysym {
    int qtKey;
    unsigned long keysym;
};

constexpr QtKeysym kQtKeysyms[] = {
    {Qt::Key_Backspace, 0xFF08}, {Qt::Key_Tab, 0xFF09},      {Qt::Key_Return, 0xFF0D},
    {Qt::Key_Enter, 0xFF8D},     {Qt::Key_Pause, 0xFF13},    {Qt::Key_ScrollLock, 0xFF14},
    {Qt::Key_Escape, 0xFF1B},    {Qt::Key_Home, 0xFF50},     {Qt::Key_Left, 0xFF51},
    {Qt::Key_Up, 0xFF52},        {Qt::Key_Right, 0xFF53},    {Qt::Key_Down, 0xFF54},
    {Qt::Key_PageUp, 0xFF55},    {Qt::Key_PageDown, 0xFF56}, {Qt::Key_End, 0xFF57},
    {Qt::Key_Print, 0xFF61},     {Qt::Key_Insert, 0xFF63},   {Qt::Key_Menu, 0xFF67},
    {Qt::Key_NumLock, 0xFF7F},   {Qt::Key_Shift, 0xFFE1},    {Qt::Key_Control, 0xFFE3},
    {Qt::Key_CapsLock, 0xFFE5},  {Qt::Key_Alt, 0xFFE9},      {Qt::Key_Meta, 0xFFEB},
    {Qt::Key_Delete, 0xFFFF},
};

constexpr unsigned long kKeysymF1 = 0xFFBE;
constexpr unsigned long kKeysymKeypad0 = 0xFFB0;

unsigned long KeysymFromQtKey(const QKeyEvent& event) {
    int key = event.key();
    bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return kKeysymKeypad0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kKeysymF1 + (key - Qt::Key_F1);
    // Printable Latin-1 keys: Qt's code is the keysym.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis) return static_cast<unsigned long>(key);
    auto found = std::find_if(std::begin(kQtKeysyms), std::end(kQtKeysyms),
                              [key](const QtKeysym& row) { return row.qtKey == key; });
    return found == std::end(kQtKeysyms) ? 0 : found->keysym;
}

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The layout the pressed key belongs to, read from the server at the press; nullopt off X11.
std::optional<platform::KeyboardLayout> CurrentLayout() {
    if (!OnX11()) return std::nullopt;
    static platform::X11Connection connection;
    std::optional<platform::KeyboardLayout> layout;
    connection.With([&layout](Display* display) { layout = platform::ReadKeyboardLayout(display); });
    return layout;
}

constexpr unsigned long kKeysymDelete = 0xFFFF;

// The main Delete key (the keypad's stays recordable as "Num Del").
bool IsDeleteKey(const QKeyEvent& event) {
    if (event.nativeVirtualKey() != 0) return event.nativeVirtualKey() == kKeysymDelete;
    return event.key() == Qt::Key_Delete && !event.modifiers().testFlag(Qt::KeypadModifier);
}

// A modifier is held when a combination is under way: until its first other key, every key of
// it is a modifier.
bool HoldsModifier(const actions::KeyCapture& capture) {
    return !capture.combinationComplete() && !capture.keyCodeList().empty();
}

}  // namespace

std::optional<platform::VirtualKey> VirtualKeyForEvent(const QKeyEvent& event,
                                                       const platform::KeyboardLayout* layout) {
    // The key's place and unshifted meaning, not the character the modifiers made of it.
    const quint32 keycode = event.nativeScanCode();
    if (layout && keycode >= 8 && keycode <= 255) {
        if (auto key = platform::VirtualKeyForKeycode(*layout, static_cast<uint8_t>(keycode))) return key;
    }
    if (event.nativeVirtualKey() != 0) {
        if (auto key = platform::VirtualKeyFromKeysym(event.nativeVirtualKey())) return key;
    }
    unsigned long keysym = KeysymFromQtKey(event);
    if (keysym == 0) return std::nullopt;
    return platform::VirtualKeyFromKeysym(keysym);
}

KeyCaptureEdit::KeyCaptureEdit(QWidget* parent) : QLineEdit(parent) {
    // Nothing but key combinations ever reaches the text: read-only blocks pasting (also the X11
    // middle-button paste), dropping and input methods, while key events still arrive here.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

std::array<int32_t, model::kKeyCodeCount> KeyCaptureEdit::FirstKeyCodes() const {
    std::array<int32_t, model::kKeyCodeCount> codes{};
    const std::vector<int32_t>& list = capture_.keyCodeList();
    std::copy_n(list.begin(), std::min<size_t>(list.size(), codes.size()), codes.begin());
    return codes;
}

void KeyCaptureEdit::ShowStoredCommand(const std::string& text,
                                       const std::array<int32_t, model::kKeyCodeCount>& codes) {
    const auto end = std::find(codes.begin(), codes.end(), 0);
    capture_.RestoreCombination(text, std::vector<int32_t>(codes.begin(), end));
    ShowCapture();
}

bool KeyCaptureEdit::PassesOn(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

bool KeyCaptureEdit::event(QEvent* event) {
    // Claim every combination before shortcuts and menus see it (Alt + letter, F10, Ctrl + Q, ...).
    if (event->type() == QEvent::ShortcutOverride) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (!PassesOn(*keyEvent) && keyEvent->key() != Qt::Key_Tab && keyEvent->key() != Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void KeyCaptureEdit::Clear() {
    capture_.Clear();
    ShowCapture();
}

void KeyCaptureEdit::keyPressEvent(QKeyEvent* event) {
    if (PassesOn(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    // Delete alone empties the box; with a modifier it is recorded like any key.
    if (IsDeleteKey(*event) && !HoldsModifier(capture_)) {
        Clear();
        return;
    }
    const std::optional<platform::KeyboardLayout> layout = CurrentLayout();
    auto key = VirtualKeyForEvent(*event, layout ? &*layout : nullptr);
    if (!key) return;
    capture_.OnCaptureKeyDown(key->code, key->name);
    ShowCapture();
}

void KeyCaptureEdit::keyReleaseEvent(QKeyEvent* event) {
    if (PassesOn(*event)) {
        event->ignore();
        return;
    }
    event->accept();
    // X11 repeats a held key as release + press pairs; only the presses count, as repeated key-downs.
    if (event->isAutoRepeat()) return;
    const std::optional<platform::KeyboardLayout> layout = CurrentLayout();
    auto key = VirtualKeyForEvent(*event, layout ? &*layout : nullptr);
    if (!key) return;
    capture_.OnCaptureKeyUp(key->code, key->name);
    ShowCapture();
}

void KeyCaptureEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Alt+F4 and the like are the window manager's before they reach us; holding the keyboard while
    // the box has the focus lets them be recorded instead.
    QWindow* handle = window()->windowHandle();
    if (!keyboardGrabbed_ && handle && OnX11()) keyboardGrabbed_ = handle->setKeyboardGrabEnabled(true);
}

void KeyCaptureEdit::focusOutEvent(QFocusEvent* event) {
    ReleaseKeyboard();
    QLineEdit::focusOutEvent(event);
}

void KeyCaptureEdit::hideEvent(QHideEvent* event) {
    ReleaseKeyboard();
    QLineEdit::hideEvent(event);
}

void KeyCaptureEdit::ReleaseKeyboard() {
    if (!keyboardGrabbed_) return;
    keyboardGrabbed_ = false;
    if (QWindow* handle = window()->windowHandle()) handle->setKeyboardGrabEnabled(false);
}

void KeyCaptureEdit::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void KeyCaptureEdit::ShowCapture() {
    setText(QString::fromStdString(capture_.captureText()));
    setCursorPosition(text().size());
}

}  // namespace zembrix::ui
