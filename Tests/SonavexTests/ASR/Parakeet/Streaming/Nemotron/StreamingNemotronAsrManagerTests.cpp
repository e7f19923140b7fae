// The English streaming transducer over scripted models with the exact tensors of its encoder,
// prediction network, joint and fused networks: the encoder counts the chunks it sees through
// the fed-back length cache and writes that count and the frame index into its frames, and the
// joint answers by chunk, frame and last token.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkTensors.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/StreamingScripts.h"
#include "TestSupport/ScriptedStreamingModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace {

using namespace testsupport::parakeet;
using sonavex::ASRError;
using sonavex::StreamingNemotronAsrManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::streaming::NemotronModelFolderOptions;

// The blank id handed to the scripted joint. It is also what the prediction network is expected to
// be fed until a first token has been emitted, as ABlankKeepsTheStateAndTheNetworkRunsAgain
// checks.
constexpr int englishBlank = 1024;
using streamingtest::Heard;
using testsupport::wordMark;
// 2240 ms at 16 kHz: 2240 x 16 = 35840 samples, which fill 224 mel frames of 160 samples each.
constexpr std::size_t chunk2240 = 35840;
// Encoder frames in one such chunk. Each lasts 0.08 s (28 x 0.08 = 2.24 s) and covers 8 mel frames
// (224 / 8 = 28), so frame f of chunk n starts at (28n + f) x 0.08 s.
constexpr int framesPerChunk = 28;

// An entry reads {{chunk, frame}, token}: {{1, 2}, 6} makes the joint answer token 6 at frame 2 of
// the second chunk. Both indices count from 0.
JointScript hears(Heard heard) {
    return streamingtest::hears(std::move(heard), englishBlank);
}

// Token 5 is spelled word mark plus "w5"; timings keep the mark, while transcripts turn it into
// the space between words.
std::map<int, std::string> words() {
    return streamingtest::numberedWords();
}

// Samples whose mel frames differ from frame to frame.
std::vector<float> sweep(std::size_t samples, double start = 0) {
    // The phase is 2 pi (200t + 400t^2), so the pitch rises as 200 + 800t Hz. It reaches 1992 Hz
    // after one chunk (2.24 s) and 5576 Hz after three, still below the 8000 Hz limit of 16 kHz
    // audio. A steady tone would give near-identical mel frames and hide an off-by-one in the
    // window.
    std::vector<float> values(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = start + static_cast<double>(i) / 16000;
        values[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * (200 + 400 * t) * t));
    }
    return values;
}

platform::audio::PCMBuffer buffer(const std::vector<float>& samples) {
    return streamingtest::monoBuffer(samples);
}

// Builds recognizers from model folders written on the spot. The logs belong to the fixture, so
// they collect the calls of all recognizers a test makes through recognizer(), starting with the
// load-time probe: the first chunk is encoder call 1, not 0.
class StreamingNemotronTest : public ::testing::Test {
  protected:
    std::shared_ptr<StreamingNemotronAsrManager> recognizer(
        Heard heard, NemotronModelFolderOptions options = {}) {
        // The counter gives each recognizer of a test its own folder, models-0 and then models-1,
        // so a second one does not overwrite the files of the first.
        const auto folder = root / ("models-" + std::to_string(folders++));
        // The logs and the script replace whatever the caller put in the options; only the
        // vocabulary is kept if given. A test that needs its own script therefore writes its
        // folder itself.
        options.encoder.log = encoderLog;
        options.network.log = modelLog;
        options.joint.log = modelLog;
        options.script = hears(std::move(heard));
        if (options.vocabulary.empty()) {
            options.vocabulary = words();
        }
        testsupport::streaming::writeNemotronModelFolder(folder, options);
        auto manager = std::make_shared<StreamingNemotronAsrManager>();
        manager->loadModels(folder);
        return manager;
    }

    testsupport::TemporaryDirectory root;
    int folders = 0;
    const std::shared_ptr<testsupport::streaming::EncoderLog> encoderLog =
        std::make_shared<testsupport::streaming::EncoderLog>();
    const std::shared_ptr<ScriptedModelLog> modelLog = std::make_shared<ScriptedModelLog>();
    platform::log::ScopedLogCapture capture;
};

