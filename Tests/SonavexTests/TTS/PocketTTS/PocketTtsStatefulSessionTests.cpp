// Sessions on the stateful placement, over a store whose "pocket_state" functions are the state
// stand-in (frames show the noise each step was given plus the checksum of the cache it started
// from) and whose Mimi decoder counts its steps: the voice conditioned once and written back
// before every chunk, the noise drawn as the key-value path draws it and also for the step that
// ends a chunk, the chunk's failures, set-up and the streamed synthesis that speaks through a
// stateful session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLRuntimeSupport.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStatefulChunk.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "SonavexTestSupport/PocketTtsStateStandIns.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsSynthesisFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/PredictionGate.h"

namespace sonavex::tests {
namespace {

namespace pocket = PocketTtsSynthesizer;
using testsupport::pocket::StateGenerateCall;
using testsupport::pocket::StateStandInOptions;

constexpr const char* statefulSessionCategory = "PocketTtsSession";

// Restores the runtime's answer about stateful models when the test ends.
struct StatefulRuntimeSwitch {
    explicit StatefulRuntimeSwitch(bool runs) {
        platform::ml::setRunsStatefulAndMultiFunctionModels(runs);
    }
    ~StatefulRuntimeSwitch() { platform::ml::setRunsStatefulAndMultiFunctionModels(true); }
};

class PocketTtsStatefulSessionTest : public PocketTtsSynthesisFixture {
  protected:
    // The stand-ins, then the stateful placement's store.
    std::unique_ptr<PocketTtsModelStore> stateStore(StateStandInOptions options = {}) {
        installStandIns();
        model = testsupport::pocket::installStateStandIn(
            servedRepository() / repoSubdirectory(PocketTtsLanguage::english), std::move(options));
        return loadedStore(PocketTtsModelPlacement::aneState);
    }

    static std::shared_ptr<PocketTtsSession> sessionOf(PocketTtsModelStore& store,
                                                       const PocketTtsVoiceData& voice,
                                                       std::optional<std::uint64_t> seed = 7) {
        // The store is bound only while the session is made. Speaking happens after the binding
        // has gone, so a session has to take what it needs from the store at set-up.
        const pocket::Context::ScopedModelStore binding(store);
        return pocket::makeSession(voice, 0.7F, seed, PocketTtsLanguage::english);
    }

    static Collected spoken(PocketTtsSession& session, const std::vector<std::string>& pieces) {
        for (const auto& piece : pieces) {
            session.enqueue(piece);
        }
        // Closing the input before the frames are read lets the stream end after the last piece.
        session.finish();
        return collected(session.frames());
    }

    struct Failure {
        std::string message;
        std::size_t frames = 0;
    };
    // Two pieces, then the frames read up to the failure that ends them.
    static Failure spokenUntilFailure(PocketTtsSession& session) {
        session.enqueue("A a.");
        session.enqueue("A a a.");
        session.finish();
        auto frames = session.frames();
        Failure failure;
        failure.message = testsupport::messageOf<std::exception>([&] {
            while (frames.next()) {
                ++failure.frames;
            }
        });
        return failure;
    }

    // The first 32 samples of every frame against the noise and checksum of the step it came
    // from, the steps the chunk dropped skipped.
    static void expectFramesShowTheirSteps(const Collected& result,
                                           const std::vector<StateGenerateCall>& calls,
                                           const std::vector<std::size_t>& dropped) {
        std::size_t call = 0;
        for (const auto& frame : result.frames) {
            while (std::find(dropped.begin(), dropped.end(), call) != dropped.end()) {
                ++call;
            }
            // Ends only this helper, not the test that called it.
            ASSERT_LT(call, calls.size());
            for (std::size_t i = 0; i < 32; ++i) {
                EXPECT_FLOAT_EQ(frame.samples[i], calls[call].noise[i] + calls[call].checksum)
                    << "frame of call " << call << ", value " << i;
            }
            ++call;
        }
    }

