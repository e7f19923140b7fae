#pragma once

// The bytes of the Mandarin pinyin dictionary files, written record by record as the reader
// takes them: little-endian lengths, a reading count byte, a length byte per reading.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::mandarin {

using SingleRecord = std::pair<char32_t, std::vector<std::string>>;
using PhraseRecord = std::pair<std::string, std::vector<std::string>>;

// `count` ideographs from U+4E00 spelling the index in base 1,000, lowest digit first:
// distinct words for distinct indices below 1,000 to the power of `count`.
std::string ideographs(std::uint32_t index, int count);

// "pinyin_single.bin": a 32-bit code point, the count, the readings.
std::string pinyinSinglesBytes(const std::vector<SingleRecord>& records);
// "pinyin_phrases.bin": a 16-bit key length, the key, the count, the readings.
std::string pinyinPhrasesBytes(const std::vector<PhraseRecord>& records);

}  // namespace testsupport::mandarin
