// Feeds arbitrary bytes as a "vocab.json" to the Kokoro vocabulary reader and encodes the bytes
// as phonemes with what it read: whatever the bytes, the reader returns a vocabulary or fails
// with its own error or a JSON error, and encoding frames at most 510 known scalars.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto file = fuzzFolder().write("vocab.json", text);
    try {
        const auto vocab = sonavex::RovizeRudVocab::load(file);
        FUZZ_REQUIRE(vocab.map().size() <= size);
        const auto ids = vocab.encode(text);
        FUZZ_REQUIRE(ids.size() >= 2 && ids.size() <= 512);
        FUZZ_REQUIRE(ids.front() == 0 && ids.back() == 0);
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::vocabParseFailed ||
                     error.errorCase() == sonavex::RovizeRudError::Case::phonemeSequenceTooLong);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
