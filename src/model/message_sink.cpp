#include "model/message_sink.h"

namespace zembrix::model {

MessageAnswer RecordingMessageSink::Show(const std::string& text, MessageButtons buttons, MessageIcon icon) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, buttons, icon});
    if (buttons == MessageButtons::kOk) return MessageAnswer::kOk;
    if (scripted_.empty()) return defaultAnswer_;
    MessageAnswer answer = scripted_.front();
    scripted_.erase(scripted_.begin());
    return answer;
}

std::vector<RecordingMessageSink::Message> RecordingMessageSink::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void RecordingMessageSink::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::vector<std::string> RecordingMessageSink::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const Message& message : messages_) result.push_back(message.text);
    return result;
}

}  // namespace zembrix::model
