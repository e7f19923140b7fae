/*
 * Turns small tables of words, categories and joining costs into the bytes of a compiled
 * dictionary. Words are first grouped by key into token and feature sections plus a double-array
 * trie, and a header is then put in front of the three. Character categories and the cost matrix
 * are encoded on their own, straight from their tables. Writing a dictionary runs all of these and
 * stores each result in a folder, and a ready-made set of tables is built at the end.
 */
#include "SonavexTestSupport/MecabDictionaryFiles.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace testsupport::mecab {

namespace {

// Bits above `width` bytes are dropped. Callers cast signed 16-bit fields to an unsigned type
// first, so that a cost of -1 is written as FF FF.
void appendUnsigned(std::vector<std::byte>& bytes, std::uint64_t value, int width) {
    for (int index = 0; index < width; ++index) {
        bytes.push_back(static_cast<std::byte>((value >> (8 * index)) & 0xFF));
    }
}

// A double array filled node by node: each node takes the smallest free base whose terminal and
// child units are all free.
class DoubleArrayBuilder {
  public:
    using Keys = std::vector<std::pair<std::string, std::int64_t>>;

    // Unit 0 is the root and is marked used from the start; its base leads to the first level. For
    // the single key "a" (byte 97) the root gets base 1 and claims unit 1 + 97 + 1 = 99. The node
    // below cannot reuse base 1, so it takes base 2 with its terminal at unit 2, and unit 99 gets
    // base 2.
    std::vector<std::pair<std::int32_t, std::uint32_t>> build(const Keys& sorted) {
        units_.assign(1, {0, 0});
        used_.assign(1, true);
        units_[0].first = static_cast<std::int32_t>(place(sorted, 0));
        return units_;
    }

  private:
    // Places the node reached by the first `depth` bytes, which all `keys` share, and returns its
    // base for the parent to store. Keys must be distinct, since a node has a single terminal.
    std::int64_t place(const Keys& keys, std::size_t depth) {
        std::vector<int> offsets;
        std::map<std::uint8_t, Keys> children;
        for (const auto& [key, value] : keys) {
            if (key.size() == depth) {
                offsets.push_back(0);
            } else {
                children[static_cast<std::uint8_t>(key[depth])].push_back({key, value});
            }
        }
        for (const auto& child : children) {
            offsets.push_back(child.first + 1);
        }
        std::int64_t base = 1;
        while (!fits(base, offsets)) {
            ++base;
        }
        // The base and all its units are taken before any child is placed; otherwise the recursion
        // below could settle a descendant on them.
        bases_.push_back(base);
        for (int offset : offsets) {
            claim(base + offset, base);
        }
        // A terminal stores -value - 1, which is negative even for value 0, while the bases of
        // nodes start at 1. The sign therefore tells the two apart.
        for (const auto& [key, value] : keys) {
            if (key.size() == depth) {
                units_[static_cast<std::size_t>(base)].first =
                    static_cast<std::int32_t>(-value - 1);
            }
        }
        for (const auto& [byte, childKeys] : children) {
            // The recursion may resize `units_`, so no reference into it can be kept across this
            // call; the unit is looked up again by index.
            const std::int64_t childBase = place(childKeys, depth + 1);
            units_[static_cast<std::size_t>(base + byte + 1)].first =
                static_cast<std::int32_t>(childBase);
        }
        return base;
    }

    // A base serves one node only, even when its units would be free. The check of a unit is just
    // the base, so two nodes with the same base would accept each other's children. Units past the
    // end count as free, which ensures that the search ends.
    bool fits(std::int64_t base, const std::vector<int>& offsets) const {
        if (std::find(bases_.begin(), bases_.end(), base) != bases_.end()) {
            return false;
        }
        return std::none_of(offsets.begin(), offsets.end(), [&](int offset) {
            const auto index = static_cast<std::size_t>(base + offset);
            return index < used_.size() && used_[index];
        });
    }

    void claim(std::int64_t index, std::int64_t check) {
        const auto at = static_cast<std::size_t>(index);
        if (at >= units_.size()) {
            // Gaps get a check that equals no base placed here, so a lookup that lands on one
            // fails.
            units_.resize(at + 1, {0, 0xFFFFFFFF});
            used_.resize(at + 1, false);
        }
        units_[at] = {0, static_cast<std::uint32_t>(check)};
        used_[at] = true;
    }

    std::vector<std::pair<std::int32_t, std::uint32_t>> units_;
    std::vector<bool> used_;
    std::vector<std::int64_t> bases_;
};

}  // namespace

