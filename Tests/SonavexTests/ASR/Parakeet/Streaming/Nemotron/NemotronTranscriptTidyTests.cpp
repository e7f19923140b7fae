// The final tidy of a multilingual stream's text, as a table: trimming, the upper-cased first
// character, the seven closing marks, the stop of Chinese and Japanese, and blank texts kept.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTranscriptTidy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(NemotronTranscriptTidy, TidiesTheTextAsTheLanguageWants) {
    struct Case {
        std::string text;
        std::optional<std::string> language;
        std::string expected;
    };
    const std::string stop = "\xE3\x80\x82";
    const Case cases[] = {
        {"hello world", std::nullopt, "Hello world."},
        {"hello world", "en", "Hello world."},
        {" \t\r\nhello\n ", "en", "Hello."},
        // No-break and ideographic spaces are white space too.
        {"\xC2\xA0hello\xE3\x80\x80", "en", "Hello."},
        {"wow!", "en", "Wow!"},
        {"really?", "en", "Really?"},
        {"done.", "en", "Done."},
        {"wait\xE2\x80\xA6", "en", "Wait\xE2\x80\xA6"},
        {"\xE5\xA5\xBD\xEF\xBC\x81", "zh", "\xE5\xA5\xBD\xEF\xBC\x81"},
        {"\xE5\xA5\xBD\xEF\xBC\x9F", "zh", "\xE5\xA5\xBD\xEF\xBC\x9F"},
        {"\xE5\xA5\xBD" + stop, "zh", "\xE5\xA5\xBD" + stop},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "zh", "\xE4\xBD\xA0\xE5\xA5\xBD" + stop},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "zh-CN", "\xE4\xBD\xA0\xE5\xA5\xBD" + stop},
        {"hai", "ja-JP", "Hai" + stop},
        {"hai", "ZH", "Hai."},
        {"hai", "en-zh", "Hai."},
        // Only the first character changes, by full case mapping and as a whole cluster.
        {"\xC3\xA9lan vital", "fr", "\xC3\x89lan vital."},
        {"e\xCC\x81"
         "cole",
         "fr",
         "E\xCC\x81"
         "cole."},
        {"\xC3\x9F"
         "e",
         "de", "SSe."},
        {"iPhone ships", "en", "IPhone ships."},
        {"1 more", "en", "1 more."},
        {"a", "en", "A."},
        // A closing mark before trailing spaces still counts.
        {"ok! ", "en", "Ok!"},
        // Nothing left after trimming: the text exactly as it came.
        {"", "en", ""},
        {"  \n\t ", "zh", "  \n\t "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::tidyTerminalPunctuation(c.text, c.language), c.expected)
            << "'" << c.text << "' " << c.language.value_or("<none>");
    }
}

}  // namespace
