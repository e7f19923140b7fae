// Voice packs: the binary and JSON voice files, the table's checks and the style row of a
// phoneme count.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::RovizeRudError;
using sonavex::RovizeRudVoicePack;

namespace {

// Value i of the table is i / 1000, so every index can be read back from its value.
std::vector<float> numberedTable(std::size_t count = RovizeRudVoicePack::elementCount) {
    std::vector<float> values(count);
    for (std::size_t index = 0; index < count; ++index) {
        // The largest value is 130.559, where neighbouring single-precision numbers lie about
        // 0.000015 apart, so steps of 0.001 stay distinct and a shifted index cannot go unnoticed.
        values[index] = static_cast<float>(index) / 1000.0F;
    }
    return values;
}

// A JSON voice file whose rows "1" to "510" hold the numbered table, with `edit` applied to the
// object before it is written.
template <typename Edit>
std::string jsonVoice(Edit edit) {
    const auto table = numberedTable();
    platform::json::Value root = platform::json::Value::object();
    for (int row = 1; row <= 510; ++row) {
        // Keys count from 1 and the table from 0: row "1" takes values 0 to 255, and row "510"
        // takes 130304 to 130559.
        root[std::to_string(row)] =
            std::vector<float>(table.begin() + (row - 1) * 256, table.begin() + row * 256);
    }
    // The edit runs on the finished object, so it can erase, replace or add rows before the text
    // is produced.
    edit(root);
    return root.dump();
}

// Turns a caught failure into the detail text that the tests compare. Without a failure it returns
// a phrase that matches no expected detail, so the comparison fails with a readable message. A
// wrong error case is reported by the non-fatal EXPECT, and the first value is still returned.
std::string invalidDetail(const std::optional<RovizeRudError>& failure) {
    if (!failure) {
        return "(no failure)";
    }
    EXPECT_EQ(failure->errorCase(), RovizeRudError::Case::invalidVoicePack);
    return failure->values().at(0);
}

}  // namespace

TEST(RovizeRudVoicePackTest, ABinaryFileLoadsAndWritesBackTheSameBytes) {
    testsupport::TemporaryDirectory folder;
    const std::string bytes = testsupport::float32Bytes(numberedTable());
    // 510 rows x 256 columns x 4 bytes = 522240 bytes.
    ASSERT_EQ(bytes.size(), 522240u);
    const auto pack = RovizeRudVoicePack::load(folder.write("af_heart.bin", bytes));
    EXPECT_EQ(pack.storage(), numberedTable());
    // Writing back must give the very same bytes, so loading may neither reorder the values nor
    // rescale them.
    EXPECT_EQ(pack.binaryData(), bytes);
}

