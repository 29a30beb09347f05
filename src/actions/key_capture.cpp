#include "actions/key_capture.h"

#include <algorithm>

#include "actions/keystroke_injector.h"

namespace zembrix::actions {
namespace {

bool IsModifier(int32_t virtualKey) {
    return virtualKey == kVkShift || virtualKey == kVkControl || virtualKey == kVkMenu ||
           virtualKey == kVkLeftWindows || virtualKey == kVkRightWindows;
}

}  // namespace

void KeyCapture::OnCaptureKeyDown(int32_t virtualKey, const std::string& keyName) {
    if (combinationComplete_) {
        keyNameList_.clear();
        keyCodeList_.clear();
        combinationComplete_ = false;
    }
    if (std::find(keyNameList_.begin(), keyNameList_.end(), keyName) == keyNameList_.end()) {
        keyNameList_.push_back(keyName);
        keyCodeList_.push_back(virtualKey);
    }
    if (!IsModifier(virtualKey)) combinationComplete_ = true;
    RebuildText();
}

void KeyCapture::OnCaptureKeyUp(int32_t virtualKey, const std::string& keyName) {
    if (!combinationComplete_ && !keyNameList_.empty()) {
        auto found = std::find(keyNameList_.begin(), keyNameList_.end(), keyName);
        if (found != keyNameList_.end()) {
            keyCodeList_.erase(keyCodeList_.begin() + (found - keyNameList_.begin()));
            keyNameList_.erase(found);
        }
    }
    RebuildText();
}

void KeyCapture::RestoreCombination(const std::string& text, const std::vector<int32_t>& codes) {
    keyNameList_.clear();
    for (size_t start = 0; !text.empty();) {
        // A key named "+" still reads right: the separator is searched from the name's second place.
        const size_t separator = text.find(" + ", start + 1);
        keyNameList_.push_back(
            text.substr(start, separator == std::string::npos ? separator : separator - start));
        if (separator == std::string::npos) break;
        start = separator + 3;
    }
    keyCodeList_ = codes;
    combinationComplete_ = !keyNameList_.empty();
    RebuildText();
}

void KeyCapture::Clear() {
    keyNameList_.clear();
    keyCodeList_.clear();
    combinationComplete_ = false;
    RebuildText();
}

void KeyCapture::RebuildText() {
    captureText_.clear();
    for (size_t i = 0; i < keyNameList_.size(); ++i) {
        if (i > 0) captureText_ += " + ";
        captureText_ += keyNameList_[i];
    }
}

}  // namespace zembrix::actions
