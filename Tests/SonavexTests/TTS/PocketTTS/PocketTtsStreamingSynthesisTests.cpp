// Streamed synthesis end to end on a store loaded from the loopback pack, with stand-ins whose
// frames show the latent (sequence plus seeded noise) and the Mimi decoder's running step count:
// chunk and frame indices, the noise and decoder state running on across chunks, the
// end-of-speech tail, both frame limits, exhaustion, set-up failures and dropping the stream.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsSynthesisFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/PredictionGate.h"

namespace sonavex::tests {
namespace {

namespace pocket = PocketTtsSynthesizer;
using ::testing::ElementsAre;

constexpr const char* streamingCategory = "PocketTtsSynthesizer";
// A NaN compares false with everything, which the tests use both as an end-of-speech score and as
// a temperature that must be refused.
constexpr float streamingNaN = std::numeric_limits<float>::quiet_NaN();

class PocketTtsStreamingSynthesisTest : public PocketTtsSynthesisFixture {
  protected:
    // The store is bound only while the stream is being set up. The binding ends on return, so the
    // tests pull their frames with no store bound. Passing std::nullopt as the seed asks for
    // unseeded noise.
    pocket::FrameStream streamOf(PocketTtsModelStore& store, const std::string& text,
                                 const PocketTtsVoiceData& voice,
                                 std::optional<std::uint64_t> seed = 7, std::int64_t maxTokens = 50,
                                 float temperature = 0.7F) {
        const pocket::Context::ScopedModelStore binding(store);
        return pocket::synthesizeStreaming(text, voice, temperature, seed, maxTokens,
                                           PocketTtsLanguage::english);
    }

    static std::string setUpFailureOf(const std::function<void()>& action) {
        return testsupport::messageOf<PocketTTSError>(action);
    }
};

// The expected frames are worked out apart from the stream: the chunker gives the cuts,
// normalization gives each tail's length, and expectedLatents replays the noise from the same
// seed.
TEST_F(PocketTtsStreamingSynthesisTest, ChunksFollowEachOtherWhileNoiseAndDecoderStateRunOn) {
    const auto standIns = installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    const auto voice = store->voiceData("alba");
    const std::string text = "A a a a a a. A a a.";
    // The limit of 8 tokens must match the one given to streamOf below, or the cuts predicted here
    // would not be the stream's.
    const auto chunks = chunksOf(*store, text, 8, 2);
    ASSERT_GE(chunks.size(), 2U);
    // End of speech at step 0: each chunk decodes just its tail.
    std::vector<std::int64_t> tails;
    std::vector<std::int64_t> tokens;
    for (const auto& chunk : chunks) {
        // The tail is the step that fires, one more, and framesAfterEos: a short padded chunk with
        // 3 gives 5 frames, a longer or mid-sentence one with 1 gives 3.
        tails.push_back(
            pocket::normalizeText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english)
                .framesAfterEos +
            2);
        tokens.push_back(tokensOf(*store, chunk));
    }

    const auto result = collected(streamOf(*store, text, voice, 7, 8));
    ASSERT_FALSE(result.failure) << result.failure->what();
    const auto latents = expectedLatents(7, 0.7F, tails);
    ASSERT_EQ(result.frames.size(), latents.size());
    // k counts frames over the whole stream and is not reset per chunk, so it matches both the
    // decoder's step count and the position in the run of latents, while step restarts at 0 in
    // each chunk.
    std::size_t k = 0;
    for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        for (std::int64_t step = 0; step < tails[chunk]; ++step, ++k) {
            const auto& frame = result.frames[k];
            EXPECT_EQ(frame.frameIndex, step);
            EXPECT_EQ(frame.chunkIndex, static_cast<std::int64_t>(chunk));
            EXPECT_EQ(frame.chunkCount, static_cast<std::int64_t>(chunks.size()));
            EXPECT_FALSE(frame.utteranceIndex);
            // Fatal on a mismatch, since sample 1919 is read next. The first 32 samples hold the
            // latent and the last one the decoder's count.
            ASSERT_EQ(frame.samples.size(), 1920U);
            EXPECT_EQ(frame.samples[1919], static_cast<float>(k)) << "the Mimi state runs on";
            for (std::size_t i = 0; i < 32; ++i) {
                EXPECT_FLOAT_EQ(frame.samples[i], latents[k][i]) << k << "/" << i;
            }
        }
    }
    // A built-in voice's snapshot needs no conditioning: one batched call per chunk's text.
    EXPECT_EQ(*standIns.conditionerCalls, tokens);
    // The log counts chunks from 1, although chunkIndex starts at 0, and it shows the normalized
    // text rather than the chunk's own.
    EXPECT_TRUE(loggedLine(
        streamingCategory,
        "Stream chunk 1/" + std::to_string(chunks.size()) + ": '" +
            pocket::normalizeText(chunks[0].text, false, PocketTtsLanguage::english).text + "'"));
}

