// The two binary pinyin dictionaries, written byte by byte: what they hold, and where a record
// cut short or holding bad text is reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"
#include "SonavexTestSupport/MandarinPinyinDictFiles.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::MandarinPinyinDict;

// Writes the low byteCount bytes of the value, lowest first; higher bytes are dropped. The tests
// use 4 for a code point and 2 for the byte length of a phrase key.
std::string littleEndian(std::uint32_t value, int byteCount) {
    std::string bytes;
    for (int index = 0; index < byteCount; ++index) {
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
    }
    return bytes;
}

// A single's record is a four-byte code point, a one-byte count of readings, then for each reading
// a length byte and its UTF-8 bytes.
std::string singleRecord(std::uint32_t codePoint, const std::vector<std::string>& readings) {
    return testsupport::mandarin::pinyinSinglesBytes({{codePoint, readings}});
}

// A phrase's record differs only in its head: a two-byte key length, counted in bytes and not
// characters, then the key itself. The count and the readings follow as in a single.
std::string phraseRecord(const std::string& key, const std::vector<std::string>& readings) {
    return testsupport::mandarin::pinyinPhrasesBytes({{key, readings}});
}

// Returns the part named by the error, or "(parsed)" when nothing is thrown. The full message is
// checked here too, so each caller that compares only the part also covers the wording. Exceptions
// of other types are not caught and fail the test.
std::string truncatedPart(auto&& parse) {
    try {
        parse();
    } catch (const MandarinPinyinDict::LoadError& error) {
        EXPECT_EQ(std::string(error.what()), "Mandarin G2P dict " + error.part() + " is truncated");
        return error.part();
    }
    return "(parsed)";
}

TEST(MandarinPinyinDictTests, ReadsRecordsAndLetLaterOnesReplace) {
    const auto singles = MandarinPinyinDict::parseSingles(
        singleRecord(0x4E2D, {"zhōng", "zhòng"}) + singleRecord(0x597D, {"hǎo"}) +
        singleRecord(0x597D, {"hào", "hǎo"}) + singleRecord(0x20000, {}));
    // Four records leave three entries, because the second record for 0x597D replaces the first
    // whole: its readings are not merged, and their new order is kept. A record with no readings
    // still makes an entry, with an empty list.
    EXPECT_EQ(singles.size(), 3u);
    EXPECT_EQ(singles.at(0x4E2D), (std::vector<std::string>{"zhōng", "zhòng"}));
    EXPECT_EQ(singles.at(0x597D), (std::vector<std::string>{"hào", "hǎo"}));
    EXPECT_TRUE(singles.at(0x20000).empty());

    const auto phrases = MandarinPinyinDict::parsePhrases(
        phraseRecord("中国", {"zhōng", "guó"}) + phraseRecord("", {}) +
        phraseRecord("中国", {"zhòng", "guó"}) + phraseRecord("银行家", {"yín", "háng", "jiā"}));
    // The empty key counts as an entry of its own, so four records with one repeated key give
    // three.
    EXPECT_EQ(phrases.size(), 3u);
    EXPECT_EQ(phrases.at("中国"), (std::vector<std::string>{"zhòng", "guó"}));
    EXPECT_TRUE(phrases.at("").empty());

    const MandarinPinyinDict dict(phrases, singles);
    EXPECT_EQ(dict.maxPhraseCharCount(), 3u);  // nine bytes, three characters
}

TEST(MandarinPinyinDictTests, EmptyFilesGiveEmptyMaps) {
    const MandarinPinyinDict dict(MandarinPinyinDict::parsePhrases(""),
                                  MandarinPinyinDict::parseSingles(""));
    EXPECT_TRUE(dict.phrases().empty());
    EXPECT_TRUE(dict.singles().empty());
    // With no phrases at all the longest length is still 1, not 0.
    EXPECT_EQ(dict.maxPhraseCharCount(), 1u);
}

TEST(MandarinPinyinDictTests, NamesThePartThatIsCutShortOrBad) {
    struct Case {
        const char* name;
        bool singles;
        std::string bytes;
        std::string part;
    };
    const std::string good = singleRecord(0x4E00, {"yī"});
    // The part tells how far reading got. A missing length byte gives "pinyin", fewer bytes than
    // that length gives "payload", and complete bytes that are not valid text give "utf8". In
    // phrases, a missing count byte is reported like a short key, as "phrases payload"; the bad
    // key is therefore followed by a zero count, so that the text check is reached.
    const std::vector<Case> cases = {
        {"zero count at the end", true, littleEndian(0x4E00, 4) + std::string(1, '\0'), "(parsed)"},
        {"one reading missing", true, littleEndian(0x4E00, 4) + "\x01", "singles pinyin"},
        {"short header", true, good + std::string("\x00\x4E", 2), "singles"},
        {"short reading", true, littleEndian(0x4E00, 4) + "\x01\x03yi", "singles pinyin payload"},
        {"bad reading", true, littleEndian(0x4E00, 4) + "\x01\x02\xC3y", "singles pinyin utf8"},
        {"length bytes only", false, phraseRecord("一", {"yī"}) + littleEndian(2, 2), "phrases"},
        {"short key", false, littleEndian(6, 2) + "一二", "phrases payload"},
        {"no count byte", false, littleEndian(3, 2) + "一", "phrases payload"},
        {"bad key", false, littleEndian(2, 2) + "\xE4\xB8" + std::string(1, '\0'), "phrases utf8"},
        {"one reading missing", false, littleEndian(3, 2) + "一\x01", "phrases pinyin"},
        {"short reading", false, littleEndian(3, 2) + "一\x01\x05yi", "phrases pinyin payload"},
        {"bad reading", false, littleEndian(3, 2) + "一\x01\x02y\xFF", "phrases pinyin utf8"},
    };
    for (const auto& [name, singles, bytes, part] : cases) {
        EXPECT_EQ(truncatedPart([&] {
                      // The two parsers return different map types, which a conditional expression
                      // cannot combine; casting both to void gives the branches one type.
                      singles ? static_cast<void>(MandarinPinyinDict::parseSingles(bytes))
                              : static_cast<void>(MandarinPinyinDict::parsePhrases(bytes));
                  }),
                  part)
            << name << (singles ? " (singles)" : " (phrases)");
    }
}