// The encoder window is 233 mel frames: 9 carried over from the chunk before, then the 224 of the
// new chunk.
TEST_F(StreamingNemotronTest, TheEncoderSeesThePreviousChunksLastMelFramesFirst) {
    const auto manager = recognizer({});
    const auto audio = sweep(2 * chunk2240);
    manager->process(buffer(audio));
    const auto calls = encoderLog->calls();
    ASSERT_EQ(calls.size(), 3u);  // the probe, then two chunks
    for (const auto& call : {calls[1], calls[2]}) {
        EXPECT_EQ(call.melShape, (MLShape{1, 128, 233}));
        EXPECT_EQ(call.melLength, 233);
    }
    // The first chunk still counts as window 0 although the probe ran before it, so the caches the
    // probe returned are not carried into the stream.
    EXPECT_EQ(calls[1].window, 0);
    EXPECT_EQ(calls[2].window, 1);

    // The expected frames come from the same two slices of audio the manager should cut. The
    // comparison is exact, so a chunk boundary moved by even a few samples shows up.
    sonavex::NemotronMelExtractor extractor;
    const auto first = extractor.melSpectrogram({audio.data(), chunk2240});
    const auto second = extractor.melSpectrogram({audio.data() + chunk2240, chunk2240});
    const auto band = [](const platform::ml::MLMultiArray& mel, std::int64_t frame) {
        return static_cast<float>(mel.value(MLShape{0, 0, frame}));
    };
    // Nothing precedes the first chunk, so its 9 leading frames are zero. The second chunk gets
    // frames 216 to 224 of the first mel. Frame 224 is one past the last frame that fitted the
    // first window (223), so the carry-over is cut from the end of the full mel and not from the
    // window.
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(calls[1].melBandZero[c], 0.0f) << c;
        EXPECT_EQ(calls[2].melBandZero[c], band(*first, 216 + c)) << c;
    }
    // ASSERT stops at the first wrong frame; a shifted window would otherwise report up to 224
    // failures for each chunk.
    for (int c = 9; c < 233; ++c) {
        ASSERT_EQ(calls[1].melBandZero[c], band(*first, c - 9)) << c;
        ASSERT_EQ(calls[2].melBandZero[c], band(*second, c - 9)) << c;
    }
}

// The third entry is meant for the chunk sent after both finishes. It is heard only if the
// encoder's count then stands at 2, so the test also shows that finishing an empty buffer runs no
// further chunk and keeps the caches.
TEST_F(StreamingNemotronTest, TimingsCountEncoderFramesAcrossChunksAndFinishes) {
    const auto manager = recognizer({{{0, 1}, 5}, {{1, 2}, 6}, {{2, 0}, 7}});
    std::vector<std::string> partials;
    manager->setPartialCallback([&](const std::string& text) { partials.push_back(text); });
    manager->process(buffer(sweep(2 * chunk2240)));
    const auto timings = manager->getTokenTimings();
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_EQ(timings[0].token, wordMark + "w5");
    // Token 5 starts at frame 1, 0.08 s. Token 6 starts at frame 28 + 2 = 30, 2.4 s, and ends one
    // frame later at 2.48 s.
    EXPECT_DOUBLE_EQ(timings[0].startTime, 1 * 0.08);
    EXPECT_DOUBLE_EQ(timings[1].startTime, (framesPerChunk + 2) * 0.08);
    EXPECT_DOUBLE_EQ(timings[1].endTime, (framesPerChunk + 3) * 0.08);
    EXPECT_EQ(timings[1].confidence, 1.0f);
    // Each partial carries the whole transcript so far, not just the new words.
    EXPECT_THAT(partials, ElementsAre("w5", "w5 w6"));

    // Finishing hands over the text and timings and clears both, which is why the second finish
    // returns an empty string.
    const auto finished = manager->finishWithTokenTimings();
    EXPECT_EQ(finished.text, "w5 w6");
    EXPECT_EQ(finished.timings, timings);
    EXPECT_THAT(manager->getTokenTimings(), IsEmpty());
    EXPECT_EQ(manager->finish(), "");

    // The next stream continues the time base.
    manager->process(buffer(sweep(chunk2240)));
    ASSERT_EQ(manager->getTokenTimings().size(), 1u);
    EXPECT_DOUBLE_EQ(manager->getTokenTimings()[0].startTime, 2 * framesPerChunk * 0.08);
    // After a reset, time starts at 0 and the caches start afresh.
    manager->reset();
    manager->process(buffer(sweep(chunk2240)));
    EXPECT_EQ(encoderLog->calls().back().window, 0);
}

