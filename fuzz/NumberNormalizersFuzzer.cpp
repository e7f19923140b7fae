// Feeds arbitrary bytes through the number reader of every language (English, LuxTTS, Spanish,
// French, Mandarin, Japanese), as the readers promise in Numbers/NumberReading.h and
// Numbers/NumberScanner.h. None may crash; each answers well-formed UTF-8 in which no decimal
// digit, vulgar fraction (½) or number drawn as a look-alike (², ①, Ⅻ) is left, every one read
// into words; and text that holds none of them, nor a mark of an e-mail or web address (an "@"
// or a point before a letter), comes back as it was (ill-formed bytes read as U+FFFD), save the
// forms the scanner finds without a digit, each where the language reads it:
// - a Roman numeral written with the capitals the scanner reads them in (I, V, X and L), in a
//   language that reads Roman numerals, where the words around it say what it counts ("Louis
//   XIV", "Super Bowl L"), and a century written in lower case with i, v and x in one that reads
//   those («siglo xvi»), so that only text without those letters is sure to come back so there;
// - letters compared by a sign only mathematics writes (≤, ≥, ≦, ≧, ⩽, ⩾), in every language
//   ("x≦y", "a ≥ b"), so that only text without those signs is sure to come back so;
// - a span of days, two days' names joined by a hyphen or an en dash, in a language that names
//   the days of the week ("Mon-Fri", «lun.-ven.»): only where the name of one of its days ends
//   before such a dash, as the scanner tells, may the text come back otherwise;
// - days of the week in brackets, in a language that reads them wherever they stand (Japanese:
//   "(日・月)"): only where a day's letter follows an opening bracket, as the scanner tells, may
//   the text come back otherwise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayRangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

namespace {

namespace text = platform::text;
namespace numbers = sonavex::Numbers;

// What the text holds that a reader reads.
struct Holds {
    // A decimal digit of any script, a vulgar fraction or a look-alike number.
    bool number = false;
    // One of the capitals the scanner reads a Roman numeral in.
    bool romanNumeralCapital = false;
    // One of the letters the scanner reads a century written in lower case in.
    bool lowerCaseCenturyLetter = false;
    // What every e-mail or web address holds.
    bool addressMark = false;
    // A sign that compares letters alone ("x≦y").
    bool signComparingLetters = false;
};

Holds holdsOf(std::string_view wellFormed) {
    Holds holds;
    for (const char32_t scalar : text::unicodeScalars(wellFormed)) {
        holds.number = holds.number || text::decimalDigitValue(scalar).has_value() ||
                       numbers::vulgarFraction(scalar).has_value() ||
                       numbers::lookAlikeNumber(scalar).has_value();
        holds.romanNumeralCapital =
            holds.romanNumeralCapital || numbers::isRomanNumeralCapital(scalar);
        holds.lowerCaseCenturyLetter =
            holds.lowerCaseCenturyLetter || numbers::isLowerCaseCenturyLetter(scalar);
        holds.signComparingLetters =
            holds.signComparingLetters || numbers::comparesLettersAlone(scalar);
    }
    holds.addressMark = numbers::mayHoldWebAddress(wellFormed);
    return holds;
}

// Whether a span of days may stand in the well-formed text, in the writing: a hyphen or an en dash
// that the name of one of its days ends before ("Mon-Fri", "Wed – Sat").
bool mayHoldDayRange(std::string_view wellFormed, const numbers::NumberWriting& writing) {
    if (writing.weekdays == nullptr) {
        return false;
    }
    constexpr std::string_view enDash = "\u2013";
    for (std::size_t at = 0; at < wellFormed.size(); ++at) {
        if ((wellFormed[at] == '-' || wellFormed.substr(at).starts_with(enDash)) &&
            numbers::mayJoinDaysAt(wellFormed, at, *writing.weekdays)) {
            return true;
        }
    }
    return false;
}

// Whether days of the week in brackets may stand in the well-formed text, in a writing that reads
// them wherever they stand: an opening bracket, ASCII or full-width, before a day's letter.
bool mayHoldBracketedWeekdays(std::string_view wellFormed, const numbers::NumberWriting& writing) {
    if (!writing.readsBracketedWeekdays) {
        return false;
    }
    constexpr std::string_view fullWidthBracket = "\uFF08";
    for (std::size_t at = 0; at < wellFormed.size(); ++at) {
        if ((wellFormed[at] == '(' || wellFormed.substr(at).starts_with(fullWidthBracket)) &&
            numbers::mayOpenBracketedWeekdayAt(wellFormed, at)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzText(data, size);
    const std::string repaired = text::repairedUTF8(input);
    const Holds inInput = holdsOf(repaired);
    const numbers::NumberSpeller* const spellers[] = {
        &numbers::englishNumberSpeller(),  &numbers::luxTtsNumberSpeller(),
        &numbers::spanishNumberSpeller(),  &numbers::frenchNumberSpeller(),
        &numbers::mandarinNumberSpeller(), &numbers::japaneseNumberSpeller(),
    };
    for (const numbers::NumberSpeller* speller : spellers) {
        const std::string output = numbers::readNumbers(input, *speller);
        FUZZ_REQUIRE(text::isWellFormedUTF8(output));
        FUZZ_REQUIRE(!holdsOf(output).number);
        const numbers::NumberWriting writing = speller->writing();
        const numbers::RomanNumeralWords* numerals = writing.romanNumerals;
        const bool mayReadNumeral =
            numerals != nullptr &&
            (inInput.romanNumeralCapital ||
             (numerals->readsLowerCaseCenturies && inInput.lowerCaseCenturyLetter));
        // The text is looked through for a span of days or days in brackets last, only where
        // nothing else may be read in it.
        if (!inInput.number && !inInput.addressMark && !mayReadNumeral &&
            !inInput.signComparingLetters && !mayHoldDayRange(repaired, writing) &&
            !mayHoldBracketedWeekdays(repaired, writing)) {
            FUZZ_REQUIRE(output == repaired);
        }
    }
    return 0;
}