TEST(RovizeRudVoicePackTest, BinaryFilesOfAnotherSizeAreRefusedNamingTheSize) {
    testsupport::TemporaryDirectory folder;
    const std::string bytes = testsupport::float32Bytes(numberedTable());
    struct Case {
        std::string bytes;
        std::string detail;
    };
    // Sizes that are no multiple of 4 get a message about bytes; the rest are judged by element
    // count. One float short gives 130559 elements, and an empty file passes the multiple-of-4
    // test with 0 elements and fails on the count. Twice the size is refused too, not cut to the
    // first table.
    const std::vector<Case> cases{
        {bytes.substr(0, bytes.size() - 4), "expected 130560 fp32 elements, got 130559"},
        {bytes + "x", "file size 522241 is not a multiple of sizeof(Float)=4"},
        {"", "expected 130560 fp32 elements, got 0"},
        {bytes + bytes, "expected 130560 fp32 elements, got 261120"},
    };
    for (const Case& entry : cases) {
        const auto file = folder.write("voice.bin", entry.bytes);
        EXPECT_EQ(invalidDetail(rovizeRudFailureOf([&] { RovizeRudVoicePack::load(file); })),
                  entry.detail);
    }
    // A file that does not exist is a separate error case carrying the path, so a caller can tell
    // it from a damaged one.
    const auto missing = rovizeRudFailureOf([&] { RovizeRudVoicePack::load(folder / "none.bin"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, RovizeRudError::voicePackMissing(folder / "none.bin"));
}

// The row in the message is index / 256 + 1. Index 6 * 256 + 200 = 1736 lies in row 7, and the
// last index, 130559, in row 510. NaN and both infinities are covered.
TEST(RovizeRudVoicePackTest, ATableHoldingANonFiniteValueIsRefusedNamingItsRow) {
    struct Case {
        std::size_t index;
        float value;
        std::string detail;
    };
    const std::vector<Case> cases{
        {0, std::numeric_limits<float>::quiet_NaN(), "row 1 holds a non-finite value"},
        {6 * 256 + 200, std::numeric_limits<float>::infinity(), "row 7 holds a non-finite value"},
        {130559, -std::numeric_limits<float>::infinity(), "row 510 holds a non-finite value"},
    };
    testsupport::TemporaryDirectory folder;
    for (const Case& entry : cases) {
        auto table = numberedTable();
        table[entry.index] = entry.value;
        const auto file = folder.write("voice.bin", testsupport::float32Bytes(table));
        EXPECT_EQ(invalidDetail(rovizeRudFailureOf([&] { RovizeRudVoicePack::load(file); })),
                  entry.detail);
    }
    // A JSON number beyond single precision becomes an infinity.
    const auto json = jsonVoice([](auto& root) { root["3"][5] = 1e39; });
    EXPECT_EQ(invalidDetail(rovizeRudFailureOf([&] { RovizeRudVoicePack::loadJSON(json); })),
              "row 3 holds a non-finite value");
}

TEST(RovizeRudVoicePackTest, TheJSONFormReadsRowsOneTo510) {
    // Keys outside 1 to 510 are ignored whatever they hold, here a string and a row of three
    // numbers.
    const auto pack = RovizeRudVoicePack::loadJSON(jsonVoice([](auto& root) {
        root["0"] = "ignored";
        root["511"] = std::vector<int>(3, 1);
    }));
    EXPECT_EQ(pack.storage(), numberedTable());
}

TEST(RovizeRudVoicePackTest, TheJSONFormNamesTheFirstBadRow) {
    struct Case {
        std::string json;
        std::string detail;
    };
    // Rows are reported in numeric order: with rows 4 and 9 both bad, row 4 is named. A missing
    // row, one of 255 numbers, one that is no array and one holding a string share the same
    // message. The text with 10001 nested arrays shows that deep nesting still ends in an ordinary
    // error.
    const std::vector<Case> cases{
        {jsonVoice([](auto& root) { root.erase("7"); }),
         "JSON voice pack row 7 missing or not 256 numbers"},
        {jsonVoice([](auto& root) { root["1"].erase(255); }),
         "JSON voice pack row 1 missing or not 256 numbers"},
        {jsonVoice([](auto& root) {
             root["9"][3] = "0.5";
             root["4"] = 1;
         }),
         "JSON voice pack row 4 missing or not 256 numbers"},
        {"[1, 2]", "JSON voice pack is not an object"},
        {"[" + std::string(10000, '[') + std::string(10001, ']'),
         "JSON voice pack is not an object"},
        {"{}", "JSON voice pack row 1 missing or not 256 numbers"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(
            invalidDetail(rovizeRudFailureOf([&] { RovizeRudVoicePack::loadJSON(entry.json); })),
            entry.detail);
    }
    // These never reach the row checks: an empty text, a cut-off object and a bare number raise
    // the JSON error. An array at the top level, by contrast, gives the voice pack error above.
    for (const std::string& json : {std::string(""), std::string("{\"1\": ["), std::string("12")}) {
        EXPECT_THROW(RovizeRudVoicePack::loadJSON(json), platform::json::Error);
    }
}

// The row index is the count held within 1 to 510, less one: 2 gives row 1, while 0 and -5 give
// row 0 and 600 gives row 509. Out-of-range counts are clamped, not refused.
TEST(RovizeRudVoicePackTest, ThePhonemeCountChoosesTheRowTimbreHalfFirst) {
    const RovizeRudVoicePack pack(numberedTable());
    const auto table = numberedTable();
    struct Case {
        int count;
        std::size_t row;
    };
    for (const Case entry :
         {Case{1, 0}, Case{0, 0}, Case{-5, 0}, Case{2, 1}, Case{510, 509}, Case{600, 509}}) {
        SCOPED_TRACE(entry.count);
        const auto slice = pack.slice(entry.count);
        ASSERT_EQ(slice.styleTimbre.size(), 128u);
        ASSERT_EQ(slice.styleS.size(), 128u);
        // For count 2 the timbre half covers table values 256 to 383 and the other half 384 to
        // 511. Checking both ends of each half catches swapped halves as well as an offset that is
        // one off.
        EXPECT_EQ(slice.styleTimbre.front(), table[entry.row * 256]);
        EXPECT_EQ(slice.styleTimbre.back(), table[entry.row * 256 + 127]);
        EXPECT_EQ(slice.styleS.front(), table[entry.row * 256 + 128]);
        EXPECT_EQ(slice.styleS.back(), table[entry.row * 256 + 255]);
    }
    // The constructor checks the size itself, so a table that was built in memory gets the same
    // refusal as one read from a file.
    const auto tooShort = rovizeRudFailureOf([] { RovizeRudVoicePack(numberedTable(130559)); });
    EXPECT_EQ(invalidDetail(tooShort), "expected 130560 fp32 elements, got 130559");
}
