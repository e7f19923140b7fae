// Feeds arbitrary bytes through the Spanish front end as the synthesizer runs it, which reads the
// numbers and then phonemizes over a small lexicon, and again through the text it hands its
// rules. None may crash; the phonemes are well-formed UTF-8 without spaces or tabs at either end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace text = platform::text;
    static const sonavex::RovizeRudLexicon lexicon(fuzzFolder().write("es_lexicon_cache.json", R"({
        "lower": {"casa": ["kˈasa"], "boda": ["bˈoda"], "para": ["pˈaɾa"]},
        "caseSensitive": {"ok": ["ˌokˈei"]}
    })"));
    const std::string_view input = fuzzText(data, size);
    const std::string words = sonavex::SpanishG2P::textForPhonemizer(input);
    for (const std::string_view source : {input, std::string_view(words)}) {
        const std::string phonemes = sonavex::SpanishG2P::phonemize(source, lexicon);
        FUZZ_REQUIRE(text::isWellFormedUTF8(phonemes));
        const std::u32string scalars = text::unicodeScalars(phonemes);
        FUZZ_REQUIRE(scalars.empty() ||
                     (!text::isSpaceOrTab(scalars.front()) && !text::isSpaceOrTab(scalars.back())));
    }
    return 0;
}
