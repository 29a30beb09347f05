/*
 * Tests SplitCommandWords, which splits a command line into words with shell-like quoting,
 * backslash escapes and tilde expansion against the home folder passed in, and returns nothing for
 * a line that ends inside a quote or after a lone backslash.
 */
#include "platform/command_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zembrix::platform {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Words words;
};

TEST(SplitCommandWords, SplitsAsAShellWould) {
    // Inside single quotes a backslash stays as written. Inside double quotes it escapes only ",
    // \, $ and a line end, so \n stays two characters. Outside quotes a backslash before a line
    // end joins the lines. ~ is replaced only at a word's start, alone or before /, and never when
    // quoted or escaped. $, *, ;, |, >, &, $( and backquotes stay plain text.
    const SplitCase cases[] = {
        {"xmessage hello", {"xmessage", "hello"}},
        {"  mpv\t--fs   ~/film.mkv  ", {"mpv", "--fs", "/home/u/film.mkv"}},
        {"", {}},
        {" \t ", {}},
        {"say 'two words' \"and more\"", {"say", "two words", "and more"}},
        {"say ab'c d'\"e\"f", {"say", "abc def"}},
        {"say '' \"\"", {"say", "", ""}},
        {"say two\\ words \\'q\\\" \\\\", {"say", "two words", "'q\"", "\\"}},
        {"say 'it''s' 'back\\slash'", {"say", "its", "back\\slash"}},
        {"say \"a\\\"b\\\\c\\$d\\ne\"", {"say", "a\"b\\c$d\\ne"}},
        {"say one\\\ntwo", {"say", "onetwo"}},
        {"say \"x\ny\"", {"say", "x\ny"}},
        {"~ ~/a a~ ~b '~' \"~/q\" \\~ ~", {"/home/u", "/home/u/a", "a~", "~b", "~", "~/q", "~", "/home/u"}},
        {"say $HOME * ; rm -rf x | cat > out &",
         {"say", "$HOME", "*", ";", "rm", "-rf", "x", "|", "cat", ">", "out", "&"}},
        {"say $(touch pwned) `id`", {"say", "$(touch", "pwned)", "`id`"}},
    };
    for (const SplitCase& c : cases) {
        std::optional<Words> words = SplitCommandWords(c.line, "/home/u");
        ASSERT_TRUE(words.has_value()) << c.line;
        EXPECT_EQ(*words, c.words) << c.line;
    }
}

TEST(SplitCommandWords, OpenQuoteOrTrailingBackslashDoesNotSplit) {
    // In "say \"a\\\"" the last quote is escaped, so the double quote is still open at the end.
    for (const char* line : {"say 'open", "say \"open", "say \"a\\\"", "say back\\", "'"})
        EXPECT_EQ(SplitCommandWords(line, "/home/u"), std::nullopt) << line;
}

}  // namespace
}  // namespace zembrix::platform
