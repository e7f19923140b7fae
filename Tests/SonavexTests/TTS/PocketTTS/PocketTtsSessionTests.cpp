// Streaming text sessions with the test as their consumer. The queue, the lifecycle and the loop
// run over a recording chunk generation that yields one empty frame per chunk; the key-value
// path runs on the synthesis stand-ins of a loopback pack, whose frames show the latent
// (sequence plus seeded noise) and the Mimi decoder's running step count.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsSynthesisFixture.h"
#include "TestSupport/CallLog.h"
#include "TestSupport/Failures.h"
#include "TestSupport/PredictionGate.h"

namespace sonavex::tests {
namespace {

namespace pocket = PocketTtsSynthesizer;
using ::testing::ElementsAre;

// Log category of the session's own lines; the voice prefill line is looked up under
// "PocketTtsSynthesizer" instead.
constexpr const char* sessionCategory = "PocketTtsSession";

// What the recording generation saw of one chunk.
struct SessionChunkSeen {
    std::string text;
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    std::int64_t utteranceIndex = 0;
    // Memberwise equality lets a test compare a whole record in one expectation.
    bool operator==(const SessionChunkSeen&) const = default;
};

// The recording is captured by value in the session's chunk generation, so what the test reads
// back has to sit behind shared pointers: the copy in the session and the one in the test share a
// single log and a single gate.
struct SessionRecording {
    std::shared_ptr<testsupport::CallLog<SessionChunkSeen>> chunks =
        std::make_shared<testsupport::CallLog<SessionChunkSeen>>();
    // Passed before every chunk's frame when set.
    std::shared_ptr<testsupport::PredictionGate> gate{};
    // Fails the chunks of this utterance.
    std::optional<std::int64_t> failingUtterance{};
};

class PocketTtsSessionTest : public PocketTtsSynthesisFixture {
  protected:
    // A started session whose chunks each yield one empty frame and are recorded.
    static std::shared_ptr<PocketTtsSession> recordingSession(PocketTtsModelStore& store,
                                                              const SessionRecording& recording) {
        // Only the constants are filled in. The closure below ignores the fixed and running parts
        // it is handed, so no model or decoder state has to be supplied.
        PocketTtsSessionSetup setup;
        setup.fixed.constants = store.constants();
        auto session = PocketTtsSession::create(
            promptVoice(0),
            [recording](const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed&,
                        PocketTtsSessionRunning&, const pocket::FrameStream::Continuation& frames) {
                // Recorded before the gate and the failure, so a chunk that is held up or throws
                // still counts as begun. The failing-chunk test relies on this when it expects two
                // calls.
                recording.chunks->record({std::string(place.text), place.chunkIndex,
                                          place.chunkCount, place.utteranceIndex});
                if (recording.gate) {
                    recording.gate->pass();
                }
                // An empty optional compares unequal to every index, so a recording without a
                // failing utterance never throws here.
                if (recording.failingUtterance == place.utteranceIndex) {
                    throw std::runtime_error("chunk failed");
                }
                // One frame with no samples per chunk, carrying the chunk's place. Frame k
                // therefore belongs to recorded chunk k, which the tests use to compare the two
                // lists.
                frames.yield(pocket::AudioFrame{
                    {}, 0, place.chunkIndex, place.chunkCount, place.utteranceIndex});
            },
            std::move(setup));
        // Started before it is returned, so the tests enqueue into a session that is already
        // running.
        session->start();
        return session;
    }

    static std::shared_ptr<PocketTtsSession> keyValueSession(PocketTtsModelStore& store,
                                                             const PocketTtsVoiceData& voice,
                                                             std::optional<std::uint64_t> seed = 7,
                                                             float temperature = 0.7F) {
        // makeSession finds its store through this scoped binding and throws without one. The
        // binding ends when this helper returns, so the session has to work afterwards without it.
        const pocket::Context::ScopedModelStore binding(store);
        return pocket::makeSession(voice, temperature, seed, PocketTtsLanguage::english);
    }

    // The utterance index of each frame in the order received. A frame without one becomes -1,
    // which no expected list contains, so it fails the comparison instead of being skipped.
    static std::vector<std::int64_t> utterancesOf(const Collected& collected) {
        std::vector<std::int64_t> utterances;
        for (const auto& frame : collected.frames) {
            utterances.push_back(frame.utteranceIndex.value_or(-1));
        }
        return utterances;
    }

