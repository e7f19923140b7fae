#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

#include <algorithm>
#include <string_view>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabBytes.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

using JapaneseMecabBytes::signed16;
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

JapaneseMecabDictionary::JapaneseMecabDictionary(const std::filesystem::path& directory)
    : system_(directory / "sys.dic"),
      unknown_(directory / "unk.dic"),
      characters_(validatedCharacters(directory / "char.bin")),
      matrix_(validatedMatrix(directory / "matrix.bin")) {
    categoryNames_ = categoryNamesOf(characters_.bytes());
    charMapOffset_ = 4 + categoryNameSize * categoryNames_.size();
    leftSize_ = unsigned16(matrix_.bytes(), 0);
    rightSize_ = unsigned16(matrix_.bytes(), 2);
    for (const Lexicon* lexicon : {&system_, &unknown_}) {
        if (lexicon->leftSize() != leftSize_ || lexicon->rightSize() != rightSize_) {
            throw RovizeRudError::modelNotLoaded(
                "MeCab dictionary contexts " + contexts(lexicon->leftSize(), lexicon->rightSize()) +
                " do not match matrix.bin " + contexts(leftSize_, rightSize_));
        }
    }
}

JapaneseMecabDictionary::CharInfo JapaneseMecabDictionary::charInfo(char32_t scalar) const {
    const std::size_t index = scalar < 0xFFFF ? scalar : 0;
    const std::uint32_t bits = unsigned32(characters_.bytes(), charMapOffset_ + 4 * index);
    return {bits & 0x3FFFF, static_cast<int>((bits >> 18) & 0xFF),
            static_cast<int>((bits >> 26) & 0xF), ((bits >> 30) & 1) != 0, ((bits >> 31) & 1) != 0};
}

int JapaneseMecabDictionary::connectionCost(std::int64_t right, std::int64_t left) const {
    if (right < 0 || left < 0 || right >= leftSize_ || left >= rightSize_) {
        return 0;
    }
    return signed16(matrix_.bytes(), static_cast<std::size_t>(4 + 2 * (right + leftSize_ * left)));
}

}  // namespace sonavex
