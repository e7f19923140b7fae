// Feeds arbitrary bytes as a Pocket language pack's constants folder, written to real files as
// the downloader leaves them, and reads it as the model store does. The bytes are a byte of
// flags (bits 0 to 3 leave out "bos_emb.bin", "text_embed_table.bin", "tokenizer.model" and
// "bos_before_voice.bin") and then, for each of those files in that order, a two-byte
// little-endian length and as many bytes (what is there). Reading either gives a bundle of the
// sizes the synthesizer relies on, whose tokenizer encodes text into ids it has, or fails with a
// LoadError.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"

namespace {

constexpr std::string_view packFiles[] = {"bos_emb.bin", "text_embed_table.bin", "tokenizer.model",
                                          "bos_before_voice.bin"};

// The next length-prefixed piece of the input; empty when the input has ended.
std::string_view nextPiece(std::string_view& rest) {
    if (rest.size() < 2) {
        rest = {};
        return {};
    }
    const std::size_t length = static_cast<unsigned char>(rest[0]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(rest[1])) << 8;
    rest.remove_prefix(2);
    const std::string_view piece = rest.substr(0, length);
    rest.remove_prefix(piece.size());
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzzText(data, size);
    const unsigned flags = rest.empty() ? 0U : static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(rest.empty() ? 0 : 1);
    const std::filesystem::path root = fuzzFolder() / "pack";
    std::filesystem::remove_all(root);
    for (std::size_t file = 0; file < std::size(packFiles); ++file) {
        const std::string_view piece = nextPiece(rest);
        if ((flags & (1U << file)) == 0) {
            fuzzFolder().write("pack/constants_bin/" + std::string(packFiles[file]), piece);
        }
    }
    try {
        const auto bundle = sonavex::PocketTtsConstantsLoader::load(root);
        FUZZ_REQUIRE(bundle.bosEmbedding.size() == 32);
        FUZZ_REQUIRE(!bundle.textEmbedTable.empty() && bundle.textEmbedTable.size() % 1024 == 0);
        FUZZ_REQUIRE(!bundle.bosBeforeVoice || bundle.bosBeforeVoice->size() == 1024);
        for (const int id : bundle.tokenizer.encode("Hello, w\u00F6rld! 42 \U0001F600")) {
            FUZZ_REQUIRE(id >= 0 &&
                         static_cast<std::size_t>(id) < bundle.tokenizer.pieces().size());
        }
    } catch (const sonavex::PocketTtsConstantsLoader::LoadError&) {
    }
    return 0;
}
