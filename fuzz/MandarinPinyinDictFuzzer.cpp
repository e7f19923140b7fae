// Feeds arbitrary bytes to both pinyin dictionary readers: whatever the bytes, each returns a
// map of well-formed UTF-8 text or fails with its one load error, and a dictionary built from
// the maps counts at least one character per phrase.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"

namespace {

template <typename Map>
std::optional<Map> pinyinMapOrError(auto&& parse) {
    try {
        return parse();
    } catch (const sonavex::MandarinPinyinDict::LoadError&) {
        return std::nullopt;
    }
}

void requireWellFormed(const sonavex::MandarinPinyinDict::Readings& readings) {
    for (const auto& reading : readings) {
        FUZZ_REQUIRE(reading.size() <= 255 && platform::text::isWellFormedUTF8(reading));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzText(data, size);
    const auto singles = pinyinMapOrError<sonavex::MandarinPinyinDict::Singles>(
        [&] { return sonavex::MandarinPinyinDict::parseSingles(bytes); });
    const auto phrases = pinyinMapOrError<sonavex::MandarinPinyinDict::Phrases>(
        [&] { return sonavex::MandarinPinyinDict::parsePhrases(bytes); });
    if (singles) {
        FUZZ_REQUIRE(singles->size() <= size / 5);
        for (const auto& [codePoint, readings] : *singles) {
            requireWellFormed(readings);
        }
    }
    if (phrases) {
        for (const auto& [word, readings] : *phrases) {
            FUZZ_REQUIRE(platform::text::isWellFormedUTF8(word));
            requireWellFormed(readings);
        }
        const sonavex::MandarinPinyinDict dict(
            *phrases, singles.value_or(sonavex::MandarinPinyinDict::Singles{}));
        FUZZ_REQUIRE(dict.maxPhraseCharCount() >= 1);
    }
    return 0;
}