TEST(MandarinPinyinDictTests, EveryCutOfAFileFailsCleanly) {
    // Only a cut at a record boundary leaves a complete file; every other cut names a part.
    const std::string firstSingle = singleRecord(0x4E2D, {"zhōng", "zhòng"});
    const std::string singles = firstSingle + singleRecord(0x1F600, {"xiào"});
    // Length 0 is left out because an empty file parses, and the full length because it is no cut.
    for (std::size_t length = 1; length < singles.size(); ++length) {
        const std::string part =
            truncatedPart([&] { MandarinPinyinDict::parseSingles(singles.substr(0, length)); });
        // Compares two truths, so it fails both when a broken cut parses and when the boundary cut
        // does not. The first record has 4 + 1 + 7 + 7 = 19 bytes: a cut at 19 must parse, while
        // 18 and 20 must name a part.
        EXPECT_EQ(part == "(parsed)", length == firstSingle.size()) << length;
    }
    const std::string firstPhrase = phraseRecord("中国", {"zhōng", "guó"});
    const std::string phrases = firstPhrase + phraseRecord("好", {"hǎo"});
    for (std::size_t length = 1; length < phrases.size(); ++length) {
        const std::string part =
            truncatedPart([&] { MandarinPinyinDict::parsePhrases(phrases.substr(0, length)); });
        EXPECT_EQ(part == "(parsed)", length == firstPhrase.size()) << length;
    }
}

TEST(MandarinPinyinDictTests, TenMegabyteFilesReadWhole) {
    // Records of one shape with distinct keys: 29 bytes a phrase, 25 a single.
    const std::string phraseReadings = phraseRecord("", {"zhōng", "guó", "rén"}).substr(2);
    // Cutting off the four-byte code point leaves the count and readings, which can then follow
    // any key. For the phrases the two bytes removed are the length of an empty key.
    const std::string singleReadings = singleRecord(0, {"zhōng", "zhòng", "tóng"}).substr(4);
    std::string phrases;
    std::string singles;
    const std::uint32_t phraseCount = 400'000;
    const std::uint32_t singleCount = 450'000;
    for (std::uint32_t index = 0; index < phraseCount; ++index) {
        // The length is 9 because three ideographs take three bytes each in UTF-8.
        phrases +=
            littleEndian(9, 2) + testsupport::mandarin::ideographs(index, 3) + phraseReadings;
    }
    for (std::uint32_t index = 0; index < singleCount; ++index) {
        // Counting up from 0x20000 starts above the surrogates and ends at 0x8DDCF, below the
        // Unicode limit of 0x10FFFF, so each index gives a distinct, valid code point.
        singles += littleEndian(0x20000 + index, 4) + singleReadings;
    }
    // Guards the size the test is named for: 400,000 × 29 is 11.6 million bytes and 450,000 × 25
    // is 11.25 million. Shorter readings or smaller counts would stop here.
    ASSERT_GE(phrases.size(), 10'000'000u);
    ASSERT_GE(singles.size(), 10'000'000u);
    const MandarinPinyinDict dict(MandarinPinyinDict::parsePhrases(phrases),
                                  MandarinPinyinDict::parseSingles(singles));
    // Equal counts show that no record was skipped and no two keys collided. The lookups that
    // follow check that the last record of each file was read correctly.
    EXPECT_EQ(dict.phrases().size(), phraseCount);
    EXPECT_EQ(dict.singles().size(), singleCount);
    EXPECT_EQ(dict.maxPhraseCharCount(), 3u);
    EXPECT_EQ(dict.phrases().at(testsupport::mandarin::ideographs(phraseCount - 1, 3)).back(),
              "rén");
    EXPECT_EQ(dict.singles().at(0x20000 + singleCount - 1).front(), "zhōng");
}

TEST(MandarinPinyinDictTests, LoadsBothFilesAndPassesReadErrorsOn) {
    testsupport::TemporaryDirectory folder;
    const auto singles = folder.write("pinyin_single.bin", singleRecord(0x4E2D, {"zhōng"}));
    const auto phrases = folder.write("pinyin_phrases.bin", phraseRecord("中国", {"zhōng", "guó"}));
    // The order here is singles, then phrases, the reverse of the constructor's. Both arguments
    // come from the same write call and have one type, so the compiler would not notice a swap.
    const auto dict = MandarinPinyinDict::load(singles, phrases);
    EXPECT_EQ(dict.singles().at(0x4E2D).front(), "zhōng");
    EXPECT_EQ(dict.phrases().at("中国").back(), "guó");
    EXPECT_EQ(dict.maxPhraseCharCount(), 2u);

    EXPECT_ANY_THROW(MandarinPinyinDict::load(folder / "missing.bin", phrases));
    // One byte is too short for the two-byte key length, so the file can be read but not parsed.
    // That must give a LoadError, whereas the missing file above may raise any exception.
    folder.write("bad.bin", "\x01");
    EXPECT_THROW(MandarinPinyinDict::load(singles, folder / "bad.bin"),
                 MandarinPinyinDict::LoadError);
}

}  // namespace
