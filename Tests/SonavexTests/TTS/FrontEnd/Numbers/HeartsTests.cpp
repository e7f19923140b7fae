// A less-than sign and a three drawn as a heart hold no number: every language leaves the heart
// unsaid, wherever it stands in the line. A three that a term before the sign is compared with,
// that goes on as a number or that counts or measures what follows stays as it reads; each table
// holds hearts and such threes beside them.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in batches: the helpers live in a namespace of their own.
namespace hearts_tests {
namespace {

using number_reading_expectations::expectRead;

// Wherever it stands in the line; a three that goes on as a number, or a longer sign, is none.
TEST(HeartsTests, EveryLanguageLeavesAHeartUnsaidWhereverItStandsInTheLine) {
    using namespace sonavex::Numbers;
    expectRead(englishNumberSpeller(),
               {
                   {"Love you <3\nSee you", "Love you \nSee you"},
                   {"Thanks, <3!", "Thanks, !"},
                   {"Miss you (<3)", "Miss you ()"},
                   {"love<3", "love"},
                   {"<3<3", ""},
                   {"<3 <3 <3", "  "},
                   // The three goes on as a number, or the sign is part of a longer one.
                   {"<33", "<thirty three"},
                   {"<3rd", "<third"},
                   {"<3.5", "<three point five"},
                   {"<3-4 days", "<three to four days"},
                   {"<3 5", "<three five"},
                   {"<3>", "<three>"},
                   {"x <<3", "x <<three"},
                   {"a =<3", "a =<three"},
               });
    expectRead(luxTtsNumberSpeller(), {{"Love you <3", "Love you "}, {"<33", "< thirty-three "}});
    expectRead(spanishNumberSpeller(),
               {{"¡Gracias! <3", "¡Gracias! "}, {"Te quiero mucho <3.", "Te quiero mucho ."}});
    expectRead(japaneseNumberSpeller(), {{"大好き<3", "大好き"}, {"大好き<3。", "大好き。"}});
}

// A capital alone is a word or an initial, a number of its own is read as it is; a letter alone
// in lower case, a number or a closing bracket right before the sign is a term it compares.
TEST(HeartsTests, AHeartFollowsNoTermItCouldCompare) {
    using namespace sonavex::Numbers;
    expectRead(englishNumberSpeller(), {
                                           {"J <3 K", "J  K"},
                                           {"5 stars <3", "five stars "},
                                           {"x <3", "x <three"},
                                           {"If n <3 then", "If n <three then"},
                                           {"5 <3", "five <three"},
                                           {"(a + b) <3", "(a + b) <three"},
                                       });
    expectRead(mandarinNumberSpeller(),
               {{"谢谢<3！", "谢谢！"}, {"如果x<3", "如果x小于三"}, {"如果x <3", "如果x <三"}});
    expectRead(japaneseNumberSpeller(), {{"2<3", " にはさんよりちいさい"}});
}

// A personal pronoun after the three is the heart's object, as are kana and words it counts not;
// any other ideograph, a counter, a unit, a percent or a plural noun counts or measures.
TEST(HeartsTests, AHeartCountsNothingAfterIt) {
    using namespace sonavex::Numbers;
    expectRead(englishNumberSpeller(), {
                                           {"I <3 my dog", "I  my dog"},
                                           {"<3%", "<three percent"},
                                           {"Loads <3 kg", "Loads <three kilograms"},
                                           {"Kids <3 years old", "Kids <three years old"},
                                       });
    expectRead(frenchNumberSpeller(), {{"Merci <3 à demain", "Merci  à demain"}});
    expectRead(mandarinNumberSpeller(), {
                                            {"爱你们<3大家", "爱你们大家"},
                                            {"人数<3人", "人数<三人"},
                                            {"工作经验<3年", "工作经验<三年"},
                                            {"温度<3度", "温度<三度"},
                                            {"<3楼", "<三楼"},
                                            {"我<3北京", "我<三北京"},
                                        });
    expectRead(japaneseNumberSpeller(),
               {{"私<3あなた", "私あなた"}, {"大好き<3です", "大好きです"}, {"<3つ", "< みっつ"}});
}

// Where a heart stands, found the same by every writing; and no heart where a term is compared.
TEST(HeartsTests, TheScannerFindsAHeartByItsShapeInEveryWriting) {
    using namespace sonavex::Numbers;
    struct Case {
        std::string_view text;
        std::size_t sign;
        bool heart;
    };
    const std::vector<Case> cases = {
        {"I <3 you", 2, true}, {"我<3你", 3, true}, {"ありがとう<3", 15, true},
        {"<3<3", 2, true},     {"x <3", 2, false},  {"<33", 0, false},
        {"<3 kg", 0, false},   {"<3人", 0, false},  {"(n) <3", 4, false},
    };
    const std::vector<const NumberSpeller*> spellers = {
        &englishNumberSpeller(), &luxTtsNumberSpeller(),   &spanishNumberSpeller(),
        &frenchNumberSpeller(),  &mandarinNumberSpeller(), &japaneseNumberSpeller()};
    for (const NumberSpeller* speller : spellers) {
        for (const auto& [text, sign, heart] : cases) {
            const auto form = formAt(text, sign, speller->writing());
            const bool found = form && std::holds_alternative<Heart>(form->value);
            EXPECT_EQ(found, heart) << text;
            if (found) {
                EXPECT_EQ(form->start, sign) << text;
                EXPECT_EQ(form->end, sign + 2) << text;
            }
        }
    }
}

// A heart is gone from its reading, which reads the same after other text and is itself read
// again.
TEST(HeartsTests, AHeartReadsAloneAsInALongerTextAndOnce) {
    using namespace sonavex::Numbers;
    const std::vector<std::pair<const NumberSpeller*, std::string_view>> sentences = {
        {&englishNumberSpeller(), "I <3 you"},
        {&spanishNumberSpeller(), "Te quiero <3"},
        {&mandarinNumberSpeller(), "我<3你"},
        {&japaneseNumberSpeller(), "ありがとう<3"},
    };
    for (const auto& [speller, text] : sentences) {
        const std::string alone = readNumbers(text, *speller);
        EXPECT_EQ(alone.find('<'), std::string::npos) << text;
        for (const std::string_view before : {"好。", "Done. ", "\n"}) {
            EXPECT_EQ(readNumbers(std::string(before) + std::string(text), *speller),
                      std::string(before) + alone)
                << before << text;
        }
        EXPECT_EQ(readNumbers(alone, *speller), alone) << text;
    }
}

}  // namespace
}  // namespace hearts_tests
