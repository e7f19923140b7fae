// The StyleTTS2 constants that are easy to get wrong and the messages of its error.

#include <gtest/gtest.h>

#include <string>

#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

using sonavex::StyleTTS2Error;
namespace styleConstants = sonavex::StyleTTS2Constants;

namespace {

// Pins down constants and error wording, so that an accidental edit shows up as a failing test.
// The first test compares values that sit close to others of their kind, such as 16000 for the mel
// filters against 24000 for the audio. The second test builds a table of errors through their
// factory functions, then walks it and compares the text and the case that each one reports.
TEST(StyleTTS2ConstantsTests, BucketsAndTheValuesThatDifferFromTheirNeighbours) {
    EXPECT_EQ(styleConstants::defaultBertTokens, 57);
    EXPECT_EQ(styleConstants::maxPhonemeChunkChars, 255);
    EXPECT_EQ(styleConstants::melFilterSampleRate, 16000);
    EXPECT_EQ(styleConstants::sampleRate, 24000);
    EXPECT_EQ(styleConstants::styleDim, 2 * styleConstants::refSplit);
}

TEST(StyleTTS2ErrorTests, DescriptionsReadExactly) {
    // A row holds a built error, the case it must report and its full text. noBucketAvailable(300)
    // is given just the token count, so the 256 in its message comes from the error class itself,
    // while textTooLong(300, 256) receives both numbers.
    const struct {
        StyleTTS2Error error;
        StyleTTS2Error::Case errorCase;
        const char* description;
    } cases[] = {
        {StyleTTS2Error::modelFileNotFound("bert.mlmodelc"),
         StyleTTS2Error::Case::modelFileNotFound, "StyleTTS2 model file not found: bert.mlmodelc"},
        {StyleTTS2Error::corruptedModel("f0.mlmodelc", "no weights"),
         StyleTTS2Error::Case::corruptedModel,
         "StyleTTS2 model appears corrupted: f0.mlmodelc (no weights)"},
        {StyleTTS2Error::downloadFailed("offline"), StyleTTS2Error::Case::downloadFailed,
         "StyleTTS2 download failed: offline"},
        {StyleTTS2Error::unsupportedReferenceAudio("empty"),
         StyleTTS2Error::Case::unsupportedReferenceAudio,
         "StyleTTS2 reference audio could not be loaded: empty"},
        {StyleTTS2Error::textTooLong(300, 256), StyleTTS2Error::Case::textTooLong,
         "Text produced 300 tokens; StyleTTS2 max bucket holds 256."},
        {StyleTTS2Error::noBucketAvailable(300), StyleTTS2Error::Case::noBucketAvailable,
         "No StyleTTS2 token-axis bucket fits 300 tokens (max bucket = 256)."},
        {StyleTTS2Error::phonemizationFailed("no lexicon"),
         StyleTTS2Error::Case::phonemizationFailed, "StyleTTS2 phonemization failed: no lexicon"},
        {StyleTTS2Error::inferenceFailed("decoder", "nan"), StyleTTS2Error::Case::inferenceFailed,
         "StyleTTS2 decoder inference failed: nan"},
        {StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", "[1, 40]"),
         StyleTTS2Error::Case::invalidTensorShape,
         "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [1, 40]"},
        {StyleTTS2Error::notInitialized(), StyleTTS2Error::Case::notInitialized,
         "StyleTTS2 manager has not been initialized. Call initialize() first."},
    };
    for (const auto& c : cases) {
        // Wrapping what() in a std::string makes this a comparison of characters; two const char
        // pointers would be compared by address.
        EXPECT_EQ(std::string(c.error.what()), c.description);
        EXPECT_EQ(c.error.errorCase(), c.errorCase) << c.description;
    }
}

}  // namespace
