// Reading the English grapheme-to-phoneme vocabulary: what is kept, what is skipped, and the
// files of the wrong shape.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/G2P/G2PModelError.h"
#include "Sonavex/TTS/G2P/G2PVocabulary.h"

using sonavex::G2PModelError;
using sonavex::readG2PVocabulary;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(G2PVocabularyTest, KeepsSingleCharactersAndNumericIds) {
    const auto vocabulary = readG2PVocabulary(R"({
        "grapheme_to_id": {"<s>": 1, "a": 4, "é": 5, "e\u0301": 6, "ab": 7, "": 8, "b": 9.0},
        "id_to_phoneme": {"4": "ɑ", "+5": "e", "-6": "x", "007": "t", "x": "skipped",
                          "4294967296": "too large", "1.5": "no"},
        "bos_token_id": 10, "eos_token_id": 11.0, "unk_token_id": 12.5})");

    // ElementsAre also checks the order, which is by bytes: the e of the two-scalar spelling
    // (0x65) sorts before é (0xC3). Both spellings stay as separate entries, because keys are not
    // normalized.
    EXPECT_THAT(vocabulary.graphemeToId,
                ElementsAre(Pair("a", 4), Pair("b", 9), Pair("e\u0301", 6), Pair("é", 5)));
    // Phoneme keys are text read as whole numbers, so a sign or leading zeros are accepted: "+5"
    // gives 5 and "007" gives 7. Keys that give no 32-bit integer are skipped one by one and do
    // not reject the file.
    EXPECT_THAT(vocabulary.idToPhoneme,
                ElementsAre(Pair(-6, "x"), Pair(4, "ɑ"), Pair(5, "e"), Pair(7, "t")));
    EXPECT_EQ(vocabulary.bosTokenId, 10);
    EXPECT_EQ(vocabulary.eosTokenId, 11);
    EXPECT_EQ(vocabulary.unkTokenId, 3);  // not integral: the default stays
}

// Empty tables are valid, and a special id given as a string counts as absent, so "7" leaves the
// default 1.
TEST(G2PVocabularyTest, SpecialIdsDefaultToOneTwoThree) {
    const auto vocabulary =
        readG2PVocabulary(R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "bos_token_id": "7"})");
    EXPECT_EQ(vocabulary.bosTokenId, 1);
    EXPECT_EQ(vocabulary.eosTokenId, 2);
    EXPECT_EQ(vocabulary.unkTokenId, 3);
}

TEST(G2PVocabularyTest, FilesOfTheWrongShapeAreInvalidStructure) {
    // Grapheme ids are stricter than special ids: 4.5 rejects the whole file here, where a
    // fractional special id only falls back to its default. The limits are tested one step outside
    // the signed 32-bit range. 4294967298 is 2^32 + 2, so cutting it to 32 bits would give 2, the
    // default end id, and hide the error.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an array", "[1, 2]"},
        {"no graphemes", R"({"id_to_phoneme": {}})"},
        {"no phonemes", R"({"grapheme_to_id": {}})"},
        {"graphemes as an array", R"({"grapheme_to_id": [1], "id_to_phoneme": {}})"},
        {"an id as a string", R"({"grapheme_to_id": {"a": "4"}, "id_to_phoneme": {}})"},
        {"an id as an object", R"({"grapheme_to_id": {"a": {"id": 4}}, "id_to_phoneme": {}})"},
        {"a fractional id", R"({"grapheme_to_id": {"a": 4.5}, "id_to_phoneme": {}})"},
        {"an id beyond 32 bits", R"({"grapheme_to_id": {"a": 2147483648}, "id_to_phoneme": {}})"},
        {"an id below 32 bits", R"({"grapheme_to_id": {"a": -2147483649}, "id_to_phoneme": {}})"},
        {"a huge id", R"({"grapheme_to_id": {"a": 1e300}, "id_to_phoneme": {}})"},
        {"numbers for phonemes", R"({"grapheme_to_id": {}, "id_to_phoneme": {"4": 4}})"},
        {"a special id beyond 32 bits",
         R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "eos_token_id": 4294967298})"},
    };
    for (const auto& [name, json] : cases) {
        SCOPED_TRACE(name);
        try {
            readG2PVocabulary(json);
            ADD_FAILURE() << "read";
        } catch (const G2PModelError& error) {
            EXPECT_EQ(error, G2PModelError::vocabLoadFailed("invalid JSON structure"));
            EXPECT_STREQ(error.what(), "Failed to load G2P g2p_vocab.json: invalid JSON structure");
        }
    }
}

// Text the parser refuses, including a key with the ill-formed byte 0xFF, surfaces as the parser's
// own error; vocabLoadFailed is for JSON that parses but has the wrong shape.
TEST(G2PVocabularyTest, TextThatIsNotJSONFailsWithTheParsersError) {
    for (const std::string& text :
         {std::string(), std::string(R"({"grapheme_to_id": {"a": 4)"), std::string("vocabulary"),
          std::string("{\"grapheme_to_id\": {\"\xFF\": 4}}")}) {
        EXPECT_THROW(readG2PVocabulary(text), platform::json::Error) << text;
    }
}
