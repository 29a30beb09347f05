#include "actions/console_message_sink.h"

namespace zembrix::actions {

using model::MessageAnswer;
using model::MessageButtons;

MessageAnswer ConsoleMessageSink::Show(const std::string& text, MessageButtons buttons,
                                       model::MessageIcon icon) {
    {
        std::lock_guard lock(mutex_);
        std::fprintf(out_, "%s%s\n", icon == model::MessageIcon::kError ? "error: " : "", text.c_str());
        std::fflush(out_);
    }
    switch (buttons) {
        case MessageButtons::kOk:
            return MessageAnswer::kOk;
        case MessageButtons::kYesNo:
            return MessageAnswer::kNo;
        case MessageButtons::kYesNoCancel:
            return MessageAnswer::kCancel;
    }
    return MessageAnswer::kOk;
}

}  // namespace zembrix::actions