    // Waits, with a limit, until the object is gone.
    template <typename T>
    static bool releasedInTime(const std::weak_ptr<T>& object) {
        // The session's loop gives up its reference in its own time, so the release has to be
        // polled for. The limit turns a leak into a failed expectation instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!object.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        // Asked once more after the loop, so an object released right at the deadline still
        // counts.
        return object.expired();
    }
};

// Five pieces go in and two of them are blank, so the three spoken ones must be numbered 0, 1 and
// 2 without gaps.
TEST_F(PocketTtsSessionTest, PiecesAreSpokenInOrderAndBlankOnesUseNoUtteranceIndex) {
    installStandIns();
    const auto store = loadedStore();
    SessionRecording recording;
    const auto session = recordingSession(*store, recording);
    std::string longPiece;
    // Four sentences of 65 characters each, 260 in all, which is enough to need more than one
    // chunk.
    for (int sentence = 0; sentence < 4; ++sentence) {
        longPiece += "Here is a sentence with quite a few words in it to fill a chunk. ";
    }
    session->enqueue("  First piece.\n");
    // U+3000 is the ideographic space, so blankness has to be judged by more than ASCII
    // whitespace.
    session->enqueue(" \n\t \u3000 ");
    session->enqueue("");
    session->enqueue(longPiece);
    session->enqueue("Third.");
    // Closing the text lets the loop end once the queue is empty, and with it the stream that
    // collected() reads to its end.
    session->finish();

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure);
    const auto chunks = recording.chunks->calls();
    ASSERT_EQ(result.frames.size(), chunks.size());
    // One chunk each for the first and third pieces leaves at least two for the long one.
    ASSERT_GE(chunks.size(), 4U) << "the long piece takes several chunks";
    EXPECT_EQ(chunks.front(), (SessionChunkSeen{"First piece.", 0, 1, 0}));
    EXPECT_EQ(chunks.back(), (SessionChunkSeen{"Third.", 0, 1, 2}));
    // Everything between the first and the last chunk belongs to the long piece: with 5 chunks
    // recorded, the 3 at positions 1 to 3 must carry chunk indexes 0 to 2 and a count of 3.
    const auto longChunks = static_cast<std::int64_t>(chunks.size()) - 2;
    for (std::int64_t index = 0; index < longChunks; ++index) {
        const auto& chunk = chunks[index + 1];
        EXPECT_EQ(chunk.utteranceIndex, 1);
        EXPECT_EQ(chunk.chunkIndex, index);
        EXPECT_EQ(chunk.chunkCount, longChunks);
    }
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        EXPECT_EQ(result.frames[k].utteranceIndex, chunks[k].utteranceIndex);
        EXPECT_EQ(result.frames[k].chunkIndex, chunks[k].chunkIndex);
    }
    // The logged text is the trimmed piece, without the leading spaces and the newline that were
    // enqueued.
    EXPECT_TRUE(loggedLine(sessionCategory, "Session enqueued 'First piece.', 1 chunk(s)"));
    EXPECT_TRUE(loggedLine(sessionCategory, "Session enqueued 'Third.', 1 chunk(s)"));
}

TEST_F(PocketTtsSessionTest, FinishSpeaksWhatIsQueuedAndDropsWhatComesAfter) {
    installStandIns();
    const auto store = loadedStore();
    SessionRecording recording{.gate = std::make_shared<testsupport::PredictionGate>()};
    const auto session = recordingSession(*store, recording);
    session->enqueue("One.");
    // Once the first chunk has arrived at the gate the loop is busy with "One.", so the next two
    // pieces are still queued when finish() is called.
    ASSERT_TRUE(recording.gate->waitForArrivals(1));
    session->enqueue("Two.");
    session->enqueue("Three.");
    session->finish();
    // Comes after finish(), so it must be dropped even though the loop still has work to do. If it
    // were taken it would show up as utterance 3.
    session->enqueue("Four.");
    // Opened only after the last enqueue, so what is queued and what is refused is settled before
    // the remaining pieces are spoken.
    recording.gate->open();

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure);
    EXPECT_THAT(utterancesOf(result), ElementsAre(0, 1, 2));
    std::vector<std::string> texts;
    for (const auto& chunk : recording.chunks->calls()) {
        texts.push_back(chunk.text);
    }
    EXPECT_THAT(texts, ElementsAre("One.", "Two.", "Three."));
}

