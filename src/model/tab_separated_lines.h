#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zembrix::model {

// The small text files beside the data files (GroupWindows.txt, NetworkReceivers.txt and
// EntryTriggers.txt) share one form: UTF-8 with CR LF line ends, a header of '#' lines we write,
// other '#' lines and lines not understood kept as they were, and one record a line in fields split
// by tabs, where a tab, a line break or a backslash inside a field is written \t, \n, \r or \\.

std::string EscapeField(const std::string& field);

// The `fieldCount` fields of a record line, unescaped; nullopt with the reason when it has another
// number of fields or a backslash that escapes nothing.
std::optional<std::vector<std::string>> SplitFields(const std::string& line, size_t fieldCount,
                                                    std::string& reason);

// Walks the lines of `text`: skips empty ones and those of `header`, keeps other comments in
// `kept`, and hands each record line to `parse`, which answers why it is not understood (empty when
// it is). Such a line is kept too, and "line N (why)" goes to `problems`.
void ParseTabSeparatedLines(const std::string& text, const std::string& header,
                            const std::function<std::string(const std::string& line)>& parse,
                            std::vector<std::string>& kept, std::vector<std::string>& problems);

// One message for the lines not understood: "PATH: line 3 (why), ... is not understood; it is kept
// as it is and not <what>", naming five at most and counting the rest.
std::string NotUnderstoodMessage(const std::string& path, const std::vector<std::string>& problems,
                                 const std::string& what);

}  // namespace zembrix::model