    testsupport::pocket::StateStandIn model;
};

// A logit of 0 already counts as end of speech, so each chunk ends as early as it can: 6 steps and
// 5 frames, which makes 12 calls and 10 frames for the two spoken pieces.
TEST_F(PocketTtsStatefulSessionTest, AStoredVoiceNeedsNoPrefillAndEveryChunkStartsFromIt) {
    const auto store = stateStore({.eosScript = {0.0F}});
    const auto voice = store->voiceData("alba");
    const auto session = sessionOf(*store, voice);
    // 512 - 2 leaves 510 positions, and the limit is one less than that.
    EXPECT_EQ(session->maxTokensPerChunk(), 509) << "512 less the stored voice's 2 positions";
    const auto result = spoken(*session, {"A a a.", "  \n ", "A a."});
    ASSERT_FALSE(result.failure) << result.failure->what();

    const auto prefills = model.prefillCalls->calls();
    ASSERT_EQ(prefills.size(), 2U) << "one text prefill per chunk and none for the voice";
    for (const auto& call : prefills) {
        EXPECT_EQ(call.position, 2.0F) << "every chunk starts after the voice, not the last chunk";
    }
    EXPECT_TRUE(
        loggedLine(statefulSessionCategory, "Session state voice snapshot ready at position 2"));
    const auto lines = logged(statefulSessionCategory);
    // Counted by prefix, so a second snapshot would be noticed even if it reported another
    // position.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("Session state voice snapshot");
                            }),
              1)
        << "the voice snapshot is made once";
    EXPECT_TRUE(loggedLine(statefulSessionCategory,
                           "State KV prefilled to position " +
                               std::to_string(2 + static_cast<int>(prefills[0].validLength))));
    EXPECT_TRUE(loggedLine(statefulSessionCategory, "Session chunk 0 (state) EOS at step 0"));

    // End of speech at step 0 with the short chunks' tail of 5: five frames, a sixth step dropped.
    ASSERT_EQ(result.frames.size(), 10U);
    for (std::size_t k = 0; k < result.frames.size(); ++k) {
        EXPECT_EQ(result.frames[k].frameIndex, static_cast<std::int64_t>(k % 5));
        EXPECT_EQ(result.frames[k].utteranceIndex, static_cast<std::int64_t>(k / 5))
            << "the blank piece takes no index";
        // The last of a frame's 1,920 samples carries the decoder's step count. It reaches 9 over
        // both chunks, so the decoder's state is neither reset between them nor fed the dropped
        // steps.
        EXPECT_EQ(result.frames[k].samples[1919], static_cast<float>(k))
            << "the Mimi state runs on";
    }
    const auto calls = model.generateCalls->calls();
    ASSERT_EQ(calls.size(), 12U);
    expectFramesShowTheirSteps(result, calls, {5, 11});
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(calls[0].sequence[i], static_cast<float>(i)) << "step 0 takes the BOS values";
        EXPECT_EQ(calls[6].sequence[i], static_cast<float>(i));
        EXPECT_EQ(calls[1].sequence[i], result.frames[0].samples[i]) << "then the last latent";
    }
    // Taking a chunk's text length off its first step's position gives the voice's end, 2, for
    // both chunks. If the second chunk carried on from the first, its position would be higher.
    EXPECT_EQ(calls[6].position,
              calls[0].position - prefills[0].validLength + prefills[1].validLength);
}

// One generator serves the whole session, so the number of draws in one chunk decides the noise of
// the next. The logits -9 and 0 put end of speech at step 1 of each chunk: 7 steps and 7 draws, 14
// in all for 12 frames.
TEST_F(PocketTtsStatefulSessionTest, TheNoiseIsTheKeyValuePathsDrawsWithTheDroppedStepsDrawToo) {
    const auto store = stateStore({.eosScript = {-9.0F, 0.0F}});
    const auto session = sessionOf(*store, store->voiceData("alba"), 41);
    const auto result = spoken(*session, {"A a.", "A a a."});
    ASSERT_FALSE(result.failure) << result.failure->what();
    const auto calls = model.generateCalls->calls();
    // End of speech at step 1, tail 5: steps 0 … 5 decoded, step 6 run and dropped, per chunk.
    ASSERT_EQ(calls.size(), 14U);
    ASSERT_EQ(result.frames.size(), 12U);
    SeededRNG rng(41);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const auto noise = pocket::flowNoise(rng, 0.7F);
        for (std::size_t i = 0; i < 32; ++i) {
            // Compared exactly, not within a tolerance, because both sides come from the same seed
            // and the same draws in the same order.
            ASSERT_EQ(calls[k].noise[i], noise[i]) << "step " << k << ", value " << i;
        }
    }
    expectFramesShowTheirSteps(result, calls, {6, 13});

    // The key-value path draws nothing for the dropped step: its second chunk would start one
    // draw earlier.
    SeededRNG keyValue(41);
    // Six draws for six decoded steps. The seventh would then open the second chunk, whereas here
    // it went to the dropped step 6 and call 7 holds the eighth.
    for (int step = 0; step < 6; ++step) {
        pocket::flowNoise(keyValue, 0.7F);
    }
    EXPECT_NE(pocket::flowNoise(keyValue, 0.7F)[0], calls[7].noise[0]);
}

