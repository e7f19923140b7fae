#include "TalvoroKit/BritishSpelling.h"

#include <gtest/gtest.h>

#include <string>

namespace talvoro::kit {
namespace {

TEST(BritishSpellingTests, TheTableHoldsEveryFamilyAndWholeWordOnce) {
    // 130 stems x 11 -ize endings, 7 stems x 6 -yze endings and 216 whole words; a key made
    // twice would leave fewer entries.
    EXPECT_EQ(BritishSpelling::map().size(), 130U * 11 + 7U * 6 + 216);
    const struct {
        const char* american;
        const char* british;
    } samples[] = {
        {"agonize", "agonise"},                  // first stem
        {"westernizable", "westernisable"},      // last stem, last ending
        {"realizationally", "realisationally"},  // longest ending
        {"analyze", "analyse"},
        {"dialyzers", "dialysers"},
        {"color", "colour"},
        {"crystallization", "crystallisation"},  // last whole word
        {"maneuvering", "manoeuvring"},
        {"gray", "grey"},
    };
    for (const auto& sample : samples) {
        const auto found = BritishSpelling::map().find(std::string(sample.american));
        ASSERT_NE(found, BritishSpelling::map().end()) << sample.american;
        EXPECT_EQ(found->second, sample.british);
    }
    for (const auto& [american, british] : BritishSpelling::map()) {
        EXPECT_NE(american, british);
    }
}

TEST(BritishSpellingTests, LookupTriesThePrefixesWhenTheTableHasNoWord) {
    const struct {
        const char* word;
        std::optional<std::string> expected;
    } cases[] = {
        {"color", "colour"},
        {"recolored", "recoloured"},
        {"uncolored", "uncoloured"},
        {"underutilized", "underutilised"},
        {"reorganizing", "reorganising"},
        // "re" + "color": 7 characters, 2 + 3 < 7.
        {"recolor", "recolour"},
        // "anti" + "gray": exactly four letters left.
        {"antigray", "antigrey"},
        // Fewer than four letters would be left: never split.
        {"deal", std::nullopt},
        {"regray", "regrey"},
        {"unmold", "unmould"},
        {"the", std::nullopt},
        {"", std::nullopt},
        {"Color", std::nullopt},  // the table is lower case
        {"colour", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(BritishSpelling::lookup(entry.word), entry.expected) << entry.word;
    }
}

TEST(BritishSpellingTests, ConvertKeepsTheLetterCaseOfEachWord) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"The theater's colors were gray", "The theatre's colours were grey"},
        {"Realize, REALIZE and realize", "Realise, REALISE and realise"},
        {"uncolored recolor reorganizing", "uncoloured recolour reorganising"},
        {"ColorSync", "ColorSync"},
        {"COLOR color Color cOLOR", "COLOUR colour Colour colour"},
        // A one-letter word in capitals is not "all capitals".
        {"color2 and 2color and color's", "colour2 and 2colour and colour's"},
        // Letters outside A to Z end a word.
        {"col\xC3\xB6r colorñ", "col\xC3\xB6r colourñ"},
        {"", ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(BritishSpelling::convert(entry.text), entry.expected) << entry.text;
    }
}

TEST(BritishSpellingTests, TextWithoutATableWordComesBackByteForByte) {
    for (const std::string& text : {
             std::string("Nothing here\tto change,\r\n  at all!  "),
             std::string("caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"),
             std::string("ill-formed \xFF\xC3 bytes"),
             std::string("deal realm"),
         }) {
        EXPECT_EQ(BritishSpelling::convert(text), text);
    }
    EXPECT_EQ(BritishSpelling::convert("\xFF"
                                       "color\xC3"),
              "\xFF"
              "colour\xC3");
}

}  // namespace
}  // namespace talvoro::kit