// The script brackets a threshold of -4: -5 is below it, NaN compares false, -4.0 is equal and
// must not fire, and -3.9 at step 3 is the first value above it.
TEST_F(PocketTtsStreamingSynthesisTest, EndOfSpeechFiresStrictlyAboveTheThresholdNeverOnNaN) {
    installStandIns({.eosScript = {-5.0F, streamingNaN, -4.0F, -3.9F, -10.0F}});
    const auto store = loadedStore();
    const auto result = collected(streamOf(*store, "A a a.", store->voiceData("alba")));
    ASSERT_FALSE(result.failure);
    // Steps 0 to 2 give three frames, and the step that fires opens a tail of five (3 frames after
    // end of speech plus 2), so 3 + 5 = 8 and the last index is 7.
    EXPECT_EQ(result.frames.size(), 8U) << "end of speech at step 3, then the short tail";
    EXPECT_EQ(result.frames.back().frameIndex, 7);
    EXPECT_TRUE(loggedLine(streamingCategory, "Stream chunk 1 EOS at step 3"));
}

TEST_F(PocketTtsStreamingSynthesisTest, AChunkWithoutEndOfSpeechStopsAtItsEstimate) {
    const auto standIns = installStandIns();
    const auto store = loadedStore();
    const std::string text = "A a a a a a. A a a.";
    const auto chunks = chunksOf(*store, text, 8, 2);
    ASSERT_GE(chunks.size(), 2U);
    const auto result = collected(streamOf(*store, text, store->voiceData("alba"), 7, 8));
    ASSERT_FALSE(result.failure);
    std::int64_t total = 0;
    for (const auto& chunk : chunks) {
        // The estimate is taken from the chunk's own text, before normalization.
        total += pocket::estimateMaxFrames(chunk.text);
    }
    ASSERT_EQ(static_cast<std::int64_t>(result.frames.size()), total);
    const auto first = pocket::estimateMaxFrames(chunks[0].text);
    // The frame at first - 1 is the last of chunk 0. The one after it belongs to chunk 1 and
    // counts from 0 again.
    EXPECT_EQ(result.frames[first - 1].frameIndex, first - 1);
    EXPECT_EQ(result.frames[first].chunkIndex, 1);
    EXPECT_EQ(result.frames[first].frameIndex, 0);
    // One model step per frame: no extra step is run once the limit is reached.
    EXPECT_EQ(*standIns.steps, total);
}