// The voice's rows are 1 + 3 = 4, so the cache ends at position 4 after conditioning. That state
// is captured once and written back before each chunk, which is why both text prefills start at 4
// and the voice's rows are sent a single time.
TEST_F(PocketTtsStatefulSessionTest, AClonedVoiceIsConditionedOnceAfterItsBosRow) {
    const auto store = stateStore({.eosScript = {0.0F}});
    const auto session = sessionOf(*store, promptVoice(3));
    // Known from the voice alone, before anything has been spoken.
    EXPECT_EQ(session->voiceCachePosition(), 4);
    const auto result = spoken(*session, {"A a.", "A a a."});
    ASSERT_FALSE(result.failure) << result.failure->what();

    const auto prefills = model.prefillCalls->calls();
    ASSERT_EQ(prefills.size(), 3U) << "the voice once, then each chunk's text";
    EXPECT_EQ(prefills[0].position, 0.0F);
    EXPECT_EQ(prefills[0].rowStarts, (std::vector<float>{2.0F, 0.25F, 0.25F, 0.25F}))
        << "bos_before_voice, then the prompt frames";
    EXPECT_EQ(prefills[1].position, 4.0F);
    EXPECT_EQ(prefills[2].position, 4.0F);
    EXPECT_TRUE(
        loggedLine(statefulSessionCategory, "Session state voice snapshot ready at position 4"));
    const auto calls = model.generateCalls->calls();
    ASSERT_FALSE(calls.empty());
    // The voice's rows start with 2 + 3 × 0.25 = 2.75 in sum, and each text row starts with 0.5.
    // More than this would mean that rows of an earlier chunk were still visible.
    EXPECT_FLOAT_EQ(calls[0].checksum, 2.75F + 0.5F * prefills[1].validLength)
        << "the voice's rows and the text's";
}

// With no prompt frames the `bos_before_voice` row is left out too: the position stays 0 and the
// checksum holds only the text's 0.5 per row.
TEST_F(PocketTtsStatefulSessionTest, AVoiceWithoutPromptStartsFromTheZeroedState) {
    const auto store = stateStore({.eosScript = {0.0F}});
    const auto session = sessionOf(*store, promptVoice(0));
    const auto result = spoken(*session, {"A a."});
    ASSERT_FALSE(result.failure) << result.failure->what();
    const auto prefills = model.prefillCalls->calls();
    ASSERT_EQ(prefills.size(), 1U) << "only the text";
    EXPECT_EQ(prefills[0].position, 0.0F);
    EXPECT_TRUE(
        loggedLine(statefulSessionCategory, "Session state voice snapshot ready at position 0"));
    EXPECT_FLOAT_EQ(model.generateCalls->calls()[0].checksum, 0.5F * prefills[0].validLength);
}

