// The checks the Kokoro text routes apply: output without a letter, and text that already is
// Kokoro IPA.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudTextRouting.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

using namespace sonavex;
namespace routing = sonavex::RovizeRudTextRouting;

TEST(RovizeRudTextRoutingTest, OutputWithoutALetterNamesTheCallersText) {
    EXPECT_EQ(routing::nonEmpty("ˈola", "hola"), "ˈola");
    EXPECT_EQ(routing::nonEmpty("... ʃ", "x"), "... ʃ");
    for (const std::string phonemes : {"", " ", "…, 12", "—\u0301"}) {
        SCOPED_TRACE(phonemes);
        EXPECT_EQ(rovizeRudFailureOf([&] { routing::nonEmpty(phonemes, "42 €"); }),
                  RovizeRudError::inputProcessingFailed("G2P produced no phonemes for '42 €'."));
    }
}

TEST(RovizeRudTextRoutingTest, PrecomputedIPAIsTheTabledRangesOnly) {
    struct Row {
        std::string text;
        bool ipa;
    };
    const std::vector<Row> rows{
        {"", true},
        {"koɲɲiʨiwa, ɕekai!", true},
        {"«ʔa» ‹b› — ~", true},
        {"ɑ\u0303 ᴀ ᶿ", true},  // combining mark, phonetic extensions
        {"À ÿ Ͽ", true},
        {"a1", false},
        {"a\tb", false},
        {"a\nb", false},
        {"こんにちは", false},
        {"日本", false},
        {"ab\u00BF", false},  // ¿ lies below U+00C0
        {"a\u0400", false},   // Cyrillic
        {"a\u2028", false},   // line separator, past U+2027
        {"\xff", false},      // ill-formed UTF-8 reads as U+FFFD
        {"a\U0001F600", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(routing::looksLikePrecomputedJapaneseIPA(row.text), row.ipa);
    }
}
