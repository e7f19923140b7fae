// Feeds arbitrary bytes as the Chatterbox "tokenizer.json", through a real file as the model
// loader hands it over: reading either succeeds or fails with the malformed-asset error or the
// JSON parser's; a tokenizer that reads then encodes a fixed text and the bytes themselves,
// and normalises the bytes, without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto file = fuzzFolder().write("tokenizer.json", bytes);
    try {
        const sonavex::ChatterboxTokenizer tokenizer(file);
        tokenizer.encode("Hello [SPACE] w\u00F6rld!", "EN");
        tokenizer.encode(bytes, bytes);
        sonavex::ChatterboxTokenizer::puncNorm(bytes);
    } catch (const sonavex::ChatterboxError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::ChatterboxError::Case::malformedAsset);
    } catch (const platform::json::Error&) {
    }
    return 0;
}
