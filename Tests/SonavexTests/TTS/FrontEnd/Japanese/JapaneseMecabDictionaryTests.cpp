// The compiled dictionary's reader over files written from small tables: the checks of each
// file with their messages, the character table, the trie search, tokens and features, and
// damaged files that validation cannot see.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabLexicon.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabValidation.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::JapaneseMecabDictionary;
using sonavex::JapaneseMecabLexicon;
using sonavex::RovizeRudError;
namespace validation = sonavex::JapaneseMecabValidation;
namespace mecab = testsupport::mecab;

namespace {

// The span points into the string and copies nothing, so the string must outlive it. A temporary
// passed in the same expression as the search is fine, since it lives until that expression ends.
std::span<const std::uint8_t> utf8Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The context sizes 3 and 4 are the ones the small dictionary's matrix has, so this lexicon also
// agrees with a matrix.bin written from the same tables.
std::vector<std::byte> validLexicon() {
    return mecab::mecabLexiconBytes(mecab::smallJapaneseDictionary().system, 3, 4);
}

// The bytes are taken by value, so each case damages its own copy and the valid file it started
// from stays intact for the next one. The offset counts bytes from the start of the file.
std::vector<std::byte> withWord(std::vector<std::byte> bytes, std::size_t offset,
                                std::uint32_t value) {
    mecab::putUnsigned32(bytes, offset, value);
    return bytes;
}

// Shrinking cuts the tail off and growing appends zero bytes. Both leave the header as it was, so
// its sizes no longer fit the file.
std::vector<std::byte> resized(std::vector<std::byte> bytes, std::size_t size) {
    bytes.resize(size, std::byte{0});
    return bytes;
}

RovizeRudError notLoaded(const std::string& message) {
    return RovizeRudError::modelNotLoaded(message);
}

// A lexicon file whose key "a" has two tokens, with the trie's terminal value and the tokens'
// feature offsets open to damage.
JapaneseMecabLexicon damagedLexicon(
    const testsupport::TemporaryDirectory& folder,
    const std::function<void(mecab::MecabLexiconSections&)>& damage) {
    // Both words have the same key, so they share one terminal value in the trie, which covers two
    // tokens. The costs 1 and 2 and the tags x and p tell the tokens apart.
    auto sections = mecab::mecabLexiconSections({{"a", 0, 0, 1, "x,y,z"}, {"a", 0, 0, 2, "p,q,r"}});
    // The damage is done to the separate sections before they are put together, so the header is
    // made for the damaged sections and the constructor's checks still pass.
    damage(sections);
    mecab::writeFileBytes(folder.path() / "sys.dic", mecab::mecabLexiconBytes(sections, 1, 1));
    return JapaneseMecabLexicon(folder.path() / "sys.dic");
}

// The unit holding the value of the one key of a built trie.
std::pair<std::int32_t, std::uint32_t>& terminalUnit(mecab::MecabLexiconSections& sections) {
    for (std::size_t index = 1; index < sections.units.size(); ++index) {
        auto& unit = sections.units[index];
        // In a double array the end of a key sits at the index its parent's base names and repeats
        // that index as its check, while the stored value is negative. Index 0 is the root and is
        // skipped by the loop.
        if (unit.second == index && unit.first < 0) {
            return unit;
        }
    }
    // Without a terminal unit a test would damage nothing and could pass for the wrong reason, so
    // the helper stops it here.
    throw std::logic_error("no terminal unit");
}

}  // namespace

