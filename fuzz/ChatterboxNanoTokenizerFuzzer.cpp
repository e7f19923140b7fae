// Feeds arbitrary bytes as the Chatterbox Nano tokenizer's three files and a text, cut apart at
// NUL bytes ("vocab.json", "merges.txt", "added_tokens.json", then the text): reading either
// succeeds or fails with the malformed-asset error or the file, UTF-8 or JSON readers'; a
// tokenizer that reads then encodes a fixed text and the text part, normalised and raw, and
// checks its ids against a small table, without failing otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoPunctuation.h"
#include "Sonavex/TTS/Chatterbox/Nano/Tokenizer/ChatterboxNanoTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzzText(data, size);
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t cut = i + 1 < parts.size() ? rest.find('\0') : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    const auto& folder = fuzzFolder();
    try {
        const sonavex::ChatterboxNanoTokenizer tokenizer(
            folder.write("vocab.json", parts[0]), folder.write("merges.txt", parts[1]),
            folder.write("added_tokens.json", parts[2]));
        tokenizer.encode("Hello w\u00F6rld! \U0001F600");
        tokenizer.encode(sonavex::ChatterboxNanoPunctuation::puncNorm(parts[3]));
        tokenizer.encode(parts[3]);
        tokenizer.validate(16);
    } catch (const sonavex::ChatterboxError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::ChatterboxError::Case::malformedAsset);
    } catch (const platform::json::Error&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