// Without a limit on tokens per frame this script would keep the decoder on frame 0 for ever,
// because the joint's answer ignores the query.
TEST_F(StreamingNemotronTest, AJointThatNeverAnswersBlankGivesTenTokensAFrame) {
    const auto folder = root / "endless";
    NemotronModelFolderOptions options;
    options.encoder.outputFrames = 2;
    options.script = [](const JointQuery&) { return JointAnswer{.token = 9}; };
    options.vocabulary = words();
    testsupport::streaming::writeNemotronModelFolder(folder, options);
    StreamingNemotronAsrManager manager;
    manager.loadModels(folder);
    manager.process(buffer(sweep(chunk2240)));
    const auto timings = manager.getTokenTimings();
    // 2 frames x 10 tokens = 20. Tokens 0 to 9 carry the time of frame 0, and token 10 is the
    // first of frame 1.
    ASSERT_EQ(timings.size(), 20u);
    EXPECT_DOUBLE_EQ(timings[9].startTime, 0);
    EXPECT_DOUBLE_EQ(timings[10].startTime, 0.08);
}

TEST_F(StreamingNemotronTest, ABlankKeepsTheStateAndTheNetworkRunsAgain) {
    const auto manager = recognizer({{{0, 2}, 5}});
    manager->process(buffer(sweep(chunk2240)));
    const auto tokens = modelLog->predictionTokens();
    // Frames 0 and 1 blank: the network is fed the blank each time; after the token at frame
    // 2, the token.
    ASSERT_GE(tokens.size(), 4u);
    // Only the first four calls are compared, since the frames after the token go on running the
    // network.
    EXPECT_THAT(std::vector<int>(tokens.begin(), tokens.begin() + 4),
                ElementsAre(englishBlank, englishBlank, englishBlank, 5));
    // Query 2 is the one at frame 2, after two blanks. Its state is still a single step old: each
    // run started again from the initial state and its result was dropped on a blank. Keeping
    // those states would give 3.
    EXPECT_EQ(modelLog->jointQueries()[2].predictionSteps, 1);
}

// The separate networks write to modelLog and the fused one to fusedLog, so an empty modelLog
// proves that neither separate network was run, during the load or while decoding.
TEST_F(StreamingNemotronTest, TheFusedNetworkStandsInForBothNetworks) {
    const auto fusedLog = std::make_shared<ScriptedModelLog>();
    const auto manager = recognizer({{{0, 3}, 5}}, {.fused = true, .fusedLog = fusedLog});
    manager->process(buffer(sweep(chunk2240)));
    EXPECT_EQ(manager->getPartialTranscript(), "w5");
    EXPECT_THAT(modelLog->jointQueries(), IsEmpty());
    EXPECT_THAT(modelLog->predictionTokens(), IsEmpty());
    EXPECT_FALSE(fusedLog->jointQueries().empty());
}

