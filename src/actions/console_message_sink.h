#pragma once

#include <cstdio>
#include <mutex>

#include "model/message_sink.h"

namespace zembrix::actions {

// The headless runner's message boxes: one line on stderr each, answered at once without waiting.
// A question gets the answer that changes nothing (No, or Cancel where there is one).
class ConsoleMessageSink : public model::MessageSink {
  public:
    explicit ConsoleMessageSink(std::FILE* out = stderr) : out_(out) {}
    model::MessageAnswer Show(const std::string& text, model::MessageButtons buttons,
                              model::MessageIcon icon) override;

  private:
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace zembrix::actions
