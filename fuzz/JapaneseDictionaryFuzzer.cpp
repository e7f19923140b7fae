// Feeds arbitrary bytes as the four files of the Japanese MeCab dictionary, validates each,
// builds the dictionary and tokenizes a text with it: a file either fails with its
// RovizeRudError::modelNotLoaded message or is read without reading outside it.
//
// Input: four little-endian u32 words, one per file in the order "sys.dic", "unk.dic",
// "char.bin", "matrix.bin", then the files' pieces in that order, then the text. A word's top
// two bits choose the file: 0, the next (low bits) bytes of the input; 1, the small valid
// dictionary's file; 2 or 3, that valid file with the next (low bits) bytes of the input
// written over it from an offset given by the piece's first four bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"

namespace {

constexpr std::array<const char*, 4> names = {"sys.dic", "unk.dic", "char.bin", "matrix.bin"};

const std::array<std::vector<std::byte>, 4>& validFiles() {
    static const std::array<std::vector<std::byte>, 4> files = [] {
        const auto tables = testsupport::mecab::smallJapaneseDictionary();
        return std::array<std::vector<std::byte>, 4>{
            testsupport::mecab::mecabLexiconBytes(tables.system, tables.leftSize, tables.rightSize),
            testsupport::mecab::mecabLexiconBytes(tables.unknown, tables.leftSize,
                                                  tables.rightSize),
            testsupport::mecab::mecabCharBytes(tables.categories),
            testsupport::mecab::mecabMatrixBytes(tables.leftSize, tables.rightSize, tables.cost)};
    }();
    return files;
}

std::uint32_t word(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    std::size_t position = 16;
    const auto& folder = fuzzFolder();
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::uint32_t header = word(data + 4 * index);
        const std::size_t length = std::min<std::size_t>(header & 0x3FFFFFFF, size - position);
        const std::uint32_t mode = header >> 30;
        std::vector<std::byte> file;
        if (mode == 0) {
            file.assign(reinterpret_cast<const std::byte*>(data + position),
                        reinterpret_cast<const std::byte*>(data + position + length));
            position += length;
        } else {
            file = validFiles()[index];
            if (mode >= 2 && length >= 4 && !file.empty()) {
                const std::size_t offset = word(data + position) % file.size();
                for (std::size_t byte = 4; byte < length && offset + byte - 4 < file.size();
                     ++byte) {
                    file[offset + byte - 4] = static_cast<std::byte>(data[position + byte]);
                }
                position += length;
            }
        }
        testsupport::mecab::writeFileBytes(folder.path() / names[index], file);
        try {
            sonavex::JapaneseMecabValidation::validateAsset(names[index],
                                                            folder.path() / names[index]);
        } catch (const sonavex::RovizeRudError& error) {
            FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::modelNotLoaded);
        }
    }
    const std::string text(reinterpret_cast<const char*>(data + position), size - position);
    try {
        const sonavex::JapaneseTokenizer tokenizer(
            std::make_shared<const sonavex::JapaneseMecabDictionary>(folder.path()));
        std::size_t covered = 0;
        for (const auto& token : tokenizer.tokenize(text)) {
            FUZZ_REQUIRE(!token.surface.empty());
            covered += token.surface.size();
        }
        // Words never overlap: together they are at most the repaired text's length.
        FUZZ_REQUIRE(covered <= 3 * text.size());
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::modelNotLoaded);
    }
    return 0;
}