TEST_F(StreamingNemotronTest, MetadataSetsTheChunkAndTheName) {
    NemotronModelFolderOptions options;
    // The numbers must agree with one another: 560 ms is 8960 samples, or 56 mel frames of 160;
    // the 9 carried frames make 65; and 56 / 8 gives the 7 encoder frames set below.
    options.metadata = R"({"chunk_ms": 560, "chunk_mel_frames": 56, "total_mel_frames": 65})";
    options.encoder.totalMelFrames = 65;
    options.encoder.outputFrames = 7;
    StreamingNemotronAsrManager unloaded;
    EXPECT_EQ(unloaded.displayName(), "Nemotron 0.6B (2240ms)");
    EXPECT_EQ(unloaded.getPartialTranscript(), "");
    const auto manager = recognizer({}, options);
    EXPECT_EQ(manager->displayName(), "Nemotron 0.6B (560ms)");
    // One sample short of 8960, so the only encoder call is still the probe. The single sample
    // that follows completes the chunk.
    manager->process(buffer(sweep(8959)));
    EXPECT_EQ(encoderLog->calls().size(), 1u);
    manager->process(buffer(sweep(1)));
    EXPECT_EQ(encoderLog->calls().size(), 2u);
    EXPECT_EQ(encoderLog->calls().back().melShape, (MLShape{1, 128, 65}));
}

TEST_F(StreamingNemotronTest, TheLoadTimeProbeRefusesAnEncoderOfZeros) {
    NemotronModelFolderOptions zeros;
    zeros.encoder.allZero = true;
    try {
        recognizer({}, zeros);
        ADD_FAILURE() << "an encoder of zeros loaded";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::encoderInstantiationFailed);
        EXPECT_EQ(std::string(error.what()),
                  "Encoder ANE program failed to instantiate: Nemotron int8 encoder returned "
                  "all-zero output on a load-time probe \xE2\x80\x94 the ANE program did not "
                  "instantiate (see CoreML ANEProgramProcessRequestDirect status=0x12). This is "
                  "the iPadOS cold-start failure in issue #739; re-download or update the "
                  "encoder model.");
    }
    // The probe's input: element k is (k mod 17) x 0.01 + 0.1.
    const auto probe = encoderLog->calls().front();
    // The log records mel band 0 only, whose first entries are also the first elements of the flat
    // array, so frames 0 and 1 stand for k = 0 and k = 1.
    EXPECT_FLOAT_EQ(probe.melBandZero[0], 0.1f);
    EXPECT_FLOAT_EQ(probe.melBandZero[1], 0.1f + 0.01f);

    NemotronModelFolderOptions missing;
    missing.encoder.omittedOutputs = {"encoded"};
    // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the error.
    // A load that succeeded would fail the test as well.
    EXPECT_THROW(
        {
            try {
                recognizer({}, missing);
            } catch (const ASRError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "ASR processing failed: Encoder probe produced no `encoded` output");
                throw;
            }
        },
        ASRError);
}

TEST_F(StreamingNemotronTest, BufferingNeedsNoModelsButDecodingDoes) {
    StreamingNemotronAsrManager manager;
    EXPECT_THROW(manager.process(buffer(sweep(chunk2240))), ASRError);
    EXPECT_THROW(manager.processBufferedAudio(), ASRError);
    EXPECT_THROW(manager.finish(), ASRError);
    manager.appendAudio(buffer(sweep(100)));
    EXPECT_EQ(manager.getPartialTranscript(), "");
}

TEST_F(StreamingNemotronTest, FinishDecodesEveryChunkThenThePaddedRest) {
    const auto manager = recognizer({{{0, 1}, 5}, {{1, 1}, 6}, {{2, 1}, 7}});
    // Two whole chunks and 1000 samples over. Token 7 is scripted for the third chunk, so it is
    // heard only if the remainder is padded and decoded; with the probe that makes four encoder
    // calls.
    manager->appendAudio(buffer(sweep(2 * chunk2240 + 1000)));
    EXPECT_EQ(manager->finish(), "w5 w6 w7");
    EXPECT_EQ(encoderLog->calls().size(), 4u);
}

