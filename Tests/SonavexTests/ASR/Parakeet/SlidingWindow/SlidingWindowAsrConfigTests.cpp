/*
 * Checks how the sliding-window settings become sample counts, which settings are refused and with
 * what words, and how the related errors and transcription updates present themselves. The work is
 * done on plain values, with no model and no audio. A configuration is built or adjusted first,
 * and then either its window size is read or validate() is called, which throws when the sizes do
 * not fit. Those refusals are compared as whole messages, so a change of wording or of number
 * formatting shows up here as well as a change of limit.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscriptionUpdate.h"
#include "Sonavex/Shared/AudioConverterError.h"

namespace {

using sonavex::SlidingWindowAsrConfig;
using sonavex::SlidingWindowAsrError;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns the outcome of validate() into text: the message if it was refused, an empty string if it
// passed. An exception of another type is not caught and fails the test that called this.
std::string validationFailure(const SlidingWindowAsrConfig& config) {
    try {
        config.validate();
    } catch (const SlidingWindowAsrError& error) {
        EXPECT_EQ(error.errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
        return error.what();
    }
    return "";
}

TEST(SlidingWindowAsrConfigTest, PresetsAndCustomChunks) {
    struct Case {
        SlidingWindowAsrConfig config;
        double chunk, hypothesis, threshold;
    };
    // For custom chunks the expected hypothesis length is half the chunk but at most one second:
    // 1.5 s gives 0.75 s, while 4 s gives 1 s and not 2 s. The contexts and the minimum for
    // confirmation are the same in all four.
    const Case cases[] = {
        {SlidingWindowAsrConfig{}, 11.0, 2.0, 0.85},
        {SlidingWindowAsrConfig::streaming(), 11.0, 1.0, 0.80},
        {SlidingWindowAsrConfig::custom(1.5, 0.7), 1.5, 0.75, 0.7},
        {SlidingWindowAsrConfig::custom(4, 0.9), 4.0, 1.0, 0.9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.config.chunkSeconds, c.chunk);
        EXPECT_EQ(c.config.hypothesisChunkSeconds, c.hypothesis);
        EXPECT_EQ(c.config.leftContextSeconds, 2.0);
        EXPECT_EQ(c.config.rightContextSeconds, 2.0);
        EXPECT_EQ(c.config.minContextForConfirmation, 10.0);
        EXPECT_EQ(c.config.confirmationThreshold, c.threshold);
        EXPECT_EQ(c.config.tdtConfig, std::nullopt);
        EXPECT_EQ(c.config.language, std::nullopt);
    }
    // Equal addresses show that streaming() returns a reference to one shared object and does not
    // build a new one for each call.
    EXPECT_EQ(&SlidingWindowAsrConfig::streaming(), &SlidingWindowAsrConfig::streaming());
    // 2 + 11 + 2 = 15 s at 16 kHz is 240000 samples, so both presets fill the largest window
    // allowed exactly; a longer chunk or context would make them invalid.
    EXPECT_EQ(SlidingWindowAsrConfig{}.windowSamples(), 240000);
    EXPECT_EQ(SlidingWindowAsrConfig::streaming().windowSamples(), 240000);
    EXPECT_NO_THROW(SlidingWindowAsrConfig{}.validate());
    EXPECT_NO_THROW(SlidingWindowAsrConfig::streaming().validate());
}

// The three durations become whole samples before they are added. Here they are 0, 16000 and 0.
// Adding first would give 16001.44 samples and so 16001, one more than the parts cut separately
// would hold.
TEST(SlidingWindowAsrConfigTest, EachDurationIsTruncatedToSamplesOnItsOwn) {
    SlidingWindowAsrConfig config;
    config.leftContextSeconds = 0.00003;  // 0.48 samples
    config.rightContextSeconds = 0.00003;
    config.chunkSeconds = 1.00003;  // 16000.48 samples
    EXPECT_EQ(config.windowSamples(), 16000);

    // 207999.52 samples become 207999, which shows truncation; rounding to the nearest would give
    // 208000.
    config.chunkSeconds = 13.0 - 0.00003;  // 207999.52 samples
    config.leftContextSeconds = 2.0;
    config.rightContextSeconds = 0.0;
    EXPECT_EQ(config.windowSamples(), 32000 + 207999);
}

TEST(SlidingWindowAsrConfigTest, TheBatchRecognizersConfigurationIsFixedButForTheDecoder) {
    sonavex::TdtConfig decoder;
    decoder.maxSymbolsPerStep = 3;
    // Each applying() returns a changed configuration that can be passed on to the next, so the
    // decoder set first must still be there after the language is set.
    const auto withDecoder =
        SlidingWindowAsrConfig{}.applying(decoder).applying(sonavex::Language::german);
    EXPECT_EQ(withDecoder.tdtConfig, decoder);
    EXPECT_EQ(withDecoder.language, sonavex::Language::german);
    // An empty optional is a value too: it clears the language instead of leaving the earlier one
    // in place.
    EXPECT_EQ(withDecoder.applying(std::optional<sonavex::Language>{}).language, std::nullopt);

    // Both a bare configuration and one with a decoder go through the same checks, so only
    // tdtConfig may differ between them. Without a decoder of its own, the configuration must
    // yield the default one.
    for (const auto& config : {SlidingWindowAsrConfig{}, withDecoder}) {
        const sonavex::ASRConfig asr = config.asrConfig();
        EXPECT_EQ(asr.sampleRate, 16000);
        EXPECT_EQ(asr.tdtConfig, config.tdtConfig.value_or(sonavex::TdtConfig{}));
        EXPECT_EQ(asr.encoderHiddenSize, 1024);
        EXPECT_EQ(asr.parallelChunkConcurrency, 4);
        EXPECT_TRUE(asr.streamingEnabled);
        EXPECT_EQ(asr.streamingThreshold, 480000);
        EXPECT_EQ(asr.melChunkContextOverride, std::nullopt);
        EXPECT_FALSE(asr.dualDecodeArbitration);
        EXPECT_TRUE(asr.seamGapRepair);
        EXPECT_EQ(asr.seamGapRepairMinGapSeconds, 1.5);
    }
    EXPECT_EQ(SlidingWindowAsrConfig{}.asrConfig().tdtConfig.blankId, 8192);
}

TEST(SlidingWindowAsrConfigTest, AWindowBeyondTheModelsInputIsRefusedWithItsSizes) {
    // With the two contexts of 2 s, a chunk of 12 s makes 16 s or 256000 samples, 16000 over the
    // limit.
    EXPECT_EQ(validationFailure(SlidingWindowAsrConfig::custom(12, 0.9)),
              "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = "
              "16.0s (256000 samples) exceeds the model's maximum input of 15.0s (240000 samples "
              "at 16 kHz)");

    // Exactly the model's input passes, one sample more does not.
    SlidingWindowAsrConfig config;
    config.leftContextSeconds = 0;
    config.rightContextSeconds = 0;
    config.chunkSeconds = 15.0;
    EXPECT_EQ(validationFailure(config), "");
    // 15.0001 s is 240001.6 samples, truncated to 240001. The limit is applied to whole samples,
    // so this is the smallest excess that can be refused.
    config.chunkSeconds = 15.0001;
    EXPECT_EQ(validationFailure(config),
              "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = "
              "15.0001s (240001 samples) exceeds the model's maximum input of 15.0s (240000 "
              "samples at 16 kHz)");
}

TEST(SlidingWindowAsrConfigTest, DurationsTheSchedulingCannotWorkWithAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double chunk, left, right;
        std::string message;
    };
    // Each row gives the first complaint expected, which fixes the order of the checks. A chunk of
    // -1 s is called too short rather than negative, and a context of -1e300 s is called
    // uncountable before its sign matters. A context of -0.00001 s truncates to 0 samples and is
    // still refused, so the sign is judged on the seconds.
    const Case cases[] = {
        {0.0, 2.0, 2.0, "chunkSeconds = 0.0s (0 samples) is shorter than one sample at 16 kHz"},
        {0.00003, 2.0, 2.0,
         "chunkSeconds = 3e-05s (0 samples) is shorter than one sample at 16 kHz"},
        {-1.0, 2.0, 2.0,
         "chunkSeconds = -1.0s (-16000 samples) is shorter than one sample at 16 kHz"},
        {nan, 2.0, 2.0, "chunkSeconds = nan is not a finite number of seconds"},
        {11.0, inf, 2.0, "leftContextSeconds = inf is not a finite number of seconds"},
        {11.0, 2.0, -inf, "rightContextSeconds = -inf is not a finite number of seconds"},
        {1e300, 2.0, 2.0, "chunkSeconds = 1e+300s holds more samples than can be counted"},
        {11.0, -1e300, 2.0, "leftContextSeconds = -1e+300s holds more samples than can be counted"},
        {11.0, -0.5, 2.0, "leftContextSeconds = -0.5s is negative"},
        {11.0, 2.0, -0.00001, "rightContextSeconds = -1e-05s is negative"},
    };
    for (const Case& c : cases) {
        // A new default configuration for each case keeps an earlier bad duration from leaking
        // into the next message.
        SlidingWindowAsrConfig config;
        config.chunkSeconds = c.chunk;
        config.leftContextSeconds = c.left;
        config.rightContextSeconds = c.right;
        EXPECT_EQ(validationFailure(config), "Invalid configuration: " + c.message);
        // The derived window stays a defined number whatever the durations.
        (void)config.windowSamples();
    }
}

TEST(SlidingWindowAsrConfigTest, ErrorsDescribeThemselvesAndWhatTheyWrap) {
    // One stored exception serves two of the cases and the identity check at the end, so it must
    // stay the same object throughout.
    const auto wrapped =
        std::make_exception_ptr(sonavex::AudioConverterError::failedToCreateConverter());
    struct Case {
        SlidingWindowAsrError error;
        SlidingWindowAsrError::Case errorCase;
        std::string description;
        std::string caseDescription;
    };
    // Each error has two texts: a sentence for people, and the case's name with its content in
    // brackets, or the bare name when there is none. The wrapped message must come through for the
    // library's own error as well as for a plain std::runtime_error.
    const Case cases[] = {
        {SlidingWindowAsrError::streamAlreadyExists(sonavex::AudioSource::system),
         SlidingWindowAsrError::Case::streamAlreadyExists,
         "A stream already exists for source: system", "streamAlreadyExists(system)"},
        {SlidingWindowAsrError::audioBufferProcessingFailed(wrapped),
         SlidingWindowAsrError::Case::audioBufferProcessingFailed,
         "Audio buffer processing failed: Failed to create audio converter",
         "audioBufferProcessingFailed(Failed to create audio converter)"},
        {SlidingWindowAsrError::audioConversionFailed(wrapped),
         SlidingWindowAsrError::Case::audioConversionFailed,
         "Audio conversion failed: Failed to create audio converter",
         "audioConversionFailed(Failed to create audio converter)"},
        {SlidingWindowAsrError::modelProcessingFailed(
             std::make_exception_ptr(std::runtime_error("joint failed"))),
         SlidingWindowAsrError::Case::modelProcessingFailed,
         "Model processing failed: joint failed", "modelProcessingFailed(joint failed)"},
        {SlidingWindowAsrError::invalidConfiguration("too long"),
         SlidingWindowAsrError::Case::invalidConfiguration, "Invalid configuration: too long",
         "invalidConfiguration(too long)"},
        {SlidingWindowAsrError::modelsNotLoaded(), SlidingWindowAsrError::Case::modelsNotLoaded,
         "ASR models have not been loaded", "modelsNotLoaded"},
        {SlidingWindowAsrError::bufferOverflow(), SlidingWindowAsrError::Case::bufferOverflow,
         "Audio buffer overflow occurred", "bufferOverflow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
        EXPECT_EQ(c.error.what(), c.description);
        EXPECT_EQ(c.error.caseDescription(), c.caseDescription);
    }
    // Two exception pointers are equal only if they refer to the same exception object, so this
    // shows that the original is kept and not rebuilt from its message.
    EXPECT_EQ(SlidingWindowAsrError::audioConversionFailed(wrapped).underlying(), wrapped);
}

TEST(SlidingWindowTranscriptionUpdateTest, TokensAreTheTimingsTexts) {
    sonavex::SlidingWindowTranscriptionUpdate update;
    // The two lists of terms start out absent, which is a different state from present but empty.
    EXPECT_EQ(update.ctcDetectedTerms, std::nullopt);
    EXPECT_EQ(update.ctcAppliedTerms, std::nullopt);
    EXPECT_THAT(update.tokens(), IsEmpty());

    update.tokenTimings = {{.token = " hel", .tokenId = 5}, {.token = "lo", .tokenId = 6}};
    // The leading space of " hel" must survive, since the texts are handed over in order and
    // untrimmed.
    EXPECT_THAT(update.tokens(), ElementsAre(" hel", "lo"));
}

}  // namespace