TEST(JapaneseMecabValidationTest, RejectsEachDamagedLexiconWithItsMessage) {
    const std::vector<std::byte> valid = validLexicon();
    const std::string size = std::to_string(valid.size());
    // The cases also fix the order of the checks. 71 bytes is one short of the 72-byte header. A
    // bare header with version 101 is reported for its version, not its missing sections. A
    // changed section size is reported as an empty section although the total no longer fits
    // either. The sizes 12 and 24 are not zero, but 12 is no whole number of 8-byte trie units and
    // 24 no whole number of 16-byte tokens, and they get the same message as a zero.
    const struct {
        std::string name;
        std::vector<std::byte> bytes;
        std::string message;
    } cases[] = {
        {"sys.dic", resized(valid, 71), "MeCab dictionary sys.dic is truncated"},
        {"sys.dic", withWord(resized(valid, 72), 4, 101),
         "MeCab dictionary sys.dic has version 101, expected 102"},
        {"sys.dic", withWord(valid, 24, 12), "MeCab dictionary sys.dic has an empty section"},
        {"sys.dic", withWord(valid, 12, 0), "MeCab dictionary sys.dic has an empty section"},
        {"sys.dic", withWord(valid, 16, 0), "MeCab dictionary sys.dic has an empty section"},
        {"sys.dic", withWord(valid, 28, 24), "MeCab dictionary sys.dic has an empty section"},
        {"sys.dic", withWord(valid, 32, 0), "MeCab dictionary sys.dic has an empty section"},
        {"unk.dic", resized(valid, valid.size() + 1),
         "MeCab dictionary unk.dic is " + std::to_string(valid.size() + 1) +
             " bytes, header implies " + size},
        {"unk.dic", resized(valid, valid.size() - 1),
         "MeCab dictionary unk.dic is " + std::to_string(valid.size() - 1) +
             " bytes, header implies " + size},
    };
    for (const auto& c : cases) {
        const auto failure =
            rovizeRudFailureOf([&] { validation::validateLexicon(c.bytes, c.name); });
        // The assertion has to stop the test here, because the next line dereferences the failure.
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(*failure, notLoaded(c.message));
    }
    // The undamaged bytes pass, which shows that the failures above come from the damage and not
    // from the fixture.
    EXPECT_NO_THROW(validation::validateLexicon(valid, "sys.dic"));
}

