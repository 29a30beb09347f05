#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/key_conflicts.h"
#include "cli_commands.h"
#include "cli_storage.h"
#include "json_text.h"
#include "model/atomic_file.h"
#include "model/group_window_rules.h"
#include "model/key_database.h"
#include "model/key_database_file.h"
#include "model/settings.h"
#include "protocols/ir_protocol.h"

namespace zembrix::app {
namespace {

Json SlotJson(int g, int k, const model::EntrySlot& slot) {
    return Json{
        {"group", g},
        {"slot", k},
        {"groupName", JsonString(slot.groupName)},
        {"entryName", JsonString(slot.entryName)},
        {"keyName", JsonString(slot.keyName)},
        {"keyCodes", slot.keyCodes},
        {"commandText", JsonString(slot.commandText)},
        {"actionKind", slot.actionKind},
        {"windowClass", JsonString(slot.windowClass)},
        {"windowTitle", JsonString(slot.windowTitle)},
        {"matchByClass", slot.matchByClass},
        {"matchByTitle", slot.matchByTitle},
        {"portData", slot.portData},
        {"portAssigned", slot.portAssigned},
        {"entryInUse", slot.entryInUse},
        {"applicationPath", JsonString(slot.applicationPath)},
        {"repeatDelayEnabled", slot.repeatDelayEnabled},
    };
}

// The pairs of keys that recognition will confuse at the folder's tolerance and framing.
Json ConflictsJson(const std::string& dir, const model::KeyDatabase& db) {
    model::ActiveValues active;
    model::Settings settings = model::DefaultSettings(active);
    std::string text;
    if (model::ReadWholeFile(model::DataFilePath(dir, model::kSettingsFileName), text))
        model::ParseSettings(text, settings, active);
    const std::shared_ptr<const model::KeyTemplates> keys = db.Templates();
    Json conflicts = Json::array();
    for (const capture::KeyConflict& conflict :
         capture::FindKeyConflicts(*keys, active.activeTolerance, active.activeEndOfCodeFraming)) {
        conflicts.push_back(Json{{"pressed", JsonString(keys->names[conflict.pressed])},
                                 {"recognisedAs", JsonString(keys->names[conflict.recognisedAs])},
                                 {"kind", capture::ConflictKindName(conflict.kind)},
                                 {"text", JsonString(capture::ConflictText(conflict, *keys))}});
    }
    return conflicts;
}

// The window rules of the Groups; a rule whose Group is gone is listed too, as it stays in the file.
Json GroupWindowsJson(const std::string& dir, const model::KeyDatabase& db, model::MessageSink& sink) {
    const model::LoadedGroupWindowRules loaded =
        model::LoadGroupWindowRules(model::DataFilePath(dir, model::kGroupWindowsFileName), sink);
    Json rules = Json::array();
    for (const model::GroupWindowRule& rule : loaded.rules.rules()) {
        rules.push_back(Json{{"group", JsonString(rule.group)},
                             {"windowClass", JsonString(rule.windowClass)},
                             {"windowTitle", JsonString(rule.windowTitle)},
                             {"groupExists", db.FindGroup(rule.group) >= 0}});
    }
    return rules;
}

// The different codes of a signal's frames, in the order they first come (repeat frames left out).
std::vector<protocols::IrCode> CodeParts(const std::vector<uint32_t>& samples) {
    std::vector<protocols::IrCode> parts;
    for (const protocols::DurationSpan frame : protocols::SplitFrames(samples)) {
        const std::optional<protocols::DecodedFrame> decoded = protocols::DecodeFrame(frame);
        if (!decoded || protocols::IsRepeatFrame(frame)) continue;
        if (std::find(parts.begin(), parts.end(), decoded->code) == parts.end())
            parts.push_back(decoded->code);
    }
    return parts;
}

}  // namespace

int ShowCommand(const runtime::CommandLine& args, std::FILE* out, std::FILE* err) {
    const std::optional<std::string> folder = DataFolder(args, err);
    if (!folder) return 2;
    const std::string& dir = *folder;
    model::KeyDatabase db;
    db.workingDirectory = dir;
    model::RecordingMessageSink sink;
    model::LoadKeyDatabase(dir, db, sink);
    Json groupWindows = GroupWindowsJson(dir, db, sink);

    Json messages = Json::array();
    for (const std::string& text : sink.texts()) messages.push_back(JsonString(text));
    Json keys = Json::array();
    for (int k = 0; k < db.keyCount(); ++k) {
        model::RemoteKey key = db.GetKey(k);
        Json entry{{"name", JsonString(key.name)}, {"samples", key.samples}};
        // What the code is, where a known protocol sends it; other keys stay as they were.
        if (const std::optional<protocols::DecodedSignal> decoded = protocols::Decode(key.samples)) {
            entry["protocol"] = decoded->code.protocol;
            entry["address"] = decoded->code.address;
            entry["command"] = decoded->code.command;
        } else if (const std::vector<protocols::IrCode> parts = CodeParts(key.samples); parts.size() > 1) {
            // A code of two frames that differ (Pioneer's two-part codes): both name the button.
            Json named = Json::array();
            for (const protocols::IrCode& part : parts)
                named.push_back(
                    {{"protocol", part.protocol}, {"address", part.address}, {"command", part.command}});
            entry["parts"] = named;
        }
        keys.push_back(std::move(entry));
    }
    Json slots = Json::array();
    for (int g = 0; g < model::kGroupCount; ++g)
        for (int k = 0; k < model::kSlotsPerGroup; ++k)
            if (db.Slot(g, k).IsUsed()) slots.push_back(SlotJson(g, k, db.Slot(g, k)));
    // The further Entries of buttons, at the Group and slot of their button (-1 where it is gone).
    Json moreEntries = Json::array();
    for (const model::MoreEntry& more : db.moreEntries.All()) {
        const std::vector<std::string>& names = db.keyNames();
        const auto key = std::find(names.begin(), names.end(), more.entry.keyName);
        Json entry = SlotJson(db.FindGroup(more.entry.groupName),
                              key == names.end() ? -1 : static_cast<int>(key - names.begin()), more.entry);
        entry["trigger"] = model::EntryTriggerName(more.trigger);
        moreEntries.push_back(std::move(entry));
    }

    Json result{{"messages", messages},
                {"activeGroup", db.activeGroup()},
                {"keys", keys},
                {"slots", slots},
                {"conflicts", ConflictsJson(dir, db)},
                {"groupWindows", groupWindows},
                {"moreEntries", moreEntries}};
    std::fprintf(out, "%s\n", result.dump().c_str());
    std::fflush(out);
    return 0;
}

int RunShow(const runtime::CommandLine& args) { return ShowCommand(args, stdout, stderr); }

}  // namespace zembrix::app