TEST_F(PocketTtsStreamingSynthesisTest, AChunkBoundByTheCacheMustEndItsSpeechWithRoomForTheTail) {
    // A prompt long enough to leave the text just the room it needs by the chunker's rule,
    // which is less than its estimate.
    const std::string text = "A a.";
    const auto standIns = installStandIns();
    const auto store = loadedStore();
    const std::int64_t tokens = tokensOf(*store, {text, false});
    // "A a." has two words, so it needs 38 cache frames while its estimate is 50. The cache
    // therefore runs out first, which the assertion below confirms.
    const std::int64_t room = pocket::estimateRequiredCacheFrames(text);
    ASSERT_LT(room, pocket::estimateMaxFrames(text));
    ASSERT_GE(room, 5);
    // Conditioning fills the cache up to here: 512 - 38 = 474 positions, leaving exactly 38 steps.
    const std::int64_t position = 512 - room;
    // The prompt takes what is left of those positions after the text's tokens and the one BOS
    // row.
    const std::int64_t promptFrames = position - tokens - 1;
    const auto voice = promptVoice(promptFrames);
    // The voice's cache position counts the BOS row, hence the + 1. Voice, tokens and required
    // frames then add up to exactly 512, which the chunker still accepts as one chunk.
    ASSERT_EQ(chunksOf(*store, text, 50, promptFrames + 1).size(), 1U);
    const std::string exhausted =
        "Processing failed: PocketTTS generation exhausted the KV cache before completing the "
        "text: conditioning ended at position " +
        std::to_string(position) + ", capacity 512";

    // The frames already made are delivered first, and the failure comes only after the last one
    // that fits.
    const auto silent = collected(streamOf(*store, text, voice));
    EXPECT_EQ(static_cast<std::int64_t>(silent.frames.size()), room);
    ASSERT_TRUE(silent.failure);
    EXPECT_EQ(silent.failure->what(), exhausted);
    // The BOS row and the voice's frames go in batches of at most 256 rows, then the text.
    EXPECT_THAT(*standIns.conditionerCalls, ElementsAre(256, promptFrames + 1 - 256, tokens));

    // A short chunk keeps 3 frames after end of speech: 5 from the step that fires.
    *standIns.eosScript = std::vector<float>(static_cast<std::size_t>(room), -10.0F);
    (*standIns.eosScript)[room - 5] = 0.0F;
    const auto timely = collected(streamOf(*store, text, voice));
    EXPECT_FALSE(timely.failure);
    EXPECT_EQ(static_cast<std::int64_t>(timely.frames.size()), room);

    (*standIns.eosScript)[room - 5] = -10.0F;
    (*standIns.eosScript)[room - 4] = 0.0F;
    // Firing one step later, at 34, leaves only 4 of the 5 tail frames. A tail cut short counts as
    // exhaustion, even though speech did end.
    const auto late = collected(streamOf(*store, text, voice));
    EXPECT_EQ(static_cast<std::int64_t>(late.frames.size()), room);
    ASSERT_TRUE(late.failure);
    EXPECT_EQ(late.failure->what(), exhausted);
}

TEST_F(PocketTtsStreamingSynthesisTest, TheUnifiedStepModelStartsEachChunkFromNaN) {
    installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore(PocketTtsModelPlacement::gpu);
    const auto result = collected(streamOf(*store, "A a a.", store->voiceData("alba")));
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(result.frames.size(), 5U);
    EXPECT_TRUE(std::isnan(result.frames[0].samples[0]));
    // The decoder's count does not depend on the latent, so it still reads 4 on the fifth frame.
    EXPECT_EQ(result.frames[4].samples[1919], 4.0F);
}

TEST_F(PocketTtsStreamingSynthesisTest, TheSameSeedRepeatsTheDrawsAndNoSeedDoesNot) {
    installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    const auto voice = store->voiceData("alba");
    // Seed 358's first draw is a rejected value, so its noise takes the draw after it.
    const auto first = collected(streamOf(*store, "A a a.", voice, 358));
    // Each stream starts its own noise from the seed, so earlier streams on the same store leave
    // no trace in this one.
    const auto again = collected(streamOf(*store, "A a a.", voice, 358));
    const auto unseeded = collected(streamOf(*store, "A a a.", voice, std::nullopt));
    const auto unseededAgain = collected(streamOf(*store, "A a a.", voice, std::nullopt));
    ASSERT_EQ(first.frames.size(), 5U);
    for (std::size_t k = 0; k < first.frames.size(); ++k) {
        EXPECT_EQ(first.frames[k].samples, again.frames[k].samples);
    }
    // One chunk of 5 frames: "A a a." is short, and end of speech fires at step 0.
    const auto latents = expectedLatents(358, 0.7F, {5});
    for (std::size_t k = 0; k < first.frames.size(); ++k) {
        for (std::size_t i = 0; i < 32; ++i) {
            EXPECT_FLOAT_EQ(first.frames[k].samples[i], latents[k][i]) << k << "/" << i;
        }
    }
    // The first frame is enough to tell them apart, since noise is already added at step 0.
    EXPECT_NE(unseeded.frames[0].samples, unseededAgain.frames[0].samples);
}

