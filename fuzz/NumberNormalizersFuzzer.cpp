// Feeds arbitrary bytes through the number readers of the Mandarin, Spanish and French front
// ends. None may crash; each answers well-formed UTF-8, and text without a decimal digit, a
// vulgar fraction (½, which is read alone) or a number drawn as a look-alike (², ①, Ⅻ) comes back
// as it was (ill-formed bytes read as U+FFFD).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace text = platform::text;
    using sonavex::RomanceNumberNormalizer::Language;
    const std::string_view input = fuzzText(data, size);
    const std::string repaired = text::repairedUTF8(input);
    bool holdsNumber = false;
    for (const char32_t scalar : text::unicodeScalars(repaired)) {
        const bool vulgarFraction = (scalar >= U'\u00BC' && scalar <= U'\u00BE') ||
                                    (scalar >= U'\u2150' && scalar <= U'\u215E') ||
                                    scalar == U'\u2189';
        holdsNumber = holdsNumber || vulgarFraction ||
                      text::decimalDigitValue(scalar).has_value() ||
                      sonavex::Numbers::lookAlikeNumber(scalar).has_value();
    }
    const std::string outputs[] = {
        sonavex::MandarinNumberNormalizer::normalize(input),
        sonavex::RomanceNumberNormalizer::normalize(input, Language::spanish),
        sonavex::RomanceNumberNormalizer::normalize(input, Language::french),
    };
    for (const std::string& output : outputs) {
        FUZZ_REQUIRE(text::isWellFormedUTF8(output));
        FUZZ_REQUIRE(holdsNumber || output == repaired);
    }
    return 0;
}