// The map puts keys in order, and words with the same key keep their table order. It holds
// pointers into `words`, which must stay unchanged meanwhile.
MecabLexiconSections mecabLexiconSections(const std::vector<MecabWord>& words) {
    std::map<std::string, std::vector<const MecabWord*>> byKey;
    for (const MecabWord& word : words) {
        byKey[word.key].push_back(&word);
    }
    MecabLexiconSections sections;
    DoubleArrayBuilder::Keys keys;
    std::int64_t tokenIndex = 0;
    for (const auto& [key, keyWords] : byKey) {
        // The value packs the index of the key's first token with the number of its tokens in the
        // low byte, so fewer than 256 words may share a key. In the small dictionary below, "ね"
        // sorts first and gets 0 × 256 + 1 = 1; "は" follows with two words and gets 1 × 256 + 2 =
        // 258.
        keys.push_back({key, tokenIndex * 256 + static_cast<std::int64_t>(keyWords.size())});
        for (const MecabWord* word : keyWords) {
            // Each token takes 2 + 2 + 2 + 2 + 4 + 4 = 16 bytes, the size by which the header
            // later divides to count tokens.
            appendUnsigned(sections.tokens, static_cast<std::uint16_t>(word->leftID), 2);
            appendUnsigned(sections.tokens, static_cast<std::uint16_t>(word->rightID), 2);
            appendUnsigned(sections.tokens, 0, 2);
            appendUnsigned(sections.tokens, static_cast<std::uint16_t>(word->cost), 2);
            // The offset is taken before the feature is appended, so it points at its first byte;
            // the zero byte added afterwards ends the text.
            appendUnsigned(sections.tokens, sections.features.size(), 4);
            appendUnsigned(sections.tokens, 0, 4);
            for (char character : word->feature) {
                sections.features.push_back(static_cast<std::byte>(character));
            }
            sections.features.push_back(std::byte{0});
            ++tokenIndex;
        }
    }
    sections.units = DoubleArrayBuilder().build(keys);
    return sections;
}

// Lengths are taken from the sections as given, so the header agrees with a section that a test
// has shortened or extended.
std::vector<std::byte> mecabLexiconBytes(const MecabLexiconSections& sections, int leftSize,
                                         int rightSize) {
    std::vector<std::byte> bytes;
    appendUnsigned(bytes, 0xEF718F77, 4);
    appendUnsigned(bytes, 102, 4);
    appendUnsigned(bytes, 0, 4);
    appendUnsigned(bytes, sections.tokens.size() / 16, 4);
    appendUnsigned(bytes, static_cast<std::uint32_t>(leftSize), 4);
    appendUnsigned(bytes, static_cast<std::uint32_t>(rightSize), 4);
    // A unit is written as 8 bytes, 4 of base and 4 of check. This field and the next two are
    // sizes in bytes, unlike the token count above.
    appendUnsigned(bytes, sections.units.size() * 8, 4);
    appendUnsigned(bytes, sections.tokens.size(), 4);
    appendUnsigned(bytes, sections.features.size(), 4);
    appendUnsigned(bytes, 0, 4);
    // The ten fields above fill 40 bytes; zeros pad the header to 72, where the units begin.
    bytes.resize(72, std::byte{0});
    for (const auto& [base, check] : sections.units) {
        appendUnsigned(bytes, static_cast<std::uint32_t>(base), 4);
        appendUnsigned(bytes, check, 4);
    }
    bytes.insert(bytes.end(), sections.tokens.begin(), sections.tokens.end());
    bytes.insert(bytes.end(), sections.features.begin(), sections.features.end());
    return bytes;
}

std::vector<std::byte> mecabLexiconBytes(const std::vector<MecabWord>& words, int leftSize,
                                         int rightSize) {
    return mecabLexiconBytes(mecabLexiconSections(words), leftSize, rightSize);
}

std::vector<std::byte> mecabCharBytes(const std::vector<MecabCategory>& categories) {
    std::vector<std::byte> bytes;
    appendUnsigned(bytes, categories.size(), 4);
    for (const MecabCategory& category : categories) {
        std::string slot = category.name;
        // Names sit in fixed slots of 32 bytes: shorter ones are padded with zeros, longer ones
        // cut.
        slot.resize(32, '\0');
        for (char character : slot) {
            bytes.push_back(static_cast<std::byte>(character));
        }
    }
    // The last entry is for U+FFFE, which makes 65,535 entries; parts of ranges beyond it have no
    // effect.
    for (char32_t scalar = 0; scalar < 0xFFFF; ++scalar) {
        std::uint32_t mask = 0;
        int defaultType = -1;
        for (std::size_t index = 0; index < categories.size(); ++index) {
            for (const auto& [first, last] : categories[index].ranges) {
                if (scalar >= first && scalar <= last) {
                    mask |= 1U << index;
                    defaultType = defaultType < 0 ? static_cast<int>(index) : defaultType;
                }
            }
        }
        // Bits 0–17 hold the category mask, 18–25 the default category, 26–29 the length, 30 group
        // and 31 invoke. More than 18 categories or a length above 15 would spill into the next
        // field. In the small dictionary U+3042 is hiragana, category 6 with length 2 and group
        // set: 0x40 | 6 << 18 | 2 << 26 | 1 << 30 = 0x48180040. A code point in no range stays 0.
        std::uint32_t entry = mask;
        if (defaultType >= 0) {
            const MecabCategory& category = categories[static_cast<std::size_t>(defaultType)];
            entry |= static_cast<std::uint32_t>(defaultType) << 18 |
                     static_cast<std::uint32_t>(category.length) << 26 |
                     static_cast<std::uint32_t>(category.group) << 30 |
                     static_cast<std::uint32_t>(category.invoke) << 31;
        }
        appendUnsigned(bytes, entry, 4);
    }
    return bytes;
}

