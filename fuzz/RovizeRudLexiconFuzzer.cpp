// Feeds arbitrary bytes as a "fr_lexicon_cache.json" to the language lexicon reader and looks
// the bytes up as a word: whatever the bytes, the reader returns a lexicon or fails with its one
// error, and a lookup answers.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto file = fuzzFolder().write("fr_lexicon_cache.json", text);
    try {
        const sonavex::RovizeRudLexicon lexicon(file);
        FUZZ_REQUIRE(lexicon.lower().size() + lexicon.caseSensitive().size() <= size);
        (void)lexicon.lookup(text);
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::inputProcessingFailed);
    }
    return 0;
}