// The errors come from the synthesizeStreaming call itself and not from the stream's first next(),
// so a caller learns of bad arguments before it holds a stream.
TEST_F(PocketTtsStreamingSynthesisTest, SetUpFailsBeforeAnyStreamInItsOrder) {
    installStandIns();
    // Built by hand, so that no loaded store is needed to get a voice.
    const PocketTtsVoiceData voice = promptVoice(2);
    EXPECT_EQ(setUpFailureOf([&] {
                  pocket::synthesizeStreaming("a", voice, 0.7F, 1, 50, PocketTtsLanguage::english);
              }),
              "Processing failed: PocketTtsSynthesizer requires a model store context.");
    EXPECT_EQ(setUpFailureOf([&] {
                  pocket::synthesizeStreaming("a", "alba", 0.7F, 1, 50, PocketTtsLanguage::english);
              }),
              "Processing failed: PocketTtsSynthesizer requires a model store context.");

    // loadIfNeeded is not called on this store. The argument errors below must therefore be raised
    // before the constants are looked up, or the missing constants would hide them.
    PocketTtsModelStore unloaded(PocketTtsLanguage::english, base.path(), PocketTtsPrecision::fp16,
                                 PocketTtsModelPlacement::gpu);
    for (const auto& [temperature, shown] : std::vector<std::pair<float, std::string>>{
             {streamingNaN, "nan"},
             {-0.5F, "-0.5"},
             {std::numeric_limits<float>::infinity(), "inf"}}) {
        EXPECT_EQ(setUpFailureOf([&] { streamOf(unloaded, "a", voice, 1, 50, temperature); }),
                  "Processing failed: PocketTTS temperature must be a finite number of at least 0, "
                  "got " +
                      shown);
    }
    EXPECT_EQ(setUpFailureOf([&] { streamOf(unloaded, "a", voice, 1, 0); }),
              "Processing failed: PocketTTS maxTokensPerChunk must be greater than zero");
    // With every argument valid, the missing constants are the first thing left to fail.
    EXPECT_EQ(setUpFailureOf([&] { streamOf(unloaded, "a", voice); }),
              "Model PocketTTS constants not loaded not found");
}

TEST_F(PocketTtsStreamingSynthesisTest, DroppingTheStreamStopsBeforeTheNextStep) {
    testsupport::PredictionGate gate;
    const auto standIns = installStandIns({.onStep = [&gate](std::int64_t step) {
        if (step == 3) {
            gate.pass();
        }
    }});
    auto store = loadedStore();
    // A weak reference watches the step model's lifetime without prolonging it.
    const std::weak_ptr<platform::ml::MLModel> stepModel = store->flowlmStep();
    std::optional<pocket::FrameStream> stream =
        streamOf(*store, "A a a a a a a a.", store->voiceData("alba"));
    // The stream must go on working without the store, and with the store gone only the generator
    // keeps the step model alive.
    store.reset();

    ASSERT_TRUE(stream->next());
    ASSERT_TRUE(stream->next());
    // Only two frames have been taken, yet the third step is already under way. Waiting for its
    // arrival makes sure that the stream is dropped in the middle of a step and not between two.
    ASSERT_TRUE(gate.waitForArrivals(1));
    stream.reset();

    // The generator holds the last reference to the step model until it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stepModel.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(stepModel.expired());
    EXPECT_EQ(*standIns.steps, 3) << "the step in flight ran to its end, and no other began";
    // The step in flight is also decoded, so both counts stop at 3, although the text would allow
    // many more frames.
    EXPECT_EQ(*standIns.mimiCalls, 3);
}

}  // namespace
}  // namespace sonavex::tests
