// Feeds arbitrary bytes as the Chatterbox "tokenizer.json", through a real file as the model
// loader hands it over: reading either succeeds or fails with the malformed-asset error or the
// JSON parser's; a tokenizer that reads then encodes a fixed text and the bytes themselves,
// and normalises the bytes, without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

// One folder for the whole run, removed when the process ends normally.
std::unique_ptr<testsupport::TemporaryDirectory> folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = std::make_unique<testsupport::TemporaryDirectory>();
    std::atexit([] { folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto file = folder->write("tokenizer.json", bytes);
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