// Drives the chunk function directly, because the constants have to change between attempts on the
// same session parts. The engine survives a failed attempt, but the voice snapshot is set only
// after conditioning has succeeded, so the next chunk starts it afresh and does not speak from a
// half-made voice.
TEST_F(PocketTtsStatefulSessionTest, AFailedVoiceSnapshotKeepsNothingAndTheNextChunkTriesAgain) {
    const auto store = stateStore({.eosScript = {0.0F}});
    // A copy of the store's constants that `fixed` shares. Edits made here between the calls reach
    // the chunk function without rebuilding the session.
    auto constants = std::make_shared<PocketTtsConstantsBundle>(*store->constants());
    const auto bosBeforeVoice = constants->bosBeforeVoice;
    constants->bosBeforeVoice.reset();
    PocketTtsSessionFixed fixed{constants, store->mimiDecoder(), store->mimiDecoderKeys(), 0.7F,
                                PocketTtsLanguage::english};
    // Built after `fixed`, as the Mimi state is loaded with its keys.
    PocketTtsSessionRunning running{pocket::loadMimiInitialState(store->repoDir(), fixed.mimiKeys),
                                    SeededRNG(3)};
    PocketTtsStatefulSessionParts parts{store->stateModels(), promptVoice(2), nullptr, {}};
    auto [frames, continuation] = pocket::FrameStream::makeStream();
    const PocketTtsSessionChunkPlace place{"A a.", false, 0, 1, 0};

    EXPECT_EQ(testsupport::messageOf<PocketTTSError>(
                  [&] { generateStatefulChunk(parts, place, fixed, running, continuation); }),
              "Processing failed: PocketTTS cloned-voice prefill requires bos_before_voice "
              "constant. Re-download the language pack (Sonavex #592 fix).");
    EXPECT_TRUE(parts.engine) << "the engine is the session's from its first chunk";
    EXPECT_FALSE(parts.voiceSnapshot);
    const auto engine = parts.engine;

    // Present but 24 floats short of a 1,024-value row. The size is checked apart from the missing
    // constant and gives its own message.
    constants->bosBeforeVoice = std::vector<float>(1000, 2.0F);
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>(
                  [&] { generateStatefulChunk(parts, place, fixed, running, continuation); }),
              "Processing failed: bos_before_voice has 1000 floats, expected 1024");
    EXPECT_FALSE(parts.voiceSnapshot);
    EXPECT_TRUE(model.prefillCalls->calls().empty()) << "refused before any model call";

    constants->bosBeforeVoice = bosBeforeVoice;
    generateStatefulChunk(parts, place, fixed, running, continuation);
    ASSERT_TRUE(parts.voiceSnapshot);
    // One row of `bos_before_voice` and two prompt frames.
    EXPECT_EQ(parts.voiceSnapshot->position, 3.0F);
    EXPECT_EQ(parts.engine, engine);
}

// Each call lacks one requirement and has the others, so each message can be tied to its cause.
// The empty call lists at the end show that the refusals come before the model is reached.
TEST_F(PocketTtsStatefulSessionTest, ChunksRefuseMissingPartsAndARuntimeWithoutStates) {
    const auto store = stateStore();
    PocketTtsSessionFixed fixed{store->constants(), store->mimiDecoder(), store->mimiDecoderKeys(),
                                0.7F, PocketTtsLanguage::english};
    PocketTtsSessionRunning running{pocket::loadMimiInitialState(store->repoDir(), fixed.mimiKeys),
                                    SeededRNG(3)};
    auto [frames, continuation] = pocket::FrameStream::makeStream();
    const PocketTtsSessionChunkPlace place{"A a.", false, 0, 1, 0};
    // The parts are taken by value, so an engine or snapshot made in one case cannot carry over
    // into the next.
    const auto failureWith = [&](PocketTtsStatefulSessionParts parts) {
        return testsupport::messageOf<PocketTTSError>(
            [&] { generateStatefulChunk(parts, place, fixed, running, continuation); });
    };
    EXPECT_EQ(failureWith({std::nullopt, promptVoice(0), nullptr, {}}),
              "Processing failed: PocketTTS state session missing multifunction models");
    EXPECT_EQ(failureWith({store->stateModels(), std::nullopt, nullptr, {}}),
              "Processing failed: PocketTTS state session missing voice data");
    {
        const StatefulRuntimeSwitch withoutStates(false);
        EXPECT_EQ(failureWith({store->stateModels(), promptVoice(0), nullptr, {}}),
                  "Processing failed: PocketTTS `.aneState` placement requires macOS 15+/iOS 18+");
    }
    EXPECT_TRUE(model.prefillCalls->calls().empty());
    EXPECT_TRUE(model.generateCalls->calls().empty());
}

