#include "actions/mqtt_options.h"

#include <unistd.h>

#include "actions/mqtt_topics.h"
#include "model/atomic_file.h"

namespace zembrix::actions {
namespace {

std::string FirstLine(const std::string& text) {
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

MqttChoice ChooseMqttOptions(const MqttRequest& request, const char* passwordVariable,
                             const std::string& hostName) {
    MqttChoice choice;
    if (request.address.empty()) return choice;
    MqttAddressParse parsed = ParseMqttAddress(request.address);
    if (!parsed.address) {
        choice.error = parsed.error;
        return choice;
    }
    MqttOptions options;
    options.address = *parsed.address;
    options.publishDurations = request.publishDurations;
    options.infraredEntity = request.infraredEntity;
    options.node = TopicSafeNodeName(request.node.empty() ? hostName : request.node);
    if (passwordVariable != nullptr && *passwordVariable != '\0') {
        options.password = passwordVariable;
    } else if (!request.passwordFile.empty()) {
        std::string text;
        const model::ReadResult read = model::ReadFile(request.passwordFile, text);
        if (read.status != model::ReadStatus::kRead) {
            choice.error = read.status == model::ReadStatus::kMissing
                               ? "the password file " + request.passwordFile + " does not exist"
                               : model::UnableToReadMessage(request.passwordFile, read.reason);
            return choice;
        }
        options.password = FirstLine(text);
    }
    choice.options = std::move(options);
    return choice;
}

std::string ThisHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace zembrix::actions
