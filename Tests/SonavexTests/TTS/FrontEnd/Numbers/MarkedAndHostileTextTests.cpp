// What combining marks where no reader expects them do to the number readers, in every language:
// a mark on a separator belongs to it, wherever a rule steps past it, so that a struck-through
// or underlined date, time, telephone number or range reads as if unmarked and no rule reads
// past the end of the text; and a run of marks is passed over once, however long it is and
// wherever it stands, so that the work of a reading grows with the text and not with the square
// of its marks.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace marked_and_hostile_text_tests {
namespace {

using namespace sonavex::Numbers;
using number_reading_expectations::expectRead;

const std::vector<const NumberSpeller*>& everySpeller() {
    static const std::vector<const NumberSpeller*> spellers = {
        &englishNumberSpeller(), &luxTtsNumberSpeller(),   &spanishNumberSpeller(),
        &frenchNumberSpeller(),  &mandarinNumberSpeller(), &japaneseNumberSpeller(),
    };
    return spellers;
}

// U+0332 COMBINING LOW LINE (two bytes), as underlined text draws it.
constexpr std::string_view lowLine = "\u0332";
// U+0336 COMBINING LONG STROKE OVERLAY and U+20E5 COMBINING REVERSE SOLIDUS OVERLAY (two and
// three bytes), as struck-through text draws it: two marks on one character.
constexpr std::string_view strokes = "\u0336\u20e5";

// The text with "~" drawn as an underline and "^" as two strokes on the character before them,
// or, unmarked, with both left out.
std::string drawn(std::string_view pattern, bool marked) {
    std::string text;
    for (const char byte : pattern) {
        if (byte == '~') {
            text += marked ? lowLine : "";
        } else if (byte == '^') {
            text += marked ? strokes : "";
        } else {
            text += byte;
        }
    }
    return text;
}

// Separators inside a form, marked one way on one and another way (or not at all) on the next,
// so that a rule that steps past a second separator by the first one's length, or past a marked
// one by a byte, reads another form: each reads in every language as its unmarked text does.
TEST(MarkedAndHostileTextTests, EveryLanguageReadsMarkedSeparatorsAsUnmarked) {
    const std::vector<std::string_view> patterns = {
        // Dates, both orders, every separator.
        "12/~31/1999",
        "31/^12/1999",
        "2024-~05-06",
        "2024-05-~06",
        "2024-^05-~06",
        "6.~5.2024",
        "6.^5.~2024",
        // Clock times: a colon, a second colon, an hour's "h" between or after, a point before
        // minutes and a meridiem.
        "9:~30",
        "10:^30:~15",
        "14h~30",
        "17 h~ 30",
        "The 21:00 h~ show",
        "9.~30am",
        // Telephone numbers and a postcode.
        "555-~123-4567",
        "090-^1234-~5678",
        "555.~123.^4567",
        "(~555)~ 123-4567",
        "+~33 1 23 45 67 89",
        "Call 555-~1234",
        "zip code 02139-~4307",
        // Sequences and versions.
        "1.~2.3",
        "192.~168.^0.1",
        "24/~7",
        "v1.~2.3",
        // Grouped numbers, decimals, a bare decimal mark, a currency sign and a slip after it.
        "1,~000,000",
        "1,~000.~50",
        "1.^000.~000",
        "3.~14",
        "Only .~5 of a point",
        "$~5",
        "£,~5",
        "5%~ off",
        // Fractions.
        "3/~4",
        "1/~2,000",
        "1 1/~2 cups",
        // Ranges, and the opening of one whose ends carry words.
        "5–~10",
        "$5-~$10",
        "20-~30",
        "pages 5 -~10",
        "1990-~95",
        "9:00-~18:00",
        // An elided century.
        "'~80s",
        // Pairs the words around them decide: a part out of a whole, a name, a range of hours
        // with a meridiem after its second end.
        "Il a obtenu 10/~20",
        "a 7-~11 store",
        "served 6.~30-9.^30pm",
    };
    for (const NumberSpeller* speller : everySpeller()) {
        for (const std::string_view pattern : patterns) {
            const std::string marked = drawn(pattern, true);
            EXPECT_EQ(readNumbers(marked, *speller), readNumbers(drawn(pattern, false), *speller))
                << marked;
        }
    }
}

// A marked separator with no number after it where a date, a sequence or a decimal would go on:
// no rule looks past the end of the text, and the mark stays where the separator stays.
TEST(MarkedAndHostileTextTests, AMarkedSeparatorAtTheEndOfTheTextEndsTheNumber) {
    const std::vector<std::string_view> patterns = {
        "2/~4/",  "6.~5.", "2024-~05-", "2024-^05-", "12/~31/", "1.~2.",
        "9:~30:", "(~5",   "$~",        "1,~",       "5-~",     "2024-~05-06-~",
    };
    for (const NumberSpeller* speller : everySpeller()) {
        for (const std::string_view pattern : patterns) {
            const std::string marked = drawn(pattern, true);
            EXPECT_NO_THROW(readNumbers(marked, *speller)) << marked;
        }
    }
    expectRead(englishNumberSpeller(),
               {
                   {"2/\u03324/", "two quarters/"},
                   {"6.\u03325.", "six point five."},
                   {"2024-\u033205-", "twenty twenty four-\u0332zero five-"},
                   {"12/\u033231/", "twelve thirty one/"},
               });
}

// How many places a reading asks the scanner for a form.
std::size_t formsTried(std::string_view text, const NumberSpeller& speller) {
    std::size_t tried = 0;
    readNumbersCountingForms(text, speller, tried);
    return tried;
}

std::string marks(std::size_t count) {
    std::string run;
    for (std::size_t index = 0; index < count; ++index) {
        run += index % 2 == 0 ? lowLine : "\u0301";
    }
    return run;
}

// A run of marks that no digit carries costs the reading one step, wherever it stands: the
// scanner is asked for a form at the same few places whether the run holds a thousand marks or
// eight thousand, and the run is copied as it stands. Asked at every mark, with a look over the
// marks after it each time, the work grew with the square of the run.
TEST(MarkedAndHostileTextTests, ARunOfMarksIsPassedOverOnceWhereverItStands) {
    struct Placement {
        std::string_view name;
        std::string_view before;
        std::string_view after;
        // Whether a digit carries the marks, which then go with its number.
        bool carried = false;
    };
    const std::vector<Placement> placements = {
        {"marks alone", "", ""},
        {"after a letter", "a", " b"},
        {"after a digit", "x 5", " y", true},
        {"after a separator", "5-", " 6"},
        {"after a sign", "+", ""},
        {"at the start of the text", "", " then 7"},
        {"before a digit", "x ", "5"},
        {"after an ideograph", "好", "。"},
    };
    constexpr std::size_t fewMarks = 1'000;
    constexpr std::size_t manyMarks = 8 * fewMarks;
    for (const NumberSpeller* speller : everySpeller()) {
        for (const auto& [name, before, after, carried] : placements) {
            const std::string few = std::string(before) + marks(fewMarks) + std::string(after);
            const std::string many = std::string(before) + marks(manyMarks) + std::string(after);
            const std::size_t triedOnFew = formsTried(few, *speller);
            EXPECT_EQ(formsTried(many, *speller), triedOnFew) << name;
            EXPECT_LE(triedOnFew, 3U) << name;
            // The marks are copied as they stand, all of them, unless a digit carries them.
            const bool copied =
                readNumbers(many, *speller).find(marks(manyMarks)) != std::string::npos;
            EXPECT_EQ(copied, !carried) << name;
        }
    }
}

}  // namespace
}  // namespace marked_and_hostile_text_tests