// The caller's only reference goes away while the text may still be unspoken, so the running loop
// has to keep the session alive until the queue is empty.
TEST_F(PocketTtsSessionTest, ClosedTextIsSpokenWhenTheCallerLetsGoOfTheSessionAtOnce) {
    installStandIns();
    const auto store = loadedStore();
    // Whether the loop or the release comes first differs from run to run, so the case is repeated
    // to meet both orders.
    for (int attempt = 0; attempt < 200; ++attempt) {
        SessionRecording recording;
        std::optional<pocket::FrameStream> frames;
        {
            const auto session = recordingSession(*store, recording);
            session->enqueue("Spoken.");
            session->finish();
            // The stream is moved out of the scope and is read only after the caller's session
            // pointer is gone.
            frames = session->frames();
        }
        const auto result = collected(std::move(*frames));
        ASSERT_FALSE(result.failure);
        ASSERT_EQ(result.frames.size(), 1U) << "attempt " << attempt;
    }
}

// Cancelling is a normal end, not a failure: the stream finishes without an error or a frame, and
// text enqueued afterwards never reaches the generation.
TEST_F(PocketTtsSessionTest, CancellingAnIdleSessionEndsItsFramesWithNone) {
    installStandIns();
    const auto store = loadedStore();
    SessionRecording recording;
    const auto session = recordingSession(*store, recording);
    // Taken before cancel(), so this is the session's real stream and not the ended one that a
    // second call returns.
    auto frames = session->frames();
    session->cancel();
    session->enqueue("Too late.");
    const auto result = collected(std::move(frames));
    EXPECT_FALSE(result.failure);
    EXPECT_TRUE(result.frames.empty());
    EXPECT_TRUE(recording.chunks->calls().empty());
    // The frames have one consumer: a second call gets an ended stream.
    EXPECT_TRUE(collected(session->frames()).frames.empty());
}

// Three pieces are queued and the second one fails. The frame made before the failure is still
// delivered, then the error, then a plain end.
TEST_F(PocketTtsSessionTest, AFailingChunkEndsTheFramesWithItsErrorAndNothingIsSpokenAfter) {
    installStandIns();
    const auto store = loadedStore();
    const SessionRecording recording{.failingUtterance = 1};
    const auto session = recordingSession(*store, recording);
    session->enqueue("One.");
    session->enqueue("Two.");
    session->enqueue("Three.");

    auto frames = session->frames();
    // Utterance 0 succeeds, so its frame arrives before the error does.
    ASSERT_TRUE(frames.next());
    try {
        frames.next();
        ADD_FAILURE() << "the frames did not end with the chunk's error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "chunk failed");
    }
    // The error is thrown once. After it the stream reports its end instead of throwing again.
    EXPECT_FALSE(frames.next());
    // The frames' end closed the text: the loop is done, and nothing more is spoken.
    session->cancel();
    session->enqueue("Four.");
    // The two calls are "One." and the failing "Two."; neither "Three.", which was already queued,
    // nor "Four." was begun.
    EXPECT_EQ(recording.chunks->calls().size(), 2U);
}

TEST_F(PocketTtsSessionTest, TenThousandQueuedPiecesAreSpokenInOrderAndNoneAfterTheEnd) {
    installStandIns();
    const auto store = loadedStore();
    SessionRecording recording;
    const auto session = recordingSession(*store, recording);
    // Each piece is short enough for one chunk, so frame, chunk and utterance positions all
    // coincide and one index checks the three of them.
    constexpr std::int64_t pieceCount = 10'000;
    for (std::int64_t piece = 0; piece < pieceCount; ++piece) {
        session->enqueue("Piece " + std::to_string(piece) + ".");
    }
    session->finish();
    // Would be frame 10,001 if it were accepted, so the exact frame count below also proves that
    // it was dropped.
    session->enqueue("After the end.");

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(static_cast<std::int64_t>(result.frames.size()), pieceCount);
    const auto chunks = recording.chunks->calls();
    for (std::int64_t piece = 0; piece < pieceCount; ++piece) {
        ASSERT_EQ(result.frames[piece].utteranceIndex, piece);
        ASSERT_EQ(chunks[piece].text, "Piece " + std::to_string(piece) + ".");
    }
}

