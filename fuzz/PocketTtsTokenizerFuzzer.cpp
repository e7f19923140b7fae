// Feeds arbitrary bytes as a SentencePiece "tokenizer.model": the reader gives pieces or fails
// with its own ParseError, never reading past the data; a model that loads then encodes the
// same bytes as text, and every id it gives names a piece.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzCheck.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizerModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const sonavex::SentencePieceTokenizer tokenizer(std::span(data, size));
        // Every piece record takes at least a key and a length byte.
        FUZZ_REQUIRE(tokenizer.pieces().size() <= size / 2);
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        for (const int id : tokenizer.encode(text)) {
            FUZZ_REQUIRE(id >= 0 && static_cast<std::size_t>(id) < tokenizer.pieces().size());
        }
    } catch (const sonavex::SentencePieceProto::ParseError&) {
    }
    return 0;
}