TEST(JapaneseMecabValidationTest, AddsSectionSizesWithoutWrappingAround) {
    // Three sections of nearly 4 GiB each would wrap a 32-bit sum onto the file's real size.
    std::vector<std::byte> bytes = validLexicon();
    // The first two sizes stay multiples of 8 and 16, so the file gets past the section check and
    // reaches the comparison of total sizes.
    mecab::putUnsigned32(bytes, 24, 0xFFFFFFF8);
    mecab::putUnsigned32(bytes, 28, 0xFFFFFFF0);
    mecab::putUnsigned32(bytes, 32, 0xFFFFFFFF);
    // The ULL suffixes keep the test's own sum in 64 bits. It comes to 12884901935, about three
    // times what 32 bits can hold, and the message must show that number in full.
    const std::uint64_t implied = 72ULL + 0xFFFFFFF8ULL + 0xFFFFFFF0ULL + 0xFFFFFFFFULL;
    const auto failure = rovizeRudFailureOf([&] { validation::validateLexicon(bytes, "sys.dic"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, notLoaded("MeCab dictionary sys.dic is " + std::to_string(bytes.size()) +
                                  " bytes, header implies " + std::to_string(implied)));
}

TEST(JapaneseMecabValidationTest, RejectsDamagedCharacterTablesAndMatrices) {
    const std::vector<std::byte> characters =
        mecab::mecabCharBytes(mecab::smallJapaneseDictionary().categories);
    // Two by three costs of two bytes each after a four-byte header make 16 bytes, so the case
    // that drops one byte reports 15.
    const std::vector<std::byte> matrix = mecab::mecabMatrixBytes(2, 3, [](int, int) { return 0; });
    // The size fits a count of zero exactly: 4 bytes of count plus 65,535 entries of 4 bytes is
    // 262,144. The file must therefore be turned down for having no categories, not for its
    // length.
    std::vector<std::byte> noCategories(262'144, std::byte{0});
    // Four zero bytes are a complete header for a matrix of 0 by 0, so here too the size agrees
    // and the empty dimensions alone are the reason to reject it.
    std::vector<std::byte> emptyMatrix(4, std::byte{0});
    const struct {
        std::string name;
        std::vector<std::byte> bytes;
        std::string message;
    } cases[] = {
        {"char.bin", resized(characters, 3), "MeCab char.bin is truncated"},
        {"char.bin", noCategories, "MeCab char.bin is 262144 bytes with 0 categories"},
        {"char.bin", resized(characters, characters.size() + 1),
         "MeCab char.bin is " + std::to_string(characters.size() + 1) + " bytes with 8 categories"},
        {"char.bin", withWord(characters, 0, 9),
         "MeCab char.bin is " + std::to_string(characters.size()) + " bytes with 9 categories"},
        {"matrix.bin", resized(matrix, 3), "MeCab matrix.bin is truncated"},
        {"matrix.bin", emptyMatrix, "MeCab matrix.bin is 4 bytes for 0\u00D70 contexts"},
        {"matrix.bin", resized(matrix, matrix.size() - 1),
         "MeCab matrix.bin is 15 bytes for 2\u00D73 contexts"},
    };
    for (const auto& c : cases) {
        const auto failure = rovizeRudFailureOf([&] {
            // The two validators take no file name, so the name in the case only selects which of
            // them runs.
            if (c.name == "char.bin") {
                validation::validateCharCategories(c.bytes);
            } else {
                validation::validateConnectionMatrix(c.bytes);
            }
        });
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(*failure, notLoaded(c.message));
    }
    EXPECT_NO_THROW(validation::validateCharCategories(characters));
    EXPECT_NO_THROW(validation::validateConnectionMatrix(matrix));
}

TEST(JapaneseMecabValidationTest, ChecksEachAssetByItsName) {
    testsupport::TemporaryDirectory folder;
    const auto tables = mecab::smallJapaneseDictionary();
    mecab::writeMecabDictionary(folder.path(), tables);
    folder.write("ja_words.txt", "東京\n");
    folder.write("empty.txt", "");
    for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin", "ja_words.txt"}) {
        EXPECT_NO_THROW(validation::validateAsset(name, folder.path() / name)) << name;
    }
    // The name chooses the check and the path gives the content, so one small text file can stand
    // in for several assets. It is 7 bytes long, too short for a lexicon header. Read as a
    // character table, its first four bytes E6 9D B1 E4 form the little-endian number 0xE4B19DE6,
    // which is the 3836845542 categories in the message.
    const struct {
        std::string name;
        std::string file;
        std::string message;
    } cases[] = {
        {"ja_words.txt", "empty.txt", "Japanese G2P asset ja_words.txt is empty"},
        {"unk.dic", "ja_words.txt", "MeCab dictionary unk.dic is truncated"},
        {"char.bin", "ja_words.txt", "MeCab char.bin is 7 bytes with 3836845542 categories"},
        {"sys.dic", "empty.txt", "MeCab dictionary sys.dic is truncated"},
    };
    for (const auto& c : cases) {
        const auto failure =
            rovizeRudFailureOf([&] { validation::validateAsset(c.name, folder.path() / c.file); });
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, notLoaded(c.message));
    }
    // A file that cannot be opened must fail too, but the test leaves open the type of the
    // exception and its message.
    EXPECT_ANY_THROW(validation::validateAsset("sys.dic", folder.path() / "missing.dic"));
}

TEST(JapaneseMecabDictionaryTest, ReportsTheFirstDamagedFileInReadingOrder) {
    const auto tables = mecab::smallJapaneseDictionary();
    // Two bytes are too few for the header of any of the four files, so the same content damages
    // each of them as truncated.
    const std::vector<std::byte> truncated(2, std::byte{1});
    const struct {
        std::vector<std::string> damaged;
        std::string message;
    } cases[] = {
        {{"sys.dic", "unk.dic", "char.bin", "matrix.bin"}, "MeCab dictionary sys.dic is truncated"},
        {{"unk.dic", "char.bin", "matrix.bin"}, "MeCab dictionary unk.dic is truncated"},
        {{"char.bin", "matrix.bin"}, "MeCab char.bin is truncated"},
        {{"matrix.bin"}, "MeCab matrix.bin is truncated"},
    };
    // Each case leaves one more file at the front of the order intact, so the next one becomes the
    // first to be reported. A new folder per case keeps earlier damage out.
    for (const auto& c : cases) {
        testsupport::TemporaryDirectory folder;
        mecab::writeMecabDictionary(folder.path(), tables);
        for (const std::string& name : c.damaged) {
            mecab::writeFileBytes(folder.path() / name, truncated);
        }
        const auto failure = rovizeRudFailureOf([&] { JapaneseMecabDictionary{folder.path()}; });
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(*failure, notLoaded(c.message));
    }
}

TEST(JapaneseMecabDictionaryTest, RejectsLexiconsWhoseContextsDifferFromTheMatrix) {
    const auto tables = mecab::smallJapaneseDictionary();
    // The matrix is 3 by 4. In the second case 4 by 3 has the same product of 12, so comparing the
    // number of cells would miss it; each dimension has to be compared. There sys.dic is left
    // intact, which shows that unk.dic is checked as well.
    const struct {
        const char* name;
        int left;
        int right;
        std::string message;
    } cases[] = {
        {"sys.dic", 3, 3, "MeCab dictionary contexts 3\u00D73 do not match matrix.bin 3\u00D74"},
        {"unk.dic", 4, 3, "MeCab dictionary contexts 4\u00D73 do not match matrix.bin 3\u00D74"},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryDirectory folder;
        mecab::writeMecabDictionary(folder.path(), tables);
        // The system words are written under either name, since only the context sizes in the
        // header matter to this check.
        mecab::writeFileBytes(folder.path() / c.name,
                              mecab::mecabLexiconBytes(tables.system, c.left, c.right));
        const auto failure = rovizeRudFailureOf([&] { JapaneseMecabDictionary{folder.path()}; });
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, notLoaded(c.message));
    }
}

