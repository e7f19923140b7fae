// Feeds arbitrary bytes as the English grapheme-to-phoneme vocabulary "g2p_vocab.json": the
// reader gives single-character graphemes only, or fails with the JSON parser's error or the
// model's vocabulary error.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/G2P/G2PModelError.h"
#include "Sonavex/TTS/G2P/G2PVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto vocabulary = sonavex::readG2PVocabulary(fuzzText(data, size));
        for (const auto& [grapheme, id] : vocabulary.graphemeToId) {
            FUZZ_REQUIRE(platform::text::graphemeClusters(grapheme).size() == 1);
        }
        // Every entry takes at least a key's quotes, a colon and a value.
        FUZZ_REQUIRE(vocabulary.idToPhoneme.size() <= size / 4 + 1);
    } catch (const platform::json::Error&) {
    } catch (const sonavex::G2PModelError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::G2PModelError::Case::vocabLoadFailed);
    }
    return 0;
}
