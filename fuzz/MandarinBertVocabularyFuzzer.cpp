// Feeds arbitrary bytes as the g2pW "vocab.txt": whatever the bytes, the tokenizer loads, or
// fails with its load error or the file's decoding error, and a loaded one encodes the bytes'
// characters at the model's lengths.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Errors/Error.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const auto file = fuzzFolder().write("vocab.txt", text);
    try {
        const auto tokenizer = sonavex::MandarinBertTokenizer::load(file);
        FUZZ_REQUIRE(tokenizer.vocab().size() <= size);
        const auto characters = platform::text::graphemeClusters(text);
        for (const int maxLength : {2, 16, sonavex::MandarinBertTokenizer::defaultMaxLength}) {
            const auto encoded = tokenizer.encode(characters, maxLength);
            const auto length = static_cast<std::size_t>(maxLength);
            FUZZ_REQUIRE(encoded.inputIds.size() == length);
            FUZZ_REQUIRE(encoded.attentionMask.size() == length);
            FUZZ_REQUIRE(encoded.tokenTypeIds.size() == length);
            FUZZ_REQUIRE(encoded.tokenPositionForChar.size() <= length - 2);
        }
    } catch (const sonavex::MandarinBertTokenizer::LoadError&) {
    } catch (const platform::Error&) {
        // Bytes that are not UTF-8 fail to decode, as any unreadable file does.
    }
    return 0;
}