TEST_F(PocketTtsSessionTest, IllFormedHugeOrPictographicPiecesAreChunkedAsWellFormedText) {
    installStandIns();
    const auto store = loadedStore();
    SessionRecording recording;
    const auto session = recordingSession(*store, recording);
    // Each repeat adds 44 bytes, so the loop stops after 22,728 repeats with 1,000,032 bytes.
    std::string megabyte;
    while (megabyte.size() < 1'000'000) {
        megabyte += "Words upon words, and then some more words. ";
    }
    // The second and third pieces are ill-formed: 0xFF and 0xFE never occur in UTF-8, 0xC3 needs a
    // continuation byte after it, 0xE2 0x82 ends one byte short, and 0xC0 0x80 is an overlong
    // form.
    const std::vector<std::string> pieces = {
        "\xF0\x9F\x99\x82 smiles \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD.",
        "bad \xFF\xFE bytes \xC3( and a cut \xE2\x82",
        "\xC0\x80",
        megabyte,
    };
    for (const auto& piece : pieces) {
        session->enqueue(piece);
    }
    session->finish();

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure);
    const auto chunks = recording.chunks->calls();
    ASSERT_EQ(result.frames.size(), chunks.size());
    std::vector<std::int64_t> chunksPerUtterance(pieces.size(), 0);
    for (const auto& chunk : chunks) {
        // Has to stop the test, because the index is used as a subscript on the next line.
        ASSERT_LT(chunk.utteranceIndex, static_cast<std::int64_t>(pieces.size()));
        // Compares and counts in one step: within each utterance the chunk indexes must run 0, 1,
        // 2 and so on, and the final counter is the number of chunks.
        EXPECT_EQ(chunk.chunkIndex, chunksPerUtterance[chunk.utteranceIndex]++);
        EXPECT_TRUE(platform::text::isWellFormedUTF8(chunk.text)) << chunk.text;
    }
    for (std::size_t utterance = 0; utterance < pieces.size(); ++utterance) {
        // Even the piece made up only of ill-formed bytes must be spoken as something and not be
        // dropped as blank.
        EXPECT_GE(chunksPerUtterance[utterance], 1) << utterance;
    }
    EXPECT_GT(chunksPerUtterance.back(), 1000) << "the megabyte is cut into many chunks";
}

// Works out the expected frames and tokens chunk by chunk, then checks which state starts afresh
// for a chunk (the cache position and the frame index) and which carries on through the whole
// session (the noise and the decoder).
TEST_F(PocketTtsSessionTest, ChunksStartFromTheVoiceWhileNoiseAndDecoderStateRunOnAcrossPieces) {
    const auto standIns = installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    const auto voice = store->voiceData("alba");
    const auto session = keyValueSession(*store, voice, 11);
    const std::vector<std::string> pieces = {"A a a.", "B b b b b b b. C c c."};
    std::vector<std::int64_t> tails;
    std::vector<std::int64_t> tokens;
    std::vector<std::int64_t> utteranceOfChunk;
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        // Cut with the session's own token limit and voice position, so the expected chunks match
        // those the session makes from the same text.
        for (const auto& chunk : chunksOf(*store, pieces[piece], session->maxTokensPerChunk(),
                                          session->voiceCachePosition())) {
            // With EOS scripted at step 0, a chunk yields its framesAfterEos plus two frames. "A a
            // a." gives 5 frames in the tests below, so its framesAfterEos is 3.
            tails.push_back(
                pocket::normalizeText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english)
                    .framesAfterEos +
                2);
            tokens.push_back(tokensOf(*store, chunk));
            utteranceOfChunk.push_back(static_cast<std::int64_t>(piece));
        }
    }
    for (const auto& piece : pieces) {
        session->enqueue(piece);
    }
    session->finish();

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure) << result.failure->what();
    // One seed and one run of noise cover all the chunks in order. If the generator were seeded
    // again for each chunk, the latents would differ from the second chunk on.
    const auto latents = expectedLatents(11, 0.7F, tails);
    ASSERT_EQ(result.frames.size(), latents.size());
    // k counts frames over the whole session, while step starts again at 0 with each chunk.
    std::size_t k = 0;
    for (std::size_t chunk = 0; chunk < tails.size(); ++chunk) {
        for (std::int64_t step = 0; step < tails[chunk]; ++step, ++k) {
            const auto& frame = result.frames[k];
            EXPECT_EQ(frame.frameIndex, step);
            EXPECT_EQ(frame.utteranceIndex, utteranceOfChunk[chunk]);
            ASSERT_EQ(frame.samples.size(), 1920U);
            EXPECT_EQ(frame.samples[1919], static_cast<float>(k)) << "the Mimi state runs on";
            for (std::size_t i = 0; i < 32; ++i) {
                EXPECT_FLOAT_EQ(frame.samples[i], latents[k][i]) << k << "/" << i;
            }
        }
    }
    // The built-in voice's snapshot needs no model call; each chunk prefills only its text.
    EXPECT_EQ(*standIns.conditionerCalls, tokens);
    EXPECT_TRUE(loggedLine(
        "PocketTtsSynthesizer",
        "Session voice prefill at position " + std::to_string(session->voiceCachePosition())));
    // The log shows the normalized text, which for this short piece is padded with eight leading
    // spaces.
    EXPECT_TRUE(loggedLine(sessionCategory, "Session chunk 0: '        A a a.'"));
    EXPECT_TRUE(loggedLine(sessionCategory, "Session chunk 0 EOS at step 0"));
}

