// Feeds arbitrary bytes through the number reader of every language (English, LuxTTS, Spanish,
// French, Mandarin, Japanese), as the readers promise in Numbers/NumberReading.h and
// Numbers/NumberScanner.h. None may crash; each answers well-formed UTF-8 in which no decimal
// digit, vulgar fraction (½) or number drawn as a look-alike (², ①, Ⅻ) is left, every one read
// into words; and text that holds none of them, nor a mark of an e-mail or web address (an "@"
// or a point before a letter), comes back as it was (ill-formed bytes read as U+FFFD), save that
// a language that reads Roman numerals reads one written with the capitals the scanner reads them
// in (I, V, X and L) where the words around it say what it counts ("Louis XIV", "Super Bowl L"),
// and one that reads centuries in lower case a century written with i, v and x («siglo xvi»), so
// that only text without those letters is sure to come back so there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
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
    }
    holds.addressMark = numbers::mayHoldWebAddress(wellFormed);
    return holds;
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
        const numbers::RomanNumeralWords* numerals = speller->writing().romanNumerals;
        const bool mayReadNumeral =
            numerals != nullptr &&
            (inInput.romanNumeralCapital ||
             (numerals->readsLowerCaseCenturies && inInput.lowerCaseCenturyLetter));
        if (!inInput.number && !inInput.addressMark && !mayReadNumeral) {
            FUZZ_REQUIRE(output == repaired);
        }
    }
    return 0;
}
