// Feeds arbitrary bytes as the English lexicon cache "us_lexicon_cache.json": a load either
// fills the tables with allowed tokens only or fails with the synthesis error, never another.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/TTSError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sonavex::PhonemeTokenSet allowed{"h", "\xC9\x99", "l", "O", "a"};
    fuzzFolder().write("us_lexicon_cache.json", fuzzText(data, size));
    sonavex::LexiconAssetCache cache;
    try {
        cache.ensureLoaded(fuzzFolder().path(), allowed);
        const auto lexicons = cache.lexicons();
        FUZZ_REQUIRE(!lexicons.wordToPhonemes->empty());
        for (const auto* table :
             {lexicons.wordToPhonemes.get(), lexicons.caseSensitiveWordToPhonemes.get()}) {
            for (const auto& [word, tokens] : *table) {
                for (const auto& token : tokens) {
                    FUZZ_REQUIRE(allowed.contains(token));
                }
            }
        }
    } catch (const sonavex::TTSError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::TTSError::Case::processingFailed);
        const auto lexicons = cache.lexicons();
        FUZZ_REQUIRE(lexicons.wordToPhonemes->empty());
        FUZZ_REQUIRE(lexicons.caseSensitiveWordToPhonemes->empty());
    }
    return 0;
}