TEST_F(PocketTtsSessionTest, APromptVoiceIsConditionedOnceAndEveryChunkStartsFromIt) {
    const auto standIns = installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    const auto session = keyValueSession(*store, promptVoice(3));
    // A prompt voice takes one position more than its length: 3 gives 4 here, and the 600 used
    // further down requests 601.
    EXPECT_EQ(session->voiceCachePosition(), 4);
    EXPECT_TRUE(loggedLine("PocketTtsSynthesizer", "Session voice prefill at position 4"));
    session->enqueue("A a a.");
    session->enqueue("B b b.");
    session->finish();
    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure) << result.failure->what();
    // Each entry is the number of positions in one conditioner call. The voice's 4 appear once, at
    // the start, and each piece then adds only its own tokens.
    EXPECT_THAT(*standIns.conditionerCalls, ElementsAre(4, tokensOf(*store, {"A a a.", false}),
                                                        tokensOf(*store, {"B b b.", false})));
    EXPECT_THAT(utterancesOf(result), ElementsAre(0, 0, 0, 0, 0, 1, 1, 1, 1, 1));
}

// Builds the session parts by hand instead of through makeSession, so that the batched
// conditioning model can be left out and the single-step one has to take the text.
TEST_F(PocketTtsSessionTest, WithoutTheBatchedModelAChunksTextGoesInRowByRow) {
    const auto standIns = installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    PocketTtsKeyValueSessionParts parts;
    parts.condModel = store->condStep();
    parts.stepModel = store->flowlmStep();
    parts.flowModel = store->flowDecoder();
    parts.condLayerKeys = store->condStepLayerKeys();
    parts.flowlmLayerKeys = store->flowLMStepLayerKeys();
    // The snapshot is converted to match the conditioning model's layer keys, including whether
    // they name separate v-cache entries.
    parts.voiceKVSnapshot = pocket::kvCacheStateFromSnapshot(
        *store->voiceData("alba").cacheSnapshot, 6, parts.condLayerKeys->vCacheKeys.has_value());
    parts.bosEmb = pocket::createBosEmbedding(store->constants()->bosEmbedding);
    PocketTtsSessionSetup setup;
    setup.fixed.constants = store->constants();
    setup.fixed.mimiModel = store->mimiDecoder();
    setup.fixed.mimiKeys = store->mimiDecoderKeys();
    // Reads the decoder keys assigned just above, so this line has to stay after them.
    setup.mimiState = pocket::loadMimiInitialState(store->repoDir(), setup.fixed.mimiKeys);
    const auto session = PocketTtsSession::create(std::move(parts), std::move(setup));
    session->start();
    session->enqueue("A a a.");
    session->finish();

    const auto result = collected(session->frames());
    ASSERT_FALSE(result.failure) << result.failure->what();
    EXPECT_EQ(result.frames.size(), 5U);
    const auto tokens = static_cast<std::size_t>(tokensOf(*store, {"A a a.", false}));
    // As many calls as there are tokens, each of a single position. The parentheses matter: braces
    // would make a two-element list.
    EXPECT_EQ(*standIns.conditionerCalls, std::vector<std::int64_t>(tokens, 1));
}

