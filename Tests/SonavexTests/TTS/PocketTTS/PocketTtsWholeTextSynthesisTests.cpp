// Whole-text synthesis end to end on a store loaded from the loopback pack: the joined frames,
// de-essing, the WAV bytes, the log lines on a test uptime source, failures that discard the
// frames, awkward texts, and a cancelled caller, which gets the cancellation error rather than
// a partial recording.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsWholeTextSynthesis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsSynthesisFixture.h"
#include "TestSupport/PredictionGate.h"

namespace sonavex::tests {
namespace {

namespace pocket = PocketTtsSynthesizer;

constexpr const char* wholeTextCategory = "PocketTtsSynthesizer";

class PocketTtsWholeTextSynthesisTest : public PocketTtsSynthesisFixture {
  protected:
    // Clears the uptime source even when a failed ASSERT leaves the test early; otherwise a
    // scripted clock would carry over into the next test in the process.
    ~PocketTtsWholeTextSynthesisTest() override { platform::time::setUptimeSource({}); }

    // The binding has to live across the call, because a voice given by name is looked up in the
    // bound store.
    pocket::SynthesisResult wholeText(PocketTtsModelStore& store, const std::string& text,
                                      bool deEss = false, std::int64_t maxTokens = 50) {
        const pocket::Context::ScopedModelStore binding(store);
        return pocket::synthesize(text, "alba", 0.7F, 11, deEss, maxTokens,
                                  PocketTtsLanguage::english);
    }

    // Uses the voice, 0.7, 11 and 50 of wholeText, so both forms should give identical samples.
    // The stream is drained while the store is still bound.
    std::vector<float> streamedSamples(PocketTtsModelStore& store, const std::string& text) {
        const pocket::Context::ScopedModelStore binding(store);
        auto result = collected(pocket::synthesizeStreaming(text, store.voiceData("alba"), 0.7F, 11,
                                                            50, PocketTtsLanguage::english));
        std::vector<float> samples;
        for (const auto& frame : result.frames) {
            samples.insert(samples.end(), frame.samples.begin(), frame.samples.end());
        }
        return samples;
    }
};

TEST_F(PocketTtsWholeTextSynthesisTest, JoinsTheFramesAndEncodesThemAsWav) {
    installStandIns({.eosScript = {-10.0F, 0.0F}});
    const auto store = loadedStore();
    const std::string text = "A a a a a a a. A a a.";
    // Streamed before the scripted clock goes in, so that this run cannot use up the single
    // reading of 0.
    const auto streamed = streamedSamples(*store, text);
    // The clock reads 0 when synthesis starts and 2.5 s at every later reading.
    auto readings = std::make_shared<std::atomic<int>>(0);
    // The counter is shared with the lambda because the source stays installed until the fixture
    // is destroyed, after this test's locals are gone. With 0 first and 2,500,000,000 ns
    // afterwards, the elapsed time is 2.50 s however often the clock is read later.
    platform::time::setUptimeSource([readings] {
        return (*readings)++ == 0 ? std::uint64_t{0} : std::uint64_t{2'500'000'000};
    });

    const auto result = wholeText(*store, text);
    EXPECT_EQ(result.samples, streamed) << "frames end to end, not normalized";
    // A frame is 1920 samples, which is 80 ms at 24000 Hz.
    EXPECT_EQ(result.frameCount * 1920, static_cast<std::int64_t>(result.samples.size()));
    EXPECT_FALSE(result.eosStep);
    // 44 bytes of WAV header, then two bytes per sample. This is an ASSERT because the checks
    // below index into the bytes.
    ASSERT_EQ(result.audio.size(), 44 + 2 * result.samples.size());
    EXPECT_EQ(std::memcmp(result.audio.data(), "RIFF", 4), 0);
    // The sample rate starts at byte 24, low byte first: 24000 is 0x5DC0, so the bytes are 0xC0
    // and 0x5D.
    EXPECT_EQ(result.audio[24] | (result.audio[25] << 8), 24000 & 0xFFFF);
    // Peak-normalized: the loudest sample is full scale in the WAV.
    std::int16_t loudest = 0;
    for (std::size_t i = 44; i < result.audio.size(); i += 2) {
        // Joins low and high byte and lets the cast restore the sign: 0xFF, 0x7F gives 32767, and
        // 0x01, 0x80 gives 0x8001, which is -32767.
        const auto value = static_cast<std::int16_t>(result.audio[i] | (result.audio[i + 1] << 8));
        loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(value)));
    }
    EXPECT_EQ(loudest, 32767);