TEST_F(StreamingNemotronTest, AChunkThatFailsPartWayChangesNothingAndIsDecodedAgain) {
    // A shared counter, because the script may be copied on its way into the models and the copies
    // must agree that the one failure has been spent.
    auto failures = std::make_shared<int>(1);
    NemotronModelFolderOptions options;
    const auto folder = root / "failing";
    options.encoder.log = encoderLog;
    options.vocabulary = words();
    const auto speech = hears({{{0, 1}, 5}, {{1, 1}, 6}, {{1, 6}, 7}});
    options.script = [speech, failures](const JointQuery& query) {
        // The failure comes after token 6 was already emitted at frame 1 of this chunk, so the
        // decoder has real work to undo: the transcript must fall back to "w5", and the retry must
        // not give "w6" twice.
        if (query.window == 1 && query.frame == 4 && *failures > 0) {
            --*failures;
            throw std::runtime_error("joint failed");
        }
        return speech(query);
    };
    testsupport::streaming::writeNemotronModelFolder(folder, options);
    StreamingNemotronAsrManager manager;
    manager.loadModels(folder);
    EXPECT_THROW(manager.process(buffer(sweep(2 * chunk2240))), std::exception);
    EXPECT_EQ(manager.getPartialTranscript(), "w5");
    // The second chunk is still buffered and decodes against the caches it had.
    manager.processBufferedAudio();
    EXPECT_EQ(manager.getPartialTranscript(), "w5 w6 w7");
    const auto calls = encoderLog->calls();
    // The failed attempt and the retry saw the same chunk count, so the failed one did not store
    // the encoder's new caches.
    EXPECT_EQ(calls[calls.size() - 1].window, calls[calls.size() - 2].window);
    const auto timings = manager.getTokenTimings();
    EXPECT_DOUBLE_EQ(timings[1].startTime, (framesPerChunk + 1) * 0.08);
}

TEST_F(StreamingNemotronTest, AChunkWithoutFramesEmitsNothingButTheCachesMoveOn) {
    NemotronModelFolderOptions options;
    // With the probe as call 0, the first chunk is call 1 and still has frames; the second and
    // third have none, so token 6 is never asked for.
    options.encoder.framelessFromCall = 2;
    const auto manager = recognizer({{{0, 1}, 5}, {{1, 1}, 6}}, options);
    int partials = 0;
    manager->setPartialCallback([&](const std::string&) { ++partials; });
    manager->process(buffer(sweep(3 * chunk2240)));
    EXPECT_EQ(partials, 1);
    EXPECT_EQ(manager->getPartialTranscript(), "w5");
    const auto calls = encoderLog->calls();
    ASSERT_EQ(calls.size(), 4u);
    // The third chunk is window 2, so the caches returned with the frameless second chunk were
    // kept.
    EXPECT_EQ(calls[3].window, 2);
}

TEST(NemotronChunkTensorsTest, TheTokenIsTheFirstLargestLogit) {
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    // FloatOutput is built inside the helper, so the int32 refusal at the end is raised there,
    // before tokenOf is reached.
    const auto logits = [](std::vector<float> values, MLMultiArrayDataType type) {
        auto array = MLMultiArray::make({1, 1, 1, static_cast<std::int64_t>(values.size())}, type);
        for (std::size_t i = 0; i < values.size(); ++i) {
            array->setValue(static_cast<std::int64_t>(i), values[i]);
        }
        return sonavex::FloatOutput(array, "logits");
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(sonavex::NemotronChunkTensors::tokenOf(
                  logits({0.1f, 0.7f, 0.7f, 0.2f}, MLMultiArrayDataType::float32)),
              1);
    EXPECT_EQ(
        sonavex::NemotronChunkTensors::tokenOf(logits({nan, nan}, MLMultiArrayDataType::float32)),
        0);
    // A leading NaN must not win. A plain search that starts from element 0 and asks whether a
    // later value is greater would stay on the NaN, because comparisons with NaN are false.
    EXPECT_EQ(sonavex::NemotronChunkTensors::tokenOf(
                  logits({nan, -5.0f, 3.0f}, MLMultiArrayDataType::float32)),
              2);
    EXPECT_EQ(
        sonavex::NemotronChunkTensors::tokenOf(logits({0.5f, 2.0f}, MLMultiArrayDataType::float16)),
        1);
    EXPECT_THROW(sonavex::NemotronChunkTensors::tokenOf(logits({}, MLMultiArrayDataType::float32)),
                 ASRError);
    EXPECT_THROW(logits({1.0f}, MLMultiArrayDataType::int32), ASRError);
}

}  // namespace