std::vector<std::byte> mecabMatrixBytes(int leftSize, int rightSize,
                                        const std::function<int(int, int)>& cost) {
    std::vector<std::byte> bytes;
    appendUnsigned(bytes, static_cast<std::uint16_t>(leftSize), 2);
    appendUnsigned(bytes, static_cast<std::uint16_t>(rightSize), 2);
    // The inner index is the right id of the earlier word and runs to `leftSize`, so cost(r, l) is
    // element r + leftSize × l. With a left size of 3, cost(0, 2) is element 6, at byte 4 + 2 × 6
    // = 16.
    for (int left = 0; left < rightSize; ++left) {
        for (int right = 0; right < leftSize; ++right) {
            appendUnsigned(bytes, static_cast<std::uint16_t>(cost(right, left)), 2);
        }
    }
    return bytes;
}

void putUnsigned32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) {
        // `at` throws when the word would pass the end; the buffer never grows.
        bytes.at(offset + static_cast<std::size_t>(index)) =
            static_cast<std::byte>((value >> (8 * index)) & 0xFF);
    }
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it. No folder
    // is created, so the parent must exist.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeMecabDictionary(const std::filesystem::path& folder,
                          const MecabDictionaryTables& tables) {
    writeFileBytes(folder / "sys.dic",
                   mecabLexiconBytes(tables.system, tables.leftSize, tables.rightSize));
    writeFileBytes(folder / "unk.dic",
                   mecabLexiconBytes(tables.unknown, tables.leftSize, tables.rightSize));
    writeFileBytes(folder / "char.bin", mecabCharBytes(tables.categories));
    writeFileBytes(folder / "matrix.bin",
                   mecabMatrixBytes(tables.leftSize, tables.rightSize, tables.cost));
}

}  // namespace testsupport::mecab

namespace testsupport::mecab {

MecabDictionaryTables smallJapaneseDictionary() {
    MecabDictionaryTables tables;
    tables.system = {
        {"東京", 0, 0, 100, "名詞,トウキョウ,トーキョー"},
        {"東京都", 0, 0, 150, "名詞,トウキョウト,トーキョート"},
        {"都", 0, 0, 100, "名詞,ト,ト"},
        {"は", 1, 2, 0, "助詞,ハ,ワ"},
        {"は", 2, 1, 0, "助詞,ハ,ハ"},
        {"ね", 0, 0, 50, "助詞,*,ネ"},
    };
    const std::string unknownFeature = "記号,キゴウ,キゴウ";
    for (const char* name :
         {"SPACE", "KANJI", "SYMBOL", "NUMERIC", "ALPHA", "HIRAGANA", "KATAKANA"}) {
        tables.unknown.push_back({name, 0, 0, 300, unknownFeature});
    }
    tables.categories = {
        {"DEFAULT", {{0x0, 0x0}}, 0, false, false},
        {"SPACE", {{0x20, 0x20}, {0x3000, 0x3000}}, 0, true, false},
        {"KANJI", {{0x4E00, 0x9FFF}}, 1, false, false},
        {"SYMBOL",
         {{0x21, 0x2F}, {0x3001, 0x303F}, {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}},
         0,
         true,
         true},
        {"NUMERIC", {{0x30, 0x39}}, 0, true, false},
        {"ALPHA", {{0x41, 0x5A}, {0x61, 0x7A}}, 0, true, false},
        {"HIRAGANA", {{0x3041, 0x309F}}, 2, true, false},
        {"KATAKANA", {{0x30A1, 0x30FF}}, 0, true, true},
    };
    tables.leftSize = 3;
    tables.rightSize = 4;
    // In "東京は" the reading ワ joins at cost(0, 1) + cost(2, 0) = 0, and ハ at cost(0, 2) + cost(1,
    // 0) = 100. With the indices swapped the sums trade places and ハ would win.
    tables.cost = [](int right, int left) {
        if ((right == 0 && left == 2) || (right == 1 && left == 0)) {
            return 50;
        }
        return 0;
    };
    return tables;
}

}  // namespace testsupport::mecab
