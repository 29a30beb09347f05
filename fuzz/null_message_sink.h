#pragma once

#include "model/message_sink.h"

namespace zembrix::fuzz {

// Answers every message box at once and keeps nothing, so that long runs stay small.
class NullMessageSink : public zembrix::model::MessageSink {
  public:
    zembrix::model::MessageAnswer Show(const std::string&, zembrix::model::MessageButtons,
                                       zembrix::model::MessageIcon) override {
        return zembrix::model::MessageAnswer::kOk;
    }
};

}  // namespace zembrix::fuzz
