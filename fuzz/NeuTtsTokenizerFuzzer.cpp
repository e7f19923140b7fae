// Feeds arbitrary bytes as the NeuTTS "tokenizer.json", through a real file as the model loader
// hands it over: reading either succeeds or fails with the malformed-file error, the JSON
// parser's or the split pattern's compilation error; a tokenizer that reads then encodes a
// fixed text and the bytes themselves, and looks the bytes up as a token, without failing.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto file = fuzzFolder().write("tokenizer.json", bytes);
    try {
        const sonavex::NeuTtsBpeTokenizer tokenizer(file);
        tokenizer.encode("Hello <|speech_0|> w\u00F6rld! \U0001F600 42\n");
        tokenizer.encode(bytes);
        tokenizer.tokenId(bytes);
    } catch (const sonavex::NeuTtsBpeTokenizer::TokenizerError& error) {
        FUZZ_REQUIRE(!error.reason().empty());
    } catch (const platform::json::Error&) {
    } catch (const std::invalid_argument&) {
        // The file's split pattern does not compile.
    }
    return 0;
}