TEST_F(PocketTtsSessionTest, SessionsWithOneSeedDrawTheSameNoise) {
    installStandIns({.eosScript = {0.0F}});
    const auto store = loadedStore();
    const auto voice = store->voiceData("alba");
    std::vector<std::vector<float>> firstFrames;
    // Two sessions share seed 5 and the third has none, so the first pair must match and the third
    // must differ.
    for (const std::optional<std::uint64_t> seed :
         {std::optional<std::uint64_t>(5), std::optional<std::uint64_t>(5),
          std::optional<std::uint64_t>()}) {
        const auto session = keyValueSession(*store, voice, seed);
        session->enqueue("A a a.");
        session->finish();
        const auto result = collected(session->frames());
        ASSERT_EQ(result.frames.size(), 5U);
        firstFrames.push_back(result.frames[0].samples);
    }
    EXPECT_EQ(firstFrames[0], firstFrames[1]);
    EXPECT_NE(firstFrames[0], firstFrames[2]);
}

// Places the voice so that the cache fills up before the text is done, then checks the exact
// number of frames, the error and that the second piece never starts.
TEST_F(PocketTtsSessionTest, ExhaustingTheCacheEndsTheFramesAndTheLaterPiecesAreNotSpoken) {
    const std::string text = "A a.";
    const auto standIns = installStandIns();
    const auto store = loadedStore();
    const std::int64_t tokens = tokensOf(*store, {text, false});
    const std::int64_t room = pocket::estimateRequiredCacheFrames(text);
    // The cache must run out before the frame limit does; otherwise generation would stop at that
    // limit and no error would follow.
    ASSERT_LT(room, pocket::estimateMaxFrames(text));
    const std::int64_t position = 512 - room;
    // Conditioning has to end exactly at position, and the voice takes its length plus one. With a
    // room of 60 and 10 tokens, position is 452 and the prompt is 441 long: 441 + 1 + 10 = 452.
    const auto session = keyValueSession(*store, promptVoice(position - tokens - 1));
    session->enqueue(text);
    session->enqueue(text);
    const auto result = collected(session->frames());
    EXPECT_EQ(static_cast<std::int64_t>(result.frames.size()), room);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->what(),
              "Processing failed: PocketTTS generation exhausted the KV cache before completing "
              "the text: conditioning ended at position " +
                  std::to_string(position) + ", capacity 512");
    // One step for each free position and none after it, which also shows that the second piece
    // was not begun.
    EXPECT_EQ(*standIns.steps, room);
}

TEST_F(PocketTtsSessionTest, ASessionWithoutItsModelsFailsItsFirstChunk) {
    installStandIns();
    const auto store = loadedStore();
    PocketTtsSessionSetup setup;
    setup.fixed.constants = store->constants();
    // Creating and starting a session without models succeeds; the error reaches the consumer
    // through the frames once a chunk needs them.
    const auto session = PocketTtsSession::create(PocketTtsKeyValueSessionParts{}, setup);
    session->start();
    session->enqueue("Hello.");
    const auto result = collected(session->frames());
    EXPECT_TRUE(result.frames.empty());
    ASSERT_TRUE(result.failure);
    EXPECT_STREQ(result.failure->what(),
                 "Processing failed: PocketTTS session misconfigured: IO models missing");
}