TEST(JapaneseMecabDictionaryTest, DecodesCharacterEntriesAndCategoryNames) {
    testsupport::TemporaryDirectory folder;
    auto tables = mecab::smallJapaneseDictionary();
    // This name has 32 characters and fills its field completely, leaving no room for a
    // terminator, so the reader has to stop at the field's width. Adding at the end keeps the
    // indices of the earlier categories.
    tables.categories.push_back({"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {}, 0, false, false});
    // The literal is split because b, a and d are hexadecimal digits and would otherwise be read
    // as part of the escape. The byte FF is not valid UTF-8 and comes back as U+FFFD.
    tables.categories.push_back(
        {"\xFF"
         "bad",
         {},
         0,
         false,
         false});
    mecab::writeMecabDictionary(folder.path(), tables);
    const JapaneseMecabDictionary dictionary(folder.path());

    EXPECT_EQ(dictionary.categoryNames(),
              (std::vector<std::string>{"DEFAULT", "SPACE", "KANJI", "SYMBOL", "NUMERIC", "ALPHA",
                                        "HIRAGANA", "KATAKANA", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
                                        "\uFFFDbad"}));
    using CharInfo = JapaneseMecabDictionary::CharInfo;
    // The expected values are the category bits, the default category, the length, then group and
    // invoke. The table has 65,535 entries, so U+FFFE is the last one and reads as zeros without
    // any category bit. U+FFFF and the emoji lie past the table and get the same DEFAULT answer as
    // U+0000.
    const struct {
        char32_t scalar;
        CharInfo expected;
    } cases[] = {
        {U'カ', {1U << 7, 7, 0, true, true}},           {U'の', {1U << 6, 6, 2, true, false}},
        {U'猫', {1U << 2, 2, 1, false, false}},         {U'！', {1U << 3, 3, 0, true, true}},
        {U'\u3000', {1U << 1, 1, 0, true, false}},      {U'\0', {1U << 0, 0, 0, false, false}},
        {U'\uFFFE', {0, 0, 0, false, false}},           {U'\uFFFF', {1U << 0, 0, 0, false, false}},
        {U'\U0001F600', {1U << 0, 0, 0, false, false}},
    };
    for (const auto& c : cases) {
        // C++20 deletes the output of a char32_t to a narrow stream, so the code point is printed
        // as a number.
        EXPECT_EQ(dictionary.charInfo(c.scalar), c.expected)
            << static_cast<std::uint32_t>(c.scalar);
    }
}

TEST(JapaneseMecabDictionaryTest, ReadsConnectionCostsAtRightPlusLeftSizeTimesLeft) {
    testsupport::TemporaryDirectory folder;
    auto tables = mecab::smallJapaneseDictionary();
    // The formula gives each of the 12 cells its own value, so a read with the two ids swapped
    // shows up. For right 2 and left 3 it gives 20 + 3 - 7 = 16, stored at index 2 + 3 × 3 = 11,
    // the last cell.
    tables.cost = [](int right, int left) { return right * 10 + left - 7; };
    mecab::writeMecabDictionary(folder.path(), tables);
    const JapaneseMecabDictionary dictionary(folder.path());
    EXPECT_EQ(dictionary.connectionCost(2, 3), 16);
    EXPECT_EQ(dictionary.connectionCost(0, 1), -6);
    EXPECT_EQ(dictionary.connectionCost(1, 0), 3);
    // Unchecked, this would land on index 3 + 3 × 0 = 3, which is inside the matrix and holds the
    // cost -6 of right 0 and left 1. The right id must be checked by itself, not just the index.
    EXPECT_EQ(dictionary.connectionCost(3, 0), 0);  // right id past the matrix
    EXPECT_EQ(dictionary.connectionCost(0, 4), 0);  // left id past the matrix
}

TEST(JapaneseMecabLexiconTest, FindsEveryPrefixShortestFirstWithItsTokens) {
    testsupport::TemporaryDirectory folder;
    mecab::writeMecabDictionary(folder.path(), mecab::smallJapaneseDictionary());
    const JapaneseMecabDictionary dictionary(folder.path());
    const auto& system = dictionary.system();

    const std::string text = "東京都は";
    const auto matches = system.commonPrefixSearch(utf8Bytes(text), 0);
    ASSERT_EQ(matches.size(), 2U);
    // Lengths count bytes, and each of these characters takes three, so the two words found are 6
    // and 9 bytes long.
    EXPECT_EQ(matches[0].length, 6);
    EXPECT_EQ(matches[1].length, 9);

    const auto entries = system.entries(utf8Bytes(text), 0);
    ASSERT_EQ(entries.size(), 2U);
    // The feature offset is compared with itself, so this checks only the length, the context ids
    // and the cost. The offset is tested below by reading the feature it leads to.
    EXPECT_EQ(entries[0], (JapaneseMecabLexicon::Entry{6, 0, 0, 100, entries[0].featureOffset}));
    EXPECT_EQ(entries[1], (JapaneseMecabLexicon::Entry{9, 0, 0, 150, entries[1].featureOffset}));
    EXPECT_EQ(system.feature(entries[1].featureOffset),
              (JapaneseMecabLexicon::Feature{"名詞", "トウキョウト", "トーキョート"}));

    EXPECT_TRUE(system.entries(utf8Bytes(text), 1).empty());  // inside a character
    // A start at the very end of the text is allowed and finds nothing.
    EXPECT_TRUE(system.entries(utf8Bytes(text), text.size()).empty());

    // Given only a string, the lookup wants the whole key. A mere beginning of a key, or a key
    // with more text after it, therefore finds nothing below, while the two words spelled alike
    // both come back, in the order of the table.
    const auto particle = system.entries("は");
    ASSERT_EQ(particle.size(), 2U);
    EXPECT_EQ(particle[0].leftID, 1);
    EXPECT_EQ(particle[0].rightID, 2);
    EXPECT_EQ(particle[1].leftID, 2);
    EXPECT_EQ(particle[1].rightID, 1);
    EXPECT_TRUE(system.entries("東").empty());
    EXPECT_TRUE(system.entries("東京都は").empty());
    EXPECT_EQ(system.entries("東京").size(), 1U);
    // The unknown-word lexicon is keyed by category name. A category may exist in char.bin without
    // an entry here, as DEFAULT does, and the lookup is then simply empty.
    EXPECT_EQ(dictionary.unknown().entries("KATAKANA").size(), 1U);
    EXPECT_TRUE(dictionary.unknown().entries("DEFAULT").empty());
}

TEST(JapaneseMecabLexiconTest, SplitsFeaturesIntoTheirFirstThreeFields) {
    testsupport::TemporaryDirectory folder;
    // A lone asterisk or a missing field reads as an empty string, fields after the third are
    // dropped, and quotes do not protect a comma. Broken UTF-8 becomes U+FFFD, one for the cut-off
    // pair E3 81 and one for FF. In the last case the hyphen is 0x2D, one above the comma's 0x2C;
    // a search that looks for a zero byte by subtracting can mistake it for a second comma when it
    // follows a real one.
    const struct {
        std::string key;
        std::string feature;
        JapaneseMecabLexicon::Feature expected;
    } cases[] = {
        {"a", "名詞,トウ,トー,x,y", {"名詞", "トウ", "トー"}},
        {"b", "*,p,k", {"", "p", "k"}},
        {"c", "助詞,*,ネ", {"助詞", "", "ネ"}},
        {"d", "one", {"one", "", ""}},
        {"e", "\"a,b\",c", {"\"a", "b\"", "c"}},
        {"f", ",,", {"", "", ""}},
        {"g", "\xE3\x81,\xFF,ok", {"\uFFFD", "\uFFFD", "ok"}},
        // Fields longer than a step of eight bytes, and a byte one past a comma's after one.
        {"h", "ケイヨウドウシ,-\x01-,アイウエオカ", {"ケイヨウドウシ", "-\x01-", "アイウエオカ"}},
    };
    std::vector<mecab::MecabWord> words;
    for (const auto& c : cases) {
        words.push_back({c.key, 0, 0, 0, c.feature});
    }
    mecab::writeFileBytes(folder.path() / "sys.dic", mecab::mecabLexiconBytes(words, 1, 1));
    const JapaneseMecabLexicon lexicon(folder.path() / "sys.dic");
    for (const auto& c : cases) {
        const auto entries = lexicon.entries(c.key);
        ASSERT_EQ(entries.size(), 1U) << c.key;
        EXPECT_EQ(lexicon.feature(entries[0].featureOffset), c.expected) << c.feature;
        // The two reading fields, written over whatever the strings held, a field that is
        // none included.
        std::string pron = "stale";
        std::string kana = "a reading longer than a short string holds";
        lexicon.readInto(entries[0].featureOffset, pron, kana);
        EXPECT_EQ(pron, c.expected.pron) << c.feature;
        EXPECT_EQ(kana, c.expected.kana) << c.feature;
    }
    std::int64_t sectionLength = 0;
    for (const auto& c : cases) {
        // The added byte is the terminator after each feature. The first one, for instance, takes
        // 24 bytes of text and 25 in the section.
        sectionLength += static_cast<std::int64_t>(c.feature.size()) + 1;
    }
    // The sum is the first offset past the section, the tightest case for the bound check. Offsets
    // are signed, so a negative one is tried as well.
    EXPECT_EQ(lexicon.feature(sectionLength), JapaneseMecabLexicon::Feature{});
    EXPECT_EQ(lexicon.feature(sectionLength + 1000), JapaneseMecabLexicon::Feature{});
    EXPECT_EQ(lexicon.feature(-1), JapaneseMecabLexicon::Feature{});
    std::string pron = "stale";
    std::string kana = "stale";
    // An offset that leads nowhere must still empty both strings; otherwise a caller that reuses
    // them would keep the reading of an earlier word.
    lexicon.readInto(sectionLength, pron, kana);
    EXPECT_EQ(pron, "");
    EXPECT_EQ(kana, "");
}

TEST(JapaneseMecabLexiconTest, ReadsAFinalFeatureWithoutItsTerminator) {
    testsupport::TemporaryDirectory folder;
    // The byte removed is the terminator of "p,q,r", the last feature in the section. Reading it
    // must end at the section's end rather than run on in search of a zero byte.
    const auto lexicon = damagedLexicon(
        folder, [](mecab::MecabLexiconSections& sections) { sections.features.pop_back(); });
    const auto entries = lexicon.entries("a");
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(lexicon.feature(entries[1].featureOffset),
              (JapaneseMecabLexicon::Feature{"p", "q", "r"}));
}

TEST(JapaneseMecabLexiconTest, StaysInsideTheFileOverADamagedTrie) {
    // A terminal value is -(first token × 256 + count) - 1, so the undamaged one is -3: two tokens
    // from token 0. The value -262 asks for five tokens from token 1, of which one exists. The
    // value -2^31 cannot be negated in 32 bits, and decodes to 255 tokens from token 8388607, far
    // past the two there are. With the last damage both tokens are still found, and only the first
    // one's feature is out of reach.
    const struct {
        const char* what;
        std::function<void(mecab::MecabLexiconSections&)> damage;
        std::size_t expectedEntries;
    } cases[] = {
        {"value with no tokens",
         [](auto& sections) { terminalUnit(sections).first = -(0 * 256 + 0) - 1; }, 0},
        {"tokens past the count",
         [](auto& sections) { terminalUnit(sections).first = -(1 * 256 + 5) - 1; }, 1},
        {"terminal base -2^31", [](auto& sections) { terminalUnit(sections).first = INT32_MIN; },
         0},
        {"negative root base", [](auto& sections) { sections.units[0].first = -5; }, 0},
        {"root base past the end", [](auto& sections) { sections.units[0].first = INT32_MAX; }, 0},
        {"child base past the end",
         [](auto& sections) {
             // The root at index 0 is left alone, so the search still takes its first step and
             // meets the bad base one level down. Terminal values are negative and stay as they
             // are.
             for (std::size_t index = 1; index < sections.units.size(); ++index) {
                 if (sections.units[index].first > 0) {
                     // So close to the largest 32-bit value, adding the next byte of the text to
                     // the base would overflow a 32-bit sum.
                     sections.units[index].first = INT32_MAX - 1;
                 }
             }
         },
         0},
        {"feature offset past the section",
         [](auto& sections) { mecab::putUnsigned32(sections.tokens, 8, 0xFFFFFFF0); }, 2},
    };
    for (const auto& c : cases) {
        testsupport::TemporaryDirectory folder;
        const auto lexicon = damagedLexicon(folder, c.damage);
        // The text is longer than the key "a", so the search tries to go on past the node where
        // the key ends and uses that node's base for another step.
        const auto entries = lexicon.entries(utf8Bytes("aaa"), 0);
        EXPECT_EQ(entries.size(), c.expectedEntries) << c.what;
        for (const auto& entry : entries) {
            const auto feature = lexicon.feature(entry.featureOffset);
            // An empty tag is right for an offset outside the section. Any other text would mean
            // that the feature was read from the wrong place.
            EXPECT_TRUE(feature.tag == "x" || feature.tag == "p" || feature.tag.empty()) << c.what;
        }
    }
}
