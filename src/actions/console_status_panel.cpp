#include "actions/console_status_panel.h"

namespace zembrix::actions {

void ConsoleStatusPanel::ShowRecognition(const StatusTexts& texts) {
    std::lock_guard lock(mutex_);
    std::fprintf(out_, "%s\t%s\t%s\t%s\t%s\t%s\n", texts.entryName.c_str(), texts.keyName.c_str(),
                 texts.groupName.c_str(), texts.command.c_str(), texts.portData.c_str(),
                 texts.window.c_str());
    std::fflush(out_);
}

}  // namespace zembrix::actions
