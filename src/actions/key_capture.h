#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zembrix::actions {

// The key-capture state machine behind the "Command" box: key-downs and key-ups (a virtual-key
// code and the key's name) build the command text and the list of codes. Plain C++; the Qt box
// feeds it from its key events.
class KeyCapture {
  public:
    void OnCaptureKeyDown(int32_t virtualKey, const std::string& keyName);
    void OnCaptureKeyUp(int32_t virtualKey, const std::string& keyName);
    // Empties the box: no text, no codes.
    void Clear();

    const std::string& captureText() const { return captureText_; }
    const std::vector<std::string>& keyNameList() const { return keyNameList_; }
    const std::vector<int32_t>& keyCodeList() const { return keyCodeList_; }
    bool combinationComplete() const { return combinationComplete_; }
    // Shows a stored command ("Ctrl + C" and its codes) as a finished combination, so that the
    // next key pressed starts a new one.
    void RestoreCombination(const std::string& text, const std::vector<int32_t>& codes);

  private:
    void RebuildText();

    std::vector<std::string> keyNameList_;
    std::vector<int32_t> keyCodeList_;
    std::string captureText_;
    bool combinationComplete_ = false;
};

}  // namespace zembrix::actions
