#pragma once

// The four files of a compiled MeCab dictionary ("sys.dic", "unk.dic", "char.bin",
// "matrix.bin") written from small tables, so that tests read them back with the product's
// reader. Lexicon keys go into a double-array trie built here (terminal of the node with base b
// at unit b, child for byte c at b + c + 1, both with check b).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::mecab {

// One word of a lexicon; words that share a key become consecutive tokens in table order.
struct MecabWord {
    std::string key;
    int leftID = 0;
    int rightID = 0;
    int cost = 0;
    std::string feature;
};

// One character category. Its index in the table is its number: code points in its ranges
// carry its bit, and take it as their default category when no earlier category holds them
// (code points in none default to category 0).
struct MecabCategory {
    std::string name;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    int length = 0;
    bool group = false;
    bool invoke = false;
};

// The raw sections of a lexicon file, for tests that damage one part.
struct MecabLexiconSections {
    std::vector<std::pair<std::int32_t, std::uint32_t>> units;  // base, check
    std::vector<std::byte> tokens;
    std::vector<std::byte> features;
};

MecabLexiconSections mecabLexiconSections(const std::vector<MecabWord>& words);
std::vector<std::byte> mecabLexiconBytes(const MecabLexiconSections& sections, int leftSize,
                                         int rightSize);
std::vector<std::byte> mecabLexiconBytes(const std::vector<MecabWord>& words, int leftSize,
                                         int rightSize);
std::vector<std::byte> mecabCharBytes(const std::vector<MecabCategory>& categories);
// cost(r, l): joining a word whose right id is r to a following word whose left id is l.
std::vector<std::byte> mecabMatrixBytes(int leftSize, int rightSize,
                                        const std::function<int(int, int)>& cost);

// A little-endian word written over bytes[offset...].
void putUnsigned32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value);
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes);

// The whole dictionary written into a folder; both lexicons take the matrix's sizes.
struct MecabDictionaryTables {
    std::vector<MecabWord> system;
    std::vector<MecabWord> unknown;
    std::vector<MecabCategory> categories;
    int leftSize = 1;
    int rightSize = 1;
    std::function<int(int, int)> cost = [](int, int) { return 0; };
};
void writeMecabDictionary(const std::filesystem::path& folder, const MecabDictionaryTables& tables);

}  // namespace testsupport::mecab

namespace testsupport::mecab {

// A small Japanese dictionary whose categories are numbered as the romanizer expects (3 symbol,
// 6 hiragana, 7 katakana), over a 3 × 4 matrix whose (r, l) and (l, r) costs differ:
// - "東京" and the longer "東京都" sharing its prefix; "都" alone;
// - "は" (left id 1, right id 2), whose path wins only when costs are read at r + 3 × l;
// - "ね" whose pron is "*"; "猫" is absent (an unknown kanji);
// - katakana and symbol runs come only from the unknown words, which "unk.dic" holds for every
//   category but "DEFAULT".
MecabDictionaryTables smallJapaneseDictionary();

}  // namespace testsupport::mecab
