// Feeds arbitrary bytes as a "tokens.txt" to the LuxTTS tokenizer and maps the bytes as phoneme
// text with what it read: whatever the bytes, the reader returns a vocabulary holding the pad
// token or fails with its tokenizer error, and mapping yields at most one id per scalar.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto file = fuzzFolder().write("tokens.txt", text);
    try {
        const sonavex::LuxTtsTokenizer tokenizer(file);
        FUZZ_REQUIRE(tokenizer.tokenToId().contains("_"));
        FUZZ_REQUIRE(tokenizer.tokenToId().at("_") == tokenizer.padId());
        FUZZ_REQUIRE(tokenizer.vocabSize() <= size);
        const auto ids = tokenizer.tokenIds(text);
        FUZZ_REQUIRE(ids.size() <= platform::text::unicodeScalars(text).size());
    } catch (const sonavex::LuxTtsError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::LuxTtsError::Case::tokenizerFailed);
    }
    return 0;
}
