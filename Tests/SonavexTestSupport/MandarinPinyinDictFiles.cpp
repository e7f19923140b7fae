/*
 * Serialises pinyin records into byte strings in memory and makes up words to fill them with. Both
 * dictionary writers share one helper for the readings and differ only in how they write what is
 * looked up.
 */
#include "SonavexTestSupport/MandarinPinyinDictFiles.h"

#include <cstdint>

#include "Platform/Text/UnicodeScalars.h"

namespace testsupport::mandarin {

namespace {

void appendLittleEndian(std::string& bytes, std::uint32_t value, int byteCount) {
    for (int index = 0; index < byteCount; ++index) {
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
}

void appendReadings(std::string& bytes, const std::vector<std::string>& readings) {
    // The count and each length take one byte, so both must stay below 256; 256 would be written
    // as 0.
    bytes += static_cast<char>(readings.size());
    for (const auto& reading : readings) {
        bytes += static_cast<char>(reading.size());
        bytes += reading;
    }
}

}  // namespace

// Index 1002 with a count of 2 gives U+4E02, then U+4E01.
std::string ideographs(std::uint32_t index, int count) {
    std::u32string scalars;
    for (int digit = 0; digit < count; ++digit) {
        scalars += static_cast<char32_t>(0x4E00 + index % 1000);
        index /= 1000;
    }
    return platform::text::utf8(scalars);
}

std::string pinyinSinglesBytes(const std::vector<SingleRecord>& records) {
    std::string bytes;
    for (const auto& [codePoint, readings] : records) {
        appendLittleEndian(bytes, codePoint, 4);
        appendReadings(bytes, readings);
    }
    return bytes;
}

std::string pinyinPhrasesBytes(const std::vector<PhraseRecord>& records) {
    std::string bytes;
    for (const auto& [key, readings] : records) {
        // The length counts UTF-8 bytes, not characters: two words' worth of `ideographs` digits
        // make a 6, not a 2.
        appendLittleEndian(bytes, static_cast<std::uint32_t>(key.size()), 2);
        bytes += key;
        appendReadings(bytes, readings);
    }
    return bytes;
}

}  // namespace testsupport::mandarin