    char duration[64];
    std::snprintf(duration, sizeof duration, "Audio duration: %.2fs",
                  static_cast<double>(result.samples.size()) / 24000.0);
    EXPECT_TRUE(
        loggedLine(wholeTextCategory, "PocketTTS synthesizing with custom voice: '" + text + "'"));
    EXPECT_TRUE(loggedLine(wholeTextCategory,
                           "Generated " + std::to_string(result.frameCount) + " frames in 2.50s"));
    EXPECT_TRUE(loggedLine(wholeTextCategory, duration));
}

// The expectation is filtered once over all joined samples, so a synthesizer that filtered frame
// by frame would have to match that result exactly.
TEST_F(PocketTtsWholeTextSynthesisTest, DeEssingFiltersTheJoinedSignal) {
    installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    auto expected = streamedSamples(*store, "A a a a a a a. A a a.");
    pocket::deEss(expected);
    EXPECT_EQ(wholeText(*store, "A a a a a a a. A a a.", true).samples, expected);
}

// The voice is passed as data here: 460 rows of 1024 floats, a prompt long enough that even this
// short text runs out of cache. Another exception type would escape the catch and fail the test
// too.
TEST_F(PocketTtsWholeTextSynthesisTest, AnErrorEndingTheStreamDiscardsTheFrames) {
    installStandIns();
    const auto store = loadedStore();
    const pocket::Context::ScopedModelStore binding(*store);
    try {
        pocket::synthesize("A a a.",
                           PocketTtsVoiceData{std::vector<float>(460 * 1024, 0.25F), 460, {}}, 0.7F,
                           1, false, 50, PocketTtsLanguage::english);
        ADD_FAILURE() << "a synthesis that exhausted the cache returned audio";
    } catch (const PocketTTSError& error) {
        EXPECT_NE(std::string(error.what()).find("exhausted the KV cache"), std::string::npos);
    }
}

// No store is loaded or bound, so the error must come before any model is needed.
TEST_F(PocketTtsWholeTextSynthesisTest, TheNamedVoiceFormNeedsABoundStore) {
    try {
        pocket::synthesize("a", "alba", 0.7F, 1, false, 50, PocketTtsLanguage::english);
        ADD_FAILURE() << "no error";
    } catch (const PocketTTSError& error) {
        EXPECT_EQ(error.message(), "PocketTtsSynthesizer requires a model store context.");
    }
}

TEST_F(PocketTtsWholeTextSynthesisTest, AwkwardTextsGiveRecordingsOrClearErrors) {
    installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    // Empty and blank texts are one chunk of padding only; a megabyte of whitespace between two
    // words is one short sentence.
    const std::string megabyte = "a" + std::string(1 << 20, ' ') + "a";
    // The cases are empty text, blank text, four-byte UTF-8 characters, control characters, and
    // 1,048,578 characters that are nearly all spaces.
    for (const std::string& text :
         {std::string(), std::string(" \t\n "), std::string("\xF0\x9F\x98\x80 \xF0\x9F\x8E\x89"),
          std::string("a\x01\x07 b\x1B"), megabyte}) {
        const auto result = wholeText(*store, text);
        // Prints the length rather than the text, which could be a megabyte long.
        EXPECT_GT(result.frameCount, 0) << text.size();
        EXPECT_EQ(result.audio.size(), 44 + 2 * result.samples.size());
    }
}

TEST_F(PocketTtsWholeTextSynthesisTest, NaNSamplesReachTheWavEncoderAsDefinedValues) {
    installStandIns({.eosScript = {0.0F}});
    // The unified step model starts from NaN, which the stand-ins carry into the audio.
    const auto store = loadedStore(PocketTtsModelPlacement::gpu);
    const auto result = wholeText(*store, "A a a.");
    // Guards the premise: without a NaN in the samples, the size check below would prove nothing
    // about how the encoder copes with one. NaN compares unequal to itself, hence isnan.
    ASSERT_TRUE(std::isnan(result.samples[0]));
    EXPECT_EQ(result.audio.size(), 44 + 2 * result.samples.size());
}

TEST_F(PocketTtsWholeTextSynthesisTest, ACancelledCallerGetsTheCancellationErrorNotPartialAudio) {
    // Declared before the store and the task, since the step callback refers to it and the task is
    // destroyed first.
    testsupport::PredictionGate gate;
    installStandIns({.onStep = [&gate](std::int64_t step) {
        if (step == 3) {
            gate.pass();
        }
    }});
    const auto store = loadedStore();
    platform::concurrency::Task<pocket::SynthesisResult> caller([&] {
        // Bound inside the task body, so the binding covers the call where it runs.
        const pocket::Context::ScopedModelStore binding(*store);
        return pocket::synthesize("A a a a a a a.", "alba", 0.7F, 1, false, 50,
                                  PocketTtsLanguage::english);
    });
    // Waiting for step 3 puts the cancellation in the middle of generation; a cancel before the
    // start would not show that finished steps are dropped.
    ASSERT_TRUE(gate.waitForArrivals(1));
    caller.cancel();
    EXPECT_THROW(caller.value(), platform::concurrency::CancellationError);
}

}  // namespace
}  // namespace sonavex::tests
