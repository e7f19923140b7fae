/*
 * Opens the four dictionary files as one unit and refuses a set whose parts disagree. The
 * character and matrix files are validated in the initializer list, so the constructor body reads
 * their counts and sizes without checks of its own. From these it derives where the code point
 * table starts and the matrix's dimensions, on which the header's inline lookups rely.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

#include <algorithm>
#include <string_view>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

using JapaneseMecabBytes::unsigned16;
using JapaneseMecabBytes::unsigned32;

constexpr std::size_t categoryNameSize = 32;

platform::system::MappedFile validatedCharacters(const std::filesystem::path& url) {
    auto file = platform::system::MappedFile::map(url);
    JapaneseMecabValidation::validateCharCategories(file.bytes());
    return file;
}

platform::system::MappedFile validatedMatrix(const std::filesystem::path& url) {
    auto file = platform::system::MappedFile::map(url);
    JapaneseMecabValidation::validateConnectionMatrix(file.bytes());
    return file;
}

std::vector<std::string> categoryNamesOf(std::span<const std::byte> characters) {
    std::vector<std::string> names;
    const std::uint32_t count = unsigned32(characters, 0);
    names.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const auto slot = characters.subspan(4 + categoryNameSize * index, categoryNameSize);
        // A name that fills its slot has no NUL and runs to the slot's end.
        const auto end = std::find(slot.begin(), slot.end(), std::byte{0});
        names.push_back(platform::text::repairedUTF8(
            std::string_view(reinterpret_cast<const char*>(slot.data()),
                             static_cast<std::size_t>(end - slot.begin()))));
    }
    return names;
}

std::string contexts(std::int64_t left, std::int64_t right) {
    return std::to_string(left) + "\u00D7" + std::to_string(right);
}

}  // namespace

// Members initialize in declaration order: both spans come after the mappings they view.
JapaneseMecabDictionary::JapaneseMecabDictionary(const std::filesystem::path& directory)
    : system_(directory / "sys.dic"),
      unknown_(directory / "unk.dic"),
      characters_(validatedCharacters(directory / "char.bin")),
      matrix_(validatedMatrix(directory / "matrix.bin")),
      characterBytes_(characters_.bytes()),
      matrixBytes_(matrix_.bytes()) {
    categoryNames_ = categoryNamesOf(characterBytes_);
    // The code point table follows the count and the name slots: 11 names would put it at 4 + 32 ×
    // 11 = 356.
    charMapOffset_ = 4 + categoryNameSize * categoryNames_.size();
    leftSize_ = unsigned16(matrixBytes_, 0);
    rightSize_ = unsigned16(matrixBytes_, 2);
    // Token records carry context ids that index the matrix, and leftSize_ sets its row stride.
    // With differing sizes an id could pick another pair's cost, or fall outside and silently cost
    // 0.
    for (const Lexicon* lexicon : {&system_, &unknown_}) {
        if (lexicon->leftSize() != leftSize_ || lexicon->rightSize() != rightSize_) {
            throw RovizeRudError::modelNotLoaded(
                "MeCab dictionary contexts " + contexts(lexicon->leftSize(), lexicon->rightSize()) +
                " do not match matrix.bin " + contexts(leftSize_, rightSize_));
        }
    }
}

}  // namespace sonavex
