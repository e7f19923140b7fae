#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"

using sonavex::CustomVocabularyContext;

namespace {

const std::string control = "contains control characters";
const std::string diacritics = "contains diacritics - consider adding ASCII alias";
const std::string numbers = "contains numbers";
const std::string unusual = "contains unusual characters";

}  // namespace

TEST(VocabularyTermSanitizingTest, OnlyControlCharactersChangeTheTextAndEveryTestWarns) {
    struct Case {
        const char* text;
        const char* sanitized;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"Kubernetes", "Kubernetes", {}},
        {"Jean-Luc O'Neil", "Jean-Luc O'Neil", {}},
        {"   ", "   ", {}},
        {"", "", {}},
        {"東京 タワー", "東京 タワー", {}},
        // A tab is a control character: it and every other white space but the plain space go.
        {"New\tYork", "NewYork", {control}},
        {"two\nlines", "twolines", {control}},
        {"a\r\nb", "ab", {control}},
        {"a\u00A0b\tc d", "abc d", {control}},
        // Control and format characters that are not white space remain; a format character
        // alone (zero width joiner) triggers the rebuild but stays, and is unusual.
        {"a\u200Db c", "a\u200Db c", {control, unusual}},
        {"bell\x07", "bell\x07", {control, unusual}},
        // White space other than the plain space is kept when nothing triggers the rebuild;
        // space separators count as horizontal white space.
        {"a\u00A0b", "a\u00A0b", {}},
        {"a\u2003b", "a\u2003b", {}},
        {"\u200B", "\u200B", {control, unusual}},  // a zero width space is no white space
        {"Zoë", "Zoë", {diacritics}},
        {"Cafe\u0301", "Cafe\u0301", {diacritics}},
        {"Ørsted", "Ørsted", {}},
        {"R2-D2", "R2-D2", {numbers, unusual}},
        {"٣ag", "٣ag", {numbers, unusual}},
        {"Ⅻ", "Ⅻ", {unusual}},  // a letter number is no decimal digit
        {"C++", "C++", {unusual}},
        {"hello!", "hello!", {unusual}},
        {"it’s", "it’s", {unusual}},  // only the straight apostrophe is usual
        {"Crème\t9", "Crème9", {control, diacritics, numbers, unusual}},
    };
    for (const Case& c : cases) {
        const auto result = CustomVocabularyContext::sanitizeVocabularyTerm(c.text);
        EXPECT_EQ(result.sanitized, c.sanitized) << c.text;
        EXPECT_EQ(result.warnings, c.warnings) << c.text;
    }
}