// The second step is held at the gate until the session is cancelled. It then finishes and its
// frame is delivered, which gives two calls and two frames. No third step runs and the queued
// second piece is not started.
TEST_F(PocketTtsStatefulSessionTest, CancellingMidChunkFinishesTheStepInFlightAndNothingAfter) {
    // Declared before the store and the session, so it is destroyed after them; the callback keeps
    // a reference to it.
    testsupport::PredictionGate gate;
    const auto store = stateStore({.onGenerate = [&gate](std::int64_t call) {
        // Calls are counted from 1, so the first step passes freely and has its frame out of the
        // way before the held one.
        if (call == 2) {
            gate.pass();
        }
    }});
    const auto session = sessionOf(*store, store->voiceData("alba"));
    session->enqueue("A a a a a a a a.");
    session->enqueue("A a.");
    // Cancelling before the step has arrived could stop the chunk earlier, and the frame count
    // would then depend on timing.
    ASSERT_TRUE(gate.waitForArrivals(1));
    // The held step belongs to a task that is now cancelled, which lets it through.
    session->cancel();
    const auto result = collected(session->frames());
    EXPECT_FALSE(result.failure) << "a cancelled chunk is no failure, cut short or not";
    ASSERT_EQ(result.frames.size(), 2U) << "the step in flight still yields its frame";
    EXPECT_EQ(result.frames[1].frameIndex, 1);
    EXPECT_EQ(model.generateCalls->calls().size(), 2U);
}

// The first step answers a latent but no logit. The step fails as a whole, so the latent is not
// turned into a frame, and the error ends the stream for the queued piece as well.
TEST_F(PocketTtsStatefulSessionTest, AFailingStepEndsTheFramesWithItsError) {
    const auto store = stateStore({.eosOutput = false});
    const auto session = sessionOf(*store, store->voiceData("alba"));
    const auto result = spokenUntilFailure(*session);
    EXPECT_EQ(result.message, PocketTtsStateEngine::StateError::missingOutput("is_eos").what());
    EXPECT_EQ(result.frames, 0U);
    EXPECT_EQ(model.generateCalls->calls().size(), 1U) << "the second piece is never spoken";
}

// The voice snapshot is made for 512 positions, while these caches hold 256. The mismatch shows up
// when the state is written, ahead of the first step.
TEST_F(PocketTtsStatefulSessionTest, CachesOfAnotherSizeEndTheFramesBeforeAnyStep) {
    const auto store = stateStore({.stateShape = {1, 256, 16, 64}});
    const auto session = sessionOf(*store, store->voiceData("alba"));
    EXPECT_EQ(
        spokenUntilFailure(*session).message,
        PocketTtsStateEngine::StateError::stateBufferMismatch("k_cache0", 524288, 262144).what());
    EXPECT_TRUE(model.generateCalls->calls().empty());
}

// The voice takes 1 + 500 = 501 positions, sent as 256 and 245 rows, and the text follows.
// Generation then uses up what is left: if the text took 8 rows, conditioning would end at 509 and
// 3 frames would come out before the failure.
TEST_F(PocketTtsStatefulSessionTest, ACacheFilledBeforeTheSpeechEndsFailsWithTheCapacityMessage) {
    const auto store = stateStore();
    const auto session = sessionOf(*store, promptVoice(500));
    const auto result = spoken(*session, {"A a a a a a a a a a a a a."});
    ASSERT_TRUE(result.failure);
    const auto prefills = model.prefillCalls->calls();
    ASSERT_EQ(prefills.size(), 3U) << "the voice's 501 rows in two calls, then the text";
    const auto position = 501 + static_cast<std::int64_t>(prefills[2].validLength);
    EXPECT_EQ(result.failure->message(),
              "PocketTTS generation exhausted the KV cache before completing the text: "
              "conditioning ended at position " +
                  std::to_string(position) + ", capacity 512");
    // Frames made before the cache ran out are still delivered; the error comes after them.
    EXPECT_EQ(static_cast<std::int64_t>(result.frames.size()), 512 - position);
}

