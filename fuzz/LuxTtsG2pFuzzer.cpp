// Feeds arbitrary bytes as the LuxTTS lexicon (raw DEFLATE made here, or the bytes themselves
// when the first byte is odd) and auxiliary JSON, split at a point the second byte chooses, then
// reads words and the input itself with what loaded: whatever the bytes, loading succeeds or fails
// with its tokenizer error or the JSON parser's, and the word operations never fail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Coding/RawDeflate.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const bool rawLexicon = (data[0] & 1) != 0;
    const auto text = fuzzText(data + 2, size - 2);
    const std::size_t split = text.size() * data[1] / 255;
    const std::string lexiconText(text.substr(0, split));
    const auto lexicon = fuzzFolder().write(
        "lexicon.tsv.zz", rawLexicon ? lexiconText : platform::coding::rawDeflated(lexiconText));
    const auto aux = fuzzFolder().write("aux.json", text.substr(split));
    try {
        const sonavex::LuxTtsG2p g2p(lexicon, aux);
        FUZZ_REQUIRE(g2p.maxPhraseLength() >= 1);
        FUZZ_REQUIRE(g2p.entries().size() <= lexiconText.size());
        g2p.entries().forEach([&](std::string_view word, const sonavex::LuxTtsG2p::Row& row) {
            // Lookup reads "’" as "'", so only such keys may be out of its reach.
            FUZZ_REQUIRE(g2p.lookup(word).has_value() || word.find("’") != std::string::npos);
            g2p.oovPron(word);
            g2p.spellLetters(word);
            sonavex::LuxTtsG2p::flagWord(word);
            sonavex::LuxTtsG2p::suffixS(row.mid());
        });
        g2p.oovPron(text);
        g2p.phonemize(text);
    } catch (const sonavex::LuxTtsError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::LuxTtsError::Case::tokenizerFailed);
    } catch (const platform::json::Error&) {
        // The parser's own error passes unchanged.
    }
    return 0;
}