TEST_F(PocketTtsSessionTest, MakingASessionFailsBeforeAnySessionExists) {
    installStandIns();
    // Called directly and not through keyValueSession, so no store is bound.
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>(
                  [] { pocket::makeSession(promptVoice(0), 0.7F, 1, PocketTtsLanguage::english); }),
              "Processing failed: PocketTtsSynthesizer requires a model store context.");
    PocketTtsModelStore unloaded(PocketTtsLanguage::english, base.path(), PocketTtsPrecision::fp16,
                                 PocketTtsModelPlacement::ane);
    // This store has no constants either, yet the temperature is what gets reported, so it is
    // checked first. The next case passes a valid temperature and reaches the missing constants.
    EXPECT_EQ(testsupport::messageOf<PocketTTSError>([&] {
                  keyValueSession(unloaded, promptVoice(0), 1,
                                  std::numeric_limits<float>::quiet_NaN());
              }),
              "Processing failed: PocketTTS temperature must be a finite number of at least 0, "
              "got nan");
    EXPECT_EQ(
        testsupport::messageOf<PocketTTSError>([&] { keyValueSession(unloaded, promptVoice(0)); }),
        "Model PocketTTS constants not loaded not found");
    const auto store = loadedStore();
    // 600 prompt positions plus one make 601, more than the 512 the cache holds, so the voice is
    // refused while the session is being made.
    EXPECT_EQ(
        testsupport::messageOf<PocketTTSError>([&] { keyValueSession(*store, promptVoice(600)); }),
        "Processing failed: PocketTTS KV cache capacity exceeded: position 0, requested 601 "
        "additional position(s), capacity 512");
}

TEST_F(PocketTtsSessionTest, CancellingMidChunkLetsTheStepInFlightYieldItsFrameAndStops) {
    testsupport::PredictionGate gate;
    const auto standIns = installStandIns({.onStep = [&gate](std::int64_t step) {
        // Steps count from 1 and frame indexes from 0, so step 3 makes the frame with index 2.
        if (step == 3) {
            gate.pass();
        }
    }});
    const auto store = loadedStore();
    const auto session = keyValueSession(*store, store->voiceData("alba"));
    session->enqueue("A a a a a a a a.");
    session->enqueue("B b b.");
    auto frames = session->frames();
    ASSERT_TRUE(frames.next());
    ASSERT_TRUE(frames.next());
    // From here step 3 is known to have begun, so the cancel below lands in the middle of a step
    // and not between two of them.
    ASSERT_TRUE(gate.waitForArrivals(1));

    session->cancel();
    const auto rest = collected(std::move(frames));
    EXPECT_FALSE(rest.failure);
    ASSERT_EQ(rest.frames.size(), 1U) << "the step in flight ran to its end";
    EXPECT_EQ(rest.frames[0].frameIndex, 2);
    EXPECT_EQ(*standIns.steps, 3);
    // The one call is the first piece's text; the built-in voice needs none, and the second piece
    // would have added another.
    EXPECT_EQ(standIns.conditionerCalls->size(), 1U) << "the queued piece was dropped";
}

// No call to cancel() is made here: dropping the stream alone has to stop the loop, which then
// lets go of the session and its models.
TEST_F(PocketTtsSessionTest, TheConsumerLeavingMidChunkStopsTheSessionAndReleasesIt) {
    testsupport::PredictionGate gate;
    const auto standIns = installStandIns({.onStep = [&gate](std::int64_t step) {
        if (step == 3) {
            gate.pass();
        }
    }});
    auto store = loadedStore();
    std::shared_ptr<PocketTtsSession> session = keyValueSession(*store, store->voiceData("alba"));
    const std::weak_ptr<PocketTtsSession> watched = session;
    const std::weak_ptr<platform::ml::MLModel> stepModel = store->flowlmStep();
    // The test gives up its store, so the step model can expire only if the session lets go of it
    // too.
    store.reset();
    session->enqueue("A a a a a a a a.");
    std::optional<pocket::FrameStream> frames = session->frames();
    ASSERT_TRUE(frames->next());
    // Only one frame has been taken, yet step 3 is reached: the loop runs ahead of its consumer.
    ASSERT_TRUE(gate.waitForArrivals(1));

    // The stream goes first and the session pointer second, and from then on only the loop can be
    // keeping the session alive.
    frames.reset();
    session.reset();
    ASSERT_TRUE(releasedInTime(watched)) << "the loop ended and let the session go";
    EXPECT_TRUE(releasedInTime(stepModel));
    EXPECT_EQ(*standIns.steps, 3) << "no step began after the consumer left";
}

}  // namespace
}  // namespace sonavex::tests
