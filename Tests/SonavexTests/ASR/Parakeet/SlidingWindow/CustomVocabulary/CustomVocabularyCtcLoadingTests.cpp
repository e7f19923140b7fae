/*
 * Loads vocabulary files together with the CTC models and gives every term the token ids the
 * tokenizer makes of its text. A test first publishes a model variant on the fixture's hub, writes
 * a vocabulary file and then makes a single load call. That call gets the models before it reads
 * the file, and this order decides which error the caller sees when several things are absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"

using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CtcTokenizer;
using sonavex::CustomVocabularyContext;
using Ids = std::vector<int>;

namespace {

class CustomVocabularyCtcLoadingTest : public sonavex::tests::CtcHubFixture {
  protected:
    testsupport::TemporaryDirectory files;
};

// The id of a letter among the default pieces: "<unk>", "▁", then a to z.
int letter(char c) {
    // Works for 'a' to 'z' only: 'a' is 2, as two pieces come before it, and 'z' is 27.
    return 2 + (c - 'a');
}

// The id of "▁", which the expected lists hold in front of each word, the first one included.
constexpr int boundary = 1;

}  // namespace

TEST_F(CustomVocabularyCtcLoadingTest, EveryTermGetsTheSpottersTokensWithTheWordBoundary) {
    publish(CtcModelVariant::ctc110m);
    const auto file = files.write("vocabulary.json", R"({
        "alpha": 0.9, "minTermLength": 4,
        "terms": [
            {"text": "Hi Bo", "weight": 2, "aliases": ["hai bo"], "tokenIds": [7, 8],
             "ctcTokenIds": [999], "minSimilarity": 0.75},
            {"text": "ok"}
        ]})");

    const auto loaded = CustomVocabularyContext::loadWithCtcTokens(file, CtcModelVariant::ctc110m);

    ASSERT_EQ(loaded.vocab.terms.size(), 2u);
    const auto& first = loaded.vocab.terms[0];
    // The text keeps its capitals although the ids are those of lower-case letters: "Hi Bo"
    // becomes 1, 9, 10, 1, 3, 16.
    EXPECT_EQ(first.text(), "Hi Bo");
    // The file's CTC ids are replaced and the recognizer's ids dropped.
    EXPECT_EQ(first.ctcTokenIds(),
              (Ids{boundary, letter('h'), letter('i'), boundary, letter('b'), letter('o')}));
    EXPECT_EQ(first.tokenIds(), std::nullopt);
    EXPECT_EQ(first.weight(), 2.0f);
    EXPECT_EQ(first.aliases(), std::vector<std::string>{"hai bo"});
    EXPECT_EQ(first.minSimilarity(), 0.75f);
    EXPECT_EQ(loaded.vocab.terms[1].ctcTokenIds(), (Ids{boundary, letter('o'), letter('k')}));
    EXPECT_EQ(loaded.vocab.alpha, 0.9f);
    EXPECT_EQ(loaded.vocab.minTermLength, 4);
    // Not set in the file, so the default remains.
    EXPECT_EQ(loaded.vocab.minSimilarity, 0.52f);
    EXPECT_EQ(loaded.models.variant, CtcModelVariant::ctc110m);
    EXPECT_TRUE(loaded.models.melSpectrogram);
    EXPECT_TRUE(loaded.models.encoder);
    EXPECT_EQ(loaded.models.vocabulary.size(), 1024u);
    // Loading also leaves the models in the default cache directory of their variant.
    EXPECT_TRUE(CtcModels::modelsExist(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m)));
}

TEST_F(CustomVocabularyCtcLoadingTest, ReadsTextFilesAndTheRequestedVariant) {
    publish(CtcModelVariant::ctc06b);
    const auto file = files.write("vocabulary.txt", "Zed: zet\n");

    const auto loaded = CustomVocabularyContext::loadWithCtcTokens(file, CtcModelVariant::ctc06b);

    ASSERT_EQ(loaded.vocab.terms.size(), 1u);
    EXPECT_EQ(loaded.vocab.terms[0].ctcTokenIds(),
              (Ids{boundary, letter('z'), letter('e'), letter('d')}));
    // The weight the text format gives its terms, which shows that the file was not taken for
    // JSON.
    EXPECT_EQ(loaded.vocab.terms[0].weight(), 10.0f);
    EXPECT_EQ(loaded.models.variant, CtcModelVariant::ctc06b);
}

TEST_F(CustomVocabularyCtcLoadingTest, FailuresOfTheFileAndTheTokenizerReachTheCaller) {
    // The models are there and only the tokenizer is left out, so the load gets past the models
    // before it fails.
    publish(CtcModelVariant::ctc110m, {.tokenizer = false});
    const auto file = files.write("vocabulary.txt", "Zed\n");
    // Caught by hand because EXPECT_THROW checks the type alone, and the error case matters here.
    try {
        CustomVocabularyContext::loadWithCtcTokens(file, CtcModelVariant::ctc110m);
        FAIL() << "loaded without a tokenizer";
    } catch (const CtcTokenizer::Error& error) {
        EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
    }
    // The models came before the file: they are in the cache when the file cannot be read.
    EXPECT_THROW(
        CustomVocabularyContext::loadWithCtcTokens(files / "absent.txt", CtcModelVariant::ctc110m),
        platform::Error);
    EXPECT_TRUE(CtcModels::modelsExist(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m)));
}

// Nothing is published in this test, so the hub has no models to offer.
TEST_F(CustomVocabularyCtcLoadingTest, AHubWithoutTheModelsFailsBeforeTheFileIsRead) {
    // The file does not exist either; the hub's failure comes first.
    EXPECT_THROW(
        CustomVocabularyContext::loadWithCtcTokens(files / "absent.txt", CtcModelVariant::ctc110m),
        sonavex::DownloadError);
    // The failed download must not leave something behind that a later load would take for a
    // complete set of models.
    EXPECT_FALSE(
        CtcModels::modelsExist(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m)));
}