// The cases run from the outermost requirement inwards: a bound store, a runtime with states, then
// room in the cache. Later ones need the earlier ones met, so the first call has to stand above
// the binding.
TEST_F(PocketTtsStatefulSessionTest, SetUpOnTheStatefulPlacementFailsBeforeAnySession) {
    const auto store = stateStore();
    const auto voice = store->voiceData("alba");
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>([&] {
                  pocket::makeStateSession(voice, 0.7F, 1, PocketTtsLanguage::english, 512);
              }),
              "Processing failed: PocketTtsSynthesizer requires a model store context.");
    const pocket::Context::ScopedModelStore binding(*store);
    {
        // Lives in its own block so that states are back on for the calls below, which would
        // otherwise stop at this same check.
        const StatefulRuntimeSwitch withoutStates(false);
        EXPECT_EQ(testsupport::messageOf<PocketTTSError>(
                      [&] { pocket::makeSession(voice, 0.7F, 1, PocketTtsLanguage::english); }),
                  "Processing failed: PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ "
                  "(MLState and multifunction CoreML models).");
    }
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>([&] {
                  // 511 prompt frames and the row before them make 512, which leaves no position
                  // for text or frames.
                  pocket::makeStateSession(promptVoice(511), 0.7F, 1, PocketTtsLanguage::english,
                                           512);
              }),
              "Processing failed: PocketTTS voice conditioning uses 512 of 512 cache positions, "
              "leaving too little room for generation");
    // A limit smaller than the room left is kept as given: the voice alone would allow 509, so 20
    // stands.
    EXPECT_EQ(pocket::makeStateSession(voice, 0.7F, 1, PocketTtsLanguage::english, 20)
                  ->maxTokensPerChunk(),
              20);
}

TEST_F(PocketTtsStatefulSessionTest, TheSeedFixesTheNoiseAndItsAbsenceDrawsAFreshOne) {
    const auto store = stateStore({.eosScript = {0.0F}});
    const auto voice = store->voiceData("alba");
    const auto firstNoise = [&](std::optional<std::uint64_t> seed) {
        const auto before = model.generateCalls->calls().size();
        const auto result = spoken(*sessionOf(*store, voice, seed), {"A a."});
        EXPECT_FALSE(result.failure);
        return model.generateCalls->calls()[before].noise;
    };
    EXPECT_EQ(firstNoise(5), firstNoise(5));
    // Two sessions without a seed must not fall back to one fixed default, or their first noise
    // would be equal.
    EXPECT_NE(firstNoise(std::nullopt), firstNoise(std::nullopt));
}

// The text is enqueued whole and split inside the session. All frames therefore share utterance 0
// while the chunk index rises to the last chunk. The stored voice needs no prefill of its own, so
// the prefill calls equal the chunks.
TEST_F(PocketTtsStatefulSessionTest, StreamedSynthesisSpeaksTheWholeTextAsOnePiece) {
    const auto store = stateStore({.eosScript = {0.0F}});
    const std::string text = "  A a a a a a. A a a.  ";
    // Uses the same limit of 8 as the streamed call below; with another one the two splits could
    // differ and the counts would not match.
    const auto chunks = chunksOf(*store, text, 8, 2);
    // With a single chunk, the test could not tell one piece of several chunks from several
    // pieces.
    ASSERT_GE(chunks.size(), 2U);
    const pocket::Context::ScopedModelStore binding(*store);
    const auto result = collected(
        pocket::synthesizeStreaming(text, "alba", 0.7F, 7, 8, PocketTtsLanguage::english));
    ASSERT_FALSE(result.failure) << result.failure->what();
    EXPECT_EQ(model.prefillCalls->calls().size(), chunks.size());
    ASSERT_FALSE(result.frames.empty());
    for (const auto& frame : result.frames) {
        EXPECT_EQ(frame.utteranceIndex, 0);
        EXPECT_EQ(frame.chunkCount, static_cast<std::int64_t>(chunks.size()));
    }
    EXPECT_EQ(result.frames.back().chunkIndex, static_cast<std::int64_t>(chunks.size()) - 1);
    // The logged text has lost its outer blanks, so trimming comes before the piece is enqueued.
    EXPECT_TRUE(loggedLine(
        statefulSessionCategory,
        "Session enqueued 'A a a a a a. A a a.', " + std::to_string(chunks.size()) + " chunk(s)"));
}

}  // namespace
}  // namespace sonavex::tests
