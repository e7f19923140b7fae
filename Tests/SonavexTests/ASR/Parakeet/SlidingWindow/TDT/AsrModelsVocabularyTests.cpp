#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::AsrModels;
using sonavex::AsrModelsError;
using sonavex::TokenVocabulary;

namespace {

AsrModelsError parseFailure(const std::filesystem::path& file) {
    try {
        AsrModels::parseVocabulary(file);
    } catch (const AsrModelsError& error) {
        return error;
    }
    ADD_FAILURE() << "parsed " << file;
    return AsrModelsError::loadingFailed("none");
}

}  // namespace

TEST(AsrModelsVocabularyTest, BothFormatsGiveIdsToPieces) {
    testsupport::TemporaryDirectory folder;
    struct Case {
        const char* contents;
        TokenVocabulary expected;
    };
    const Case cases[] = {
        {R"(["a", "b"])", {{0, "a"}, {1, "b"}}},
        {"[]", {}},
        {R"({"0": "a", "x": "b", "+2": "c", "-1": "d"})", {{0, "a"}, {2, "c"}, {-1, "d"}}},
        {R"({"": "a", " 3": "b", "3 ": "c", "+-3": "d", "99999999999999999999": "e", "7": "▁w"})",
         {{7, "\xE2\x96\x81w"}}},
        {"{}", {}},
        // A later key naming the same id replaces what an earlier one gave it.
        {R"({"5": "a", "+5": "b", "6": "c", "6": "d"})", {{5, "b"}, {6, "d"}}},
    };
    for (const Case& c : cases) {
        const auto file = folder.write("parakeet_vocab.json", c.contents);
        EXPECT_EQ(AsrModels::parseVocabulary(file), c.expected) << c.contents;
    }
}

TEST(AsrModelsVocabularyTest, AMissingFileIsModelNotFound) {
    testsupport::TemporaryDirectory folder;
    const auto file = folder / "parakeet-ja" / "vocab.json";
    const auto error = parseFailure(file);
    EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
    EXPECT_EQ(error.name(), "vocab.json");
    EXPECT_EQ(error.location(), file);
}

TEST(AsrModelsVocabularyTest, OtherShapesAndUnreadableFilesAreLoadingFailures) {
    testsupport::TemporaryDirectory folder;
    struct Case {
        const char* contents;
        const char* detail;
    };
    const Case cases[] = {
        {R"({"0": 5})", "Vocabulary file has unexpected format"},
        {R"(["a", null])", "Vocabulary file has unexpected format"},
        {R"("a")", "Vocabulary file has unexpected format"},
        {"12", "Vocabulary file has unexpected format"},
        {R"([["a"]])", "Vocabulary file has unexpected format"},
        {R"({"0": {"1": "a"}})", "Vocabulary file has unexpected format"},
        {R"({"0": "a", "1": [], "2": "b"})", "Vocabulary file has unexpected format"},
        // A file that is no JSON at all fails as such, even after a value of the wrong kind.
        {R"({"0": 5, )", "Vocabulary parsing failed"},
        {R"(["a"] ["b"])", "Vocabulary parsing failed"},
        {"{", "Vocabulary parsing failed"},
        {"", "Vocabulary parsing failed"},
        {"[\"\xFF\"]", "Vocabulary parsing failed"},
    };
    for (const Case& c : cases) {
        const auto error = parseFailure(folder.write("parakeet_vocab.json", c.contents));
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::loadingFailed) << c.contents;
        EXPECT_EQ(error.detail(), c.detail) << c.contents;
    }
    std::filesystem::create_directories(folder / "folder.json");
    EXPECT_EQ(parseFailure(folder / "folder.json").detail(), "Vocabulary parsing failed");
}

// Every model load reads a vocabulary, and the largest hold 131,072 pieces or more; as an object
// from id texts to pieces it once took seconds to parse, its keys searched one by one.
TEST(AsrModelsVocabularyTest, ALargeVocabularyGivesTheSamePiecesInBothFormats) {
    testsupport::TemporaryDirectory folder;
    constexpr int count = 131072;
    TokenVocabulary expected;
    std::string array = "[";
    std::string object = "{";
    for (int id = 0; id < count; ++id) {
        const std::string piece = "\xE2\x96\x81piece" + std::to_string(id);
        expected.emplace(id, piece);
        const std::string separator = id == 0 ? "" : ",";
        array += separator + "\"" + piece + "\"";
        // Written from the last id down, so that the file's order is not the ids' order.
        object += separator + "\"" + std::to_string(count - 1 - id) + "\":\"\xE2\x96\x81piece" +
                  std::to_string(count - 1 - id) + "\"";
    }
    EXPECT_EQ(AsrModels::parseVocabulary(folder.write("array.json", array + "]")), expected);
    EXPECT_EQ(AsrModels::parseVocabulary(folder.write("object.json", object + "}")), expected);
}
