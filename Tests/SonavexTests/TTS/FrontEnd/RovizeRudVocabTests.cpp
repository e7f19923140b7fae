// Reading "vocab.json" and encoding phoneme strings as token ids.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/RepeatedText.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::RovizeRudError;
using sonavex::RovizeRudVocab;
using ::testing::ElementsAre;

namespace {

// Gives each test its own folder, in which loaded and loadFailure write a vocab.json. The folder
// is a member so that a test can still build the path an expected error must carry after the load
// has failed.
class RovizeRudVocabTest : public ::testing::Test {
  protected:
    RovizeRudVocab loaded(std::string_view json) const {
        return RovizeRudVocab::load(folder.write("vocab.json", json));
    }
    std::optional<RovizeRudError> loadFailure(std::string_view json) const {
        return rovizeRudFailureOf([&] { loaded(json); });
    }

    testsupport::TemporaryDirectory folder;
};

const RovizeRudVocab ipa(RovizeRudVocab::Map{
    {"h", 50}, {"ə", 83}, {"l", 54}, {"o", 57}, {"\u0303", 17}, {"e\u0301", 99}});

using testsupport::repeated;

}  // namespace

// A character may be several scalars: e with a combining accent counts as one, and stays a
// separate key from é. A value must be whole and fit in 32 signed bits: 3.0 passes as 3,
// -2147483648 is the lowest that fits, and 4294967296 is too large. Unsuitable members are dropped
// without failing the load.
TEST_F(RovizeRudVocabTest, TakesOnlyOneCharacterKeysWithIntegralValues) {
    const auto vocab = loaded(R"({"a": 1, "ab": 2, "b": "3", "c": 2.5, "d": 3.0, "é": 4,
                                  "e\u0301": 5, "f": 4294967296, "g": -2147483648, "": 6,
                                  "h": null, "i": [1], "j": 1e300})");
    EXPECT_EQ(vocab.map(),
              (RovizeRudVocab::Map{
                  {"a", 1}, {"d", 3}, {"\u00e9", 4}, {"e\u0301", 5}, {"g", -2147483648}}));
}

TEST_F(RovizeRudVocabTest, ALaterDuplicateKeyWins) {
    EXPECT_EQ(loaded(R"({"a": 1, "a": 2})").map(), (RovizeRudVocab::Map{{"a", 2}}));
}

TEST_F(RovizeRudVocabTest, RefusesFilesThatAreMissingOrNotAnObject) {
    const auto missing = rovizeRudFailureOf([&] { RovizeRudVocab::load(folder / "none.json"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, RovizeRudError::vocabMissing(folder / "none.json"));

    // Both are arrays, so both fail for their shape; 10,000 levels of nesting must not change the
    // error.
    for (const std::string& json :
         {std::string("[1, 2]"), repeated("[", 10000) + repeated("]", 10000)}) {
        const auto failure = loadFailure(json);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, RovizeRudError::vocabParseFailed(folder / "vocab.json",
                                                             "expected top-level JSON object"));
    }
    // Cut-off text and bare values throw the JSON library's own error, not a RovizeRudError. Only
    // 20 characters are printed, as the last case is 50,000 long.
    for (const std::string& json : {std::string(""), std::string("{\"a\": 1"), std::string("7"),
                                    std::string("\"a\""), repeated("{\"a\":", 10000)}) {
        EXPECT_THROW(loaded(json), platform::json::Error) << json.substr(0, 20);
    }
}

TEST_F(RovizeRudVocabTest, DeeplyNestedMembersAreSkipped) {
    const auto json = "{\"a\": " + repeated("[", 10000) + repeated("]", 10000) + ", \"b\": 2}";
    EXPECT_EQ(loaded(json).map(), (RovizeRudVocab::Map{{"b", 2}}));
}

// The two zeros are there even with nothing between them. An unknown scalar leaves no placeholder:
// h😀o gives 50 and 57 side by side, and bytes that are not UTF-8 vanish the same way.
TEST(RovizeRudVocabEncodeTest, FramesKnownScalarsWithZerosAndSkipsUnknownOnes) {
    struct Case {
        std::string phonemes;
        std::vector<std::int32_t> ids;
    };
    const std::vector<Case> cases{
        {"", {0, 0}},
        {"həlo", {0, 50, 83, 54, 57, 0}},
        {"xyz", {0, 0}},
        {"h😀o", {0, 50, 57, 0}},
        // A letter with a separate combining mark is two lookups, and a key of two scalars
        // ("e" with its acute accent) is never matched.
        {"o\u0303", {0, 57, 17, 0}},
        {"e\u0301", {0, 0}},
        {"h\xff\xfeo", {0, 50, 57, 0}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.phonemes);
        EXPECT_EQ(ipa.encode(entry.phonemes), entry.ids);
    }
}

// The limit is 510 scalars: 510 schwas take 1,020 bytes yet pass, and the two framing zeros bring
// them to 512 ids.
TEST(RovizeRudVocabEncodeTest, CountsScalarsNotBytesOrIds) {
    const std::string schwas = repeated("ə", 510);
    EXPECT_EQ(RovizeRudVocab::phonemeLength(schwas), 510u);
    EXPECT_EQ(ipa.encode(schwas).size(), 512u);

    // x has no id, so these 511 would leave only the two zeros; they are refused because the
    // input's length counts, not the number of ids found.
    const auto tooLong = rovizeRudFailureOf([&] { ipa.encode(repeated("x", 511)); });
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(*tooLong, RovizeRudError::phonemeSequenceTooLong(511));

    // The error carries the full length of the input, 1,048,576, and not the point where the limit
    // was passed.
    const auto megabyte = rovizeRudFailureOf([&] { ipa.encode(std::string(1 << 20, 'h')); });
    ASSERT_TRUE(megabyte);
    EXPECT_EQ(megabyte->count(), 1 << 20);
}
