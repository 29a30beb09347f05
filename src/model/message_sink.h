#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zembrix::model {

enum class MessageButtons { kOk, kYesNo, kYesNoCancel };
enum class MessageIcon { kNone, kError, kQuestion, kInformation, kWarning };
enum class MessageAnswer { kOk, kYes, kNo, kCancel };

// Where the core shows its message boxes: the Qt window, stderr in the headless runner, a
// recorder in tests. A question returns once the user has answered, so it is asked only from a
// thread that may wait for a person (never capture, recognition or dispatch), holding no lock. A
// notice (OK only) from a worker thread is queued for the window and returns at once.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual MessageAnswer Show(const std::string& text, MessageButtons buttons, MessageIcon icon) = 0;

    // A plain box with an OK button, the form of every validation message.
    void Notify(const std::string& text) { Show(text, MessageButtons::kOk, MessageIcon::kNone); }
    void NotifyError(const std::string& text) { Show(text, MessageButtons::kOk, MessageIcon::kError); }
};

// Thread-safe: worker threads report through it in tests.
// Keeps every message and answers with a fixed reply (or the next of a script of replies).
class RecordingMessageSink : public MessageSink {
  public:
    struct Message {
        std::string text;
        MessageButtons buttons;
        MessageIcon icon;
    };

    explicit RecordingMessageSink(MessageAnswer defaultAnswer = MessageAnswer::kYes)
        : defaultAnswer_(defaultAnswer) {}

    MessageAnswer Show(const std::string& text, MessageButtons buttons, MessageIcon icon) override;

    void ScriptAnswers(std::vector<MessageAnswer> answers) { scripted_ = std::move(answers); }
    std::vector<Message> messages() const;
    std::vector<std::string> texts() const;
    void Clear();

  private:
    MessageAnswer defaultAnswer_;
    std::vector<MessageAnswer> scripted_;
    std::vector<Message> messages_;
    mutable std::mutex mutex_;
};

}  // namespace zembrix::model
