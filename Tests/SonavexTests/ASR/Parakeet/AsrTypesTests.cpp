/*
 * Pins down the value types of the recognizer: the settings and their limits, the result with its
 * JSON form, and the error messages. Results are encoded through `OrderedValue`, whose key order
 * makes the exact text comparable, and read back through `Value`, so a round trip covers both
 * directions. Optional fields get particular attention, since absent, null and empty have to be
 * told apart. Each test builds its own values, so they share no state and can run in any order.
 */
#include "Sonavex/ASR/Parakeet/AsrTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Coding/JSON.h"
#include "Sonavex/Shared/ASRError.h"

using platform::json::OrderedValue;
using platform::json::Value;
using sonavex::ASRConfig;
using sonavex::ASRError;
using sonavex::ASRResult;
using sonavex::TokenTiming;
using sonavex::WordTiming;

TEST(ASRConfigTest, TheDefaultsAreTheRecognizersSettings) {
    const ASRConfig config;
    EXPECT_EQ(config.sampleRate, 16000);
    EXPECT_EQ(config.tdtConfig, sonavex::TdtConfig{});
    EXPECT_EQ(config.tdtConfig.blankId, 8192);
    EXPECT_EQ(config.tdtConfig.durationBins, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(config.encoderHiddenSize, 1024);
    EXPECT_EQ(config.parallelChunkConcurrency, 4);
    EXPECT_EQ(config.streamingThreshold, 480000);
    // The override is unset by default, and `melChunkContext()` then answers true. Checking both
    // keeps "not set" distinct from "set to true".
    EXPECT_FALSE(config.melChunkContextOverride);
    EXPECT_TRUE(config.melChunkContext());
    EXPECT_FALSE(config.dualDecodeArbitration);
    EXPECT_TRUE(config.seamGapRepair);
    EXPECT_EQ(config.seamGapRepairMinGapSeconds, 1.5);
}

// Out-of-range settings are raised to the nearest allowed value without an error: concurrency to
// at least 1, the gap to at least 0.5 s. Values already in range, including exactly 1 and 0.5,
// pass through unchanged.
TEST(ASRConfigTest, ConcurrencyAndTheShortestSeamGapAreKeptInRange) {
    struct Case {
        int concurrency;
        double gap;
        int storedConcurrency;
        double storedGap;
    };
    // The NaN row depends on how the limit is written. NaN compares false with everything, so
    // `std::max(0.5, gap)` yields 0.5 while `std::max(gap, 0.5)` would keep the NaN.
    const Case cases[] = {{0, 0.2, 1, 0.5},
                          {-3, std::numeric_limits<double>::quiet_NaN(), 1, 0.5},
                          {1, 2.0, 1, 2.0},
                          {8, 0.5, 8, 0.5}};
    for (const Case& c : cases) {
        const ASRConfig config(
            {.parallelChunkConcurrency = c.concurrency, .seamGapRepairMinGapSeconds = c.gap});
        EXPECT_EQ(config.parallelChunkConcurrency, c.storedConcurrency);
        EXPECT_EQ(config.seamGapRepairMinGapSeconds, c.storedGap);
    }
}

TEST(ASRConfigTest, TheMelContextOverrideWins) {
    EXPECT_FALSE(ASRConfig({.melChunkContext = false}).melChunkContext());
    EXPECT_TRUE(ASRConfig({.melChunkContext = true}).melChunkContext());
}

// `withRescoring` returns a changed copy. The token timings still describe the original " helo",
// so after rescoring the text and the timings need not spell the same word.
TEST(ASRResultTest, RescoringReplacesOnlyTheTextAndTheTerms) {
    const ASRResult result{.text = "helo",
                           .confidence = 0.8f,
                           .duration = 2,
                           .processingTime = 0.5,
                           .tokenTimings = std::vector<TokenTiming>{{" helo", 3, 0, 0.4, 0.8f}},
                           .ctcDetectedTerms = std::vector<std::string>{"old"}};
    const auto rescored =
        result.withRescoring("hello", std::vector<std::string>{"hello"}, std::nullopt);
    EXPECT_EQ(rescored.text, "hello");
    EXPECT_EQ(rescored.ctcDetectedTerms, std::vector<std::string>{"hello"});
    // Passing nullopt leaves the applied terms absent; it does not turn them into an empty list.
    EXPECT_EQ(rescored.ctcAppliedTerms, std::nullopt);
    EXPECT_EQ(rescored.tokenTimings, result.tokenTimings);
    EXPECT_EQ(rescored.confidence, 0.8f);
    // The factor is audio duration over processing time, 2 / 0.5 = 4.
    EXPECT_EQ(rescored.rtfx(), 4.0f);
    // With no processing time set, the division gives infinity, so code that prints or encodes
    // this factor must expect a value that is not finite.
    EXPECT_TRUE(std::isinf(ASRResult{.duration = 1}.rtfx()));
}

TEST(ASRResultTest, AResultWithoutOptionalsCodesToTheFourRequiredKeys) {
    const ASRResult result{
        .text = "hi", .confidence = 0.9f, .duration = 1.25, .processingTime = 0.5};
    const OrderedValue json = result;
    // Unset optionals leave out their keys entirely instead of writing null. The confidence must
    // print as 0.9; widening the float to double first would print 0.8999999761581421.
    EXPECT_EQ(json.dump(),
              R"({"text":"hi","confidence":0.9,"duration":1.25,"processingTime":0.5})");
    const auto decoded = Value::parse(json.dump()).get<ASRResult>();
    EXPECT_EQ(decoded, result);
    EXPECT_FALSE(decoded.tokenTimings);
    EXPECT_FALSE(decoded.performanceMetrics);
}

// The applied terms are an empty list on purpose: they must come back as an empty list and not as
// absent. 0.7f has no exact binary form, so the equality check also shows that the printed digits
// are enough to restore the same float.
TEST(ASRResultTest, EveryFieldSurvivesTheRoundTrip) {
    sonavex::ASRPerformanceMetrics metrics;
    metrics.totalProcessingTime = 0.25;
    const ASRResult result{
        .text = "a b",
        .confidence = 0.7f,
        .duration = 3,
        .processingTime = 0.25,
        .tokenTimings =
            std::vector<TokenTiming>{{" a", 5, 0.08, 0.16, 0.5f}, {" b", 6, 0.16, 0.24, 1.0f}},
        .performanceMetrics = metrics,
        .ctcDetectedTerms = std::vector<std::string>{"a"},
        .ctcAppliedTerms = std::vector<std::string>{},
    };
    const OrderedValue json = result;
    EXPECT_EQ(json["tokenTimings"][0].dump(),
              R"({"token":" a","tokenId":5,"startTime":0.08,"endTime":0.16,"confidence":0.5})");
    EXPECT_EQ(Value::parse(json.dump()).get<ASRResult>(), result);
    EXPECT_EQ(OrderedValue(WordTiming{"a", 0.5, 0.75}).dump(),
              R"({"word":"a","startTime":0.5,"endTime":0.75})");
    EXPECT_EQ(Value::parse(R"({"word":"a","startTime":0.5,"endTime":0.75})").get<WordTiming>(),
              (WordTiming{"a", 0.5, 0.75}));
}

TEST(ASRResultTest, MissingOrMistypedRequiredFieldsFailToDecode) {
    // The rows are a missing duration, a number as text, a string as confidence, a token timing
    // lacking its other fields, and a document that is not an object. The fourth shows that an
    // error inside a nested list fails the whole result.
    const char* documents[] = {
        R"({"text":"hi","confidence":0.9,"processingTime":0.5})",
        R"({"text":7,"confidence":0.9,"duration":1,"processingTime":0.5})",
        R"({"text":"hi","confidence":"high","duration":1,"processingTime":0.5})",
        R"({"text":"hi","confidence":0.9,"duration":1,"processingTime":0.5,"tokenTimings":[{"token":"a"}]})",
        R"([1, 2])",
    };
    for (const char* document : documents) {
        EXPECT_THROW(Value::parse(document).get<ASRResult>(), platform::json::Error) << document;
    }
    // A token id of 1.5 is refused instead of being cut to 1.
    EXPECT_THROW(
        Value::parse(R"({"token":"a","tokenId":1.5,"startTime":0,"endTime":1,"confidence":1})")
            .get<TokenTiming>(),
        platform::json::Error);
    // JSON has no way to write NaN, so encoding throws here instead of producing a document that
    // could not be read back. The cast to void only forces the conversion to run.
    const ASRResult notFinite{.text = "x", .confidence = std::numeric_limits<float>::quiet_NaN()};
    EXPECT_THROW(static_cast<void>(OrderedValue(notFinite)), platform::json::Error);
}

// An explicit null is accepted for an optional field and means the same as leaving out the key.
TEST(ASRResultTest, NullOptionalsReadAsAbsent) {
    const auto decoded =
        Value::parse(
            R"({"text":"hi","confidence":0.5,"duration":1,"processingTime":1,"tokenTimings":null})")
            .get<ASRResult>();
    EXPECT_FALSE(decoded.tokenTimings);
}

TEST(ASRErrorTest, EachCaseCarriesItsMessage) {
    // Its description is what the wrapping errors append to their message; the domain and code do
    // not appear there.
    const platform::Error underlying("NSCocoaErrorDomain", 260,
                                     {.localizedDescription = "The file doesn’t exist."});
    struct Case {
        ASRError error;
        const char* message;
    };
    const Case cases[] = {
        {ASRError::processingFailed("Invalid encoder output"),
         "ASR processing failed: Invalid encoder output"},
        {ASRError::unsupportedPlatform("Needs a newer system."), "Needs a newer system."},
        {ASRError::streamingConversionFailed(underlying),
         "Streaming audio conversion failed: The file doesn’t exist."},
        {ASRError::fileAccessFailed("/tmp/a b.wav", underlying),
         "Failed to access audio file at /tmp/a b.wav: The file doesn’t exist."},
        {ASRError::encoderInstantiationFailed("no program"),
         "Encoder ANE program failed to instantiate: no program"},
        {ASRError::notInitialized(), "AsrManager not initialized. Call initialize() first."},
        {ASRError::invalidAudioData(),
         "Invalid audio data provided. Must be at least 300ms of 16kHz audio."},
        {ASRError::modelLoadFailed(), "Failed to load Parakeet CoreML models."},
        {ASRError::modelCompilationFailed(),
         "CoreML model compilation failed after recovery attempts."},
    };
    for (const Case& c : cases) {
        // `what()` returns a C string, so the contents are compared; EXPECT_EQ would compare the
        // two pointers.
        EXPECT_STREQ(c.error.what(), c.message);
    }
    // The wrapped error stays reachable with its code, so callers can decide on the code instead
    // of parsing the message.
    EXPECT_EQ(ASRError::fileAccessFailed("/tmp/x.wav", underlying).underlying().code(), 260);
}
