/*
 * Checks loading a tokenizer from a folder, the ids it gives with and without the word boundary,
 * and the errors it reports. The tests write a small tokenizer.json into a temporary folder and
 * load it from there, or from the default folder once the standard folders are redirected. Load
 * failures go through one helper that hands back the caught error, so that its case, path, message
 * and underlying exception can be examined.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"

#include <gtest/gtest.h>

#include "Platform/Coding/JSON.h"
#include "Platform/System/StandardFolders.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::BpeTokenizer;
using sonavex::CtcTokenizer;

namespace {

// Merges apply in the order listed. With the boundary, "▁ h i" becomes "▁ hi" and then "▁hi", id
// 5; without it "h i" stops at "hi", id 4. Two entries share id 6 on purpose.
constexpr const char* ctcTokenizerJSON = R"({
  "added_tokens": [{"id": 0, "content": "<unk>", "special": true}],
  "model": {"type": "BPE",
            "vocab": {"▁": 1, "h": 2, "i": 3, "hi": 4, "▁hi": 5, "a": 6, "▁a": 6},
            "merges": ["h i", "▁ hi", "▁ a"]}
})";

CtcTokenizer::Error loadFailure(const std::filesystem::path& folder) {
    try {
        CtcTokenizer::load(folder);
    } catch (const CtcTokenizer::Error& error) {
        return error;
    }
    // ADD_FAILURE records the failure and goes on, as FAIL cannot be used in a function that
    // returns a value. The error returned next only completes the signature.
    ADD_FAILURE() << "loaded " << folder;
    return CtcTokenizer::Error::applicationSupportNotFound();
}

}  // namespace

TEST(CtcTokenizerTest, EncodesWithAndWithoutTheWordBoundary) {
    testsupport::TemporaryDirectory folder;
    folder.write("tokenizer.json", ctcTokenizerJSON);
    const CtcTokenizer tokenizer = CtcTokenizer::load(folder.path());
    EXPECT_EQ(tokenizer.encode("Hi"), std::vector<int>{5});
    EXPECT_EQ(tokenizer.encodeWithoutBoundary("Hi"), std::vector<int>{4});
    EXPECT_EQ(tokenizer.encodeVariants("Hi"), (std::vector<std::vector<int>>{{5}, {4}}));
    // "▁a" and "a" share an id, so both encodings agree and only one is given.
    EXPECT_EQ(tokenizer.encodeVariants("a"), (std::vector<std::vector<int>>{{6}}));
    // Counts the entries of the vocabulary by text, so the two that share id 6 both count, and the
    // added token does not.
    EXPECT_EQ(tokenizer.bpeTokenizer().vocab().size(), 7u);
}

TEST(CtcTokenizerTest, AFolderWithoutTheFileIsTokenizerNotFound) {
    testsupport::TemporaryDirectory folder;
    const auto error = loadFailure(folder.path());
    EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
    EXPECT_EQ(error.path(), folder / "tokenizer.json");
    EXPECT_EQ(std::string(error.what()),
              "tokenizer.json not found at " + (folder / "tokenizer.json").string());
}

TEST(CtcTokenizerTest, OtherLoadFailuresAreWrappedAsInitializationFailed) {
    testsupport::TemporaryDirectory folder;
    folder.write("tokenizer.json", R"({"model": {"type": "Unigram"}})");
    auto error = loadFailure(folder.path());
    EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::initializationFailed);
    EXPECT_STREQ(error.what(),
                 "Failed to initialize HuggingFace tokenizer: Unsupported tokenizer type: "
                 "Unigram. Only 'BPE' is supported.");
    try {
        // Rethrowing is the way to see the type behind the wrapper; an exception of another type
        // would leave the handler unmatched and fail the test.
        std::rethrow_exception(error.underlying());
    } catch (const BpeTokenizer::Error& underlying) {
        EXPECT_EQ(underlying.errorCase(), BpeTokenizer::Error::Case::unsupportedTokenizerType);
    }

    // Overwrites the first file, so the second failure comes from the parser and not from the
    // tokenizer type.
    folder.write("tokenizer.json", "not json");
    error = loadFailure(folder.path());
    EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::initializationFailed);
    EXPECT_THROW(std::rethrow_exception(error.underlying()), platform::json::Error);
}

TEST(CtcTokenizerTest, TheDefaultFolderIsThe110MModelsInTheModelCache) {
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride folders(root.path());
    EXPECT_EQ(CtcTokenizer::getCtcModelDirectory(),
              platform::system::applicationSupportDirectory() / "Sonavex" / "Models" /
                  "parakeet-ctc-110m-coreml");
    // Nothing is created there.
    EXPECT_FALSE(std::filesystem::exists(CtcTokenizer::getCtcModelDirectory()));
    EXPECT_EQ(loadFailure(CtcTokenizer::getCtcModelDirectory()).errorCase(),
              CtcTokenizer::Error::Case::tokenizerNotFound);

    const auto folder = CtcTokenizer::getCtcModelDirectory();
    std::filesystem::create_directories(folder);
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // load() reads it.
    std::ofstream(folder / "tokenizer.json") << ctcTokenizerJSON;
    // Called without a folder, load() uses the default one, which the override has placed under
    // the test's root.
    EXPECT_EQ(CtcTokenizer::load().encode("hi"), std::vector<int>{5});
}

TEST(CtcTokenizerTest, ErrorsDescribeThemselves) {
    EXPECT_STREQ(CtcTokenizer::Error::applicationSupportNotFound().what(),
                 "Application Support directory not found");
    const auto missing = CtcTokenizer::Error::missingFile("vocab.json", "/models/ctc");
    EXPECT_STREQ(missing.what(), "Missing required file 'vocab.json' in /models/ctc");
    EXPECT_EQ(missing.name(), "vocab.json");
    EXPECT_EQ(missing.path(), "/models/ctc");
}
