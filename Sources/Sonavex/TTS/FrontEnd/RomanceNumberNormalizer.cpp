/*
 * Turns numbers in Spanish or French text into words by pairing the shared number scanner with the
 * speller of the language. normalize reads a whole text, while read first tries the token as one
 * number and falls back to normalize. The calls that take a value skip the scanner and go straight
 * to the cardinal functions.
 */
#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

#include <algorithm>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"

namespace sonavex::RomanceNumberNormalizer {

namespace {

const Numbers::NumberSpeller& romanceSpellerOf(Language language) {
    if (language == Language::spanish) {
        return Numbers::spanishNumberSpeller();
    }
    // French is also what any other value gets, so a language added to the enum would be read as
    // French until it has a branch here.
    return Numbers::frenchNumberSpeller();
}

}  // namespace

std::string normalize(std::string_view text, Language language) {
    return Numbers::readNumbers(text, romanceSpellerOf(language));
}

std::string read(std::string_view token, Language language) {
    const Numbers::NumberSpeller& speller = romanceSpellerOf(language);
    // Repair comes first because the ends below are offsets into the repaired text, whose length
    // can differ from the token's: U+FFFD takes three bytes in UTF-8.
    const std::string repaired = platform::text::repairedUTF8(token);
    if (const auto form = Numbers::formAt(repaired, 0, speller.writing())) {
        Numbers::SpelledNumber spelled = speller.spell(*form, repaired);
        // The speller may take in text past the form, so the further end counts. If anything is
        // left over, these words are dropped and normalize reads the whole token afresh.
        if (std::max(spelled.end, form->end) == repaired.size()) {
            return std::move(spelled.words);
        }
    }
    return normalize(repaired, language);
}

std::string spanish(std::int64_t value) {
    return Numbers::spanishCardinal(value);
}

std::string spanishBelowThousand(int value) {
    return Numbers::spanishBelowThousand(value);
}

std::string french(std::int64_t value) {
    return Numbers::frenchCardinal(value);
}

std::string frenchBelowThousand(int value) {
    return Numbers::frenchBelowThousand(value);
}

std::string frenchBelowHundred(int value) {
    return Numbers::frenchBelowHundred(value);
}

}  // namespace sonavex::RomanceNumberNormalizer
