// The streaming Sortformer diarizer end to end with a scripted main model that hears a tone per
// speaker: chunks from audio in pieces of any size, the whole-recording path, finalization,
// failures that change nothing, enrollment, the lifecycle around the models, the high-context
// geometry, refused sample rates and the model's own geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/Sortformer/SortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Shared/AudioConverterError.h"
#include "SonavexTestSupport/ScriptedSortformerModel.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::SortformerConfig;
using sonavex::SortformerDiarizer;
using sonavex::SortformerError;
using sonavex::SortformerModels;
using namespace testsupport::sortformer;

namespace {

// One stretch of a recording: a speaker's tone, or silence (speaker −1).
struct Stretch {
    int speaker;
    double seconds;
};

// Renders the stretches one after another at the given rate. Time is taken from the number of
// samples written so far, so a tone's phase follows its position in the whole recording and not in
// its stretch. Each call starts again at time zero.
std::vector<float> recording(const std::vector<Stretch>& stretches, double rate = 16000) {
    std::vector<float> samples;
    for (const auto& stretch : stretches) {
        // Rounding matters because a product such as 1.04 × 16000 may land just below a whole
        // number. Truncating would lose a sample, and several tests depend on exact sample counts.
        const auto count = static_cast<std::size_t>(std::lround(stretch.seconds * rate));
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(samples.size()) / rate;
            samples.push_back(
                stretch.speaker < 0
                    ? 0.0f
                    : static_cast<float>(0.3 * std::sin(2 * std::numbers::pi *
                                                        speakerToneHz[stretch.speaker] * t)));
        }
    }
    return samples;
}

// A segment reduced to what the tests compare: the speaker slot and a half-open range of model
// frames. The defaulted equality lets whole lists of turns be compared.
struct Turn {
    std::int64_t slot;
    std::int64_t start;
    std::int64_t end;
    bool operator==(const Turn&) const = default;
};

// The test library finds this function by argument-dependent lookup and uses it to print turns
// when a comparison fails.
void PrintTo(const Turn& turn, std::ostream* out) {
    *out << "slot " << turn.slot << " [" << turn.start << ", " << turn.end << ")";
}

// Turns come out grouped by slot, in the order the speaker map is walked, and not sorted by time
// across speakers.
std::vector<Turn> finalizedTurns(const sonavex::DiarizerTimeline& timeline) {
    std::vector<Turn> turns;
    for (const auto& [slot, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            turns.push_back({slot, segment.startFrame, segment.endFrame});
        }
    }
    return turns;
}

// Builds scripted models and diarizers that share one call log and one log capture per test. Both
// accumulate, so a test with several diarizers sees the calls and messages of all of them
// together.
class SortformerDiarizerTest : public ::testing::Test {
  protected:
    // Writes a model package to disk and loads it through the real loader. The options are a copy,
    // and the audio-driven speakers and the shared log are set here whatever the caller passed.
    SortformerModels models(MainModelOptions options = {},
                            const SortformerConfig& config = SortformerConfig::defaultConfig()) {
        options.speakersFromAudio = true;
        options.log = log;
        // Numbering the packages keeps a second model in the same test from being written over the
        // first.
        const auto package = folder.path() / ("main" + std::to_string(++packages) + ".mlpackage");
        writeSortformerModel(package, config, options);
        return SortformerModels::load(config, package, platform::ml::MLComputeUnits::cpuOnly);
    }

    // The same configuration goes to the model and the diarizer, so their geometries agree. Tests
    // that want a disagreement build the diarizer themselves and override the model's metadata.
    std::unique_ptr<SortformerDiarizer> diarizer(
        MainModelOptions options = {},
        const SortformerConfig& config = SortformerConfig::defaultConfig()) {
        auto made = std::make_unique<SortformerDiarizer>(config);
        made->initialize(models(options, config));
        return made;
    }

    // True if any message captured in this category so far contains the text. An expectation that
    // something was not logged must therefore come before the step that logs it.
    bool logged(const std::string& text) const {
        const auto lines = capture.messages("SortformerDiarizerPipeline");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    testsupport::TemporaryDirectory folder;
    const std::shared_ptr<SortformerLog> log = std::make_shared<SortformerLog>();
    platform::log::ScopedLogCapture capture;
    int packages = 0;
};

// Speaker 0 for 2 s, silence for 1 s, speaker 1 for 2.5 s, then 0.5 s of silence.
const std::vector<Stretch> conversation = {{0, 2.0}, {-1, 1.0}, {1, 2.5}, {-1, 0.5}};

}  // namespace

TEST_F(SortformerDiarizerTest, TheFirstChunkNeedsItsWholeCoreAndRightContext) {
    auto streaming = diarizer();
    // The first chunk has 48 + 56 = 104 mel frames, and the last of them needs real samples up to
    // 103 × 160 + 200 = 16,680. These 1.04 s are 16,640 samples, 40 short; the next 160 complete
    // the chunk.
    EXPECT_FALSE(streaming->process(recording({{0, 1.04}}), std::nullopt));
    const auto update = streaming->process(recording({{0, 0.01}}), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.finalizedFrameCount, 6);
    // The tentative frames are the chunk's seven right-context frames. They are provisional, which
    // is why the processed count below is 6 and not 13.
    EXPECT_EQ(update->chunkResult.tentativeFrameCount, 7);
    EXPECT_EQ(update->chunkResult.startFrame, 0);
    // The length passed to the model leaves out the left context the first chunk lacks: 104
    // instead of the full 112.
    EXPECT_EQ(log->calls().at(0).chunkLength, 104);
    EXPECT_EQ(streaming->numFramesProcessed(), 6);
}

TEST_F(SortformerDiarizerTest, PiecesOfAnySizeAndTheWholeRecordingGiveTheSameTurns) {
    const auto audio = recording(conversation);
    std::vector<std::vector<Turn>> results;
    std::vector<std::vector<float>> predictions;
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{160}, std::size_t{1000}, std::size_t{16000}, audio.size()}) {
        auto streaming = diarizer();
        for (std::size_t at = 0; at < audio.size(); at += piece) {
            streaming->addAudio(std::span(audio).subspan(at, std::min(piece, audio.size() - at)),
                                std::nullopt);
            // With one-sample pieces a pass runs only every 4000 samples, which keeps 96,000
            // additions affordable. Larger pieces are processed after each addition.
            if (piece > 1 || at % 4000 == 0) {
                streaming->process();
            }
        }
        // Picks up what was added since the last pass; with one-sample pieces that is the final
        // 3999 samples.
        streaming->process();
        streaming->finalizeSession();
        // After finalization the diarizer's own counter and the timeline must agree, or later
        // frame positions would drift apart.
        EXPECT_EQ(streaming->numFramesProcessed(), streaming->timeline()->numFinalizedFrames());
        results.push_back(finalizedTurns(*streaming->timeline()));
        predictions.push_back(streaming->timeline()->finalizedPredictions());
    }
    auto whole = diarizer();
    // The fourth argument asks for finalization at the end, so this run needs no finalizeSession
    // call to be comparable with the streamed ones.
    results.push_back(
        finalizedTurns(*whole->processComplete(audio, std::nullopt, std::nullopt, true, nullptr)));
    predictions.push_back(whole->timeline()->finalizedPredictions());

    // Speaker 0 from 0 s to about 2 s, speaker 1 from about 3 s to about 5.5 s, in 0.08 s frames.
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[0][0].slot, 0);
    EXPECT_NEAR(results[0][0].start, 0, 1);
    // Expected borders are seconds ÷ 0.08: 2 s is frame 25, 3 s is 37.5 and 5.5 s is 68.75. One
    // frame of slack covers borders that fall inside a model frame.
    EXPECT_NEAR(results[0][0].end, 25, 1);
    EXPECT_EQ(results[0][1].slot, 1);
    EXPECT_NEAR(results[0][1].start, 37, 1);
    EXPECT_NEAR(results[0][1].end, 69, 1);
    for (std::size_t i = 1; i < results.size(); ++i) {
        // Turns must be identical for all piece sizes, while the raw predictions may differ by a
        // small rounding error. The size check comes first because the inner loop indexes both
        // lists.
        EXPECT_EQ(results[i], results[0]) << "run " << i;
        ASSERT_EQ(predictions[i].size(), predictions[0].size()) << "run " << i;
        for (std::size_t j = 0; j < predictions[0].size(); ++j) {
            ASSERT_NEAR(predictions[i][j], predictions[0][j], 1e-4) << "run " << i << " at " << j;
        }
    }
}

TEST_F(SortformerDiarizerTest, AFailingChunkChangesNothingAndTheCallCanBeRepeated) {
    const auto audio = recording(conversation);
    auto reference = diarizer();
    reference->addAudio(audio, std::nullopt);
    const auto expected = reference->process();
    ASSERT_TRUE(expected);

    // The scripted failure comes after earlier chunks of the same pass have already run, so the
    // test shows that their results are held back until the whole pass succeeds.
    auto failing = diarizer({.failAtCall = 3});
    failing->addAudio(audio, std::nullopt);
    EXPECT_THROW(failing->process(), std::runtime_error);
    // Counter, timeline and streaming state all still look untouched. Had one of them kept the
    // earlier chunks, the repeated pass would count them twice.
    EXPECT_EQ(failing->numFramesProcessed(), 0);
    EXPECT_EQ(failing->timeline()->numFrames(), 0);
    EXPECT_EQ(failing->state().fifoLength, 0);
    // The audio stayed buffered, so no samples are added again. The failure is tied to one call
    // number and does not recur, and the result must equal that of a diarizer that never failed.
    const auto repeated = failing->process();
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->chunkResult.finalizedPredictions,
              expected->chunkResult.finalizedPredictions);
    EXPECT_EQ(failing->numFramesProcessed(), reference->numFramesProcessed());

    // A whole recording failing part-way keeps what the diarizer had, and can be run again.
    auto whole = diarizer({.failAtCall = 5});
    EXPECT_THROW(whole->processComplete(audio, std::nullopt, std::nullopt, true, nullptr),
                 std::runtime_error);
    EXPECT_EQ(whole->state().fifoLength, 0);
    // The reference has already streamed this audio once. Its turns can match a single run only if
    // processComplete starts a new stream instead of appending to the old one.
    EXPECT_EQ(
        finalizedTurns(*whole->processComplete(audio, std::nullopt, std::nullopt, true, nullptr)),
        finalizedTurns(*reference->processComplete(audio, std::nullopt, false, true, nullptr)));
}

TEST_F(SortformerDiarizerTest, FinalizingCountsEveryFrameOnceAndClosesTheStream) {
    auto streaming = diarizer();
    const auto audio = recording(conversation);
    // With finalization turned off, the last right-context frames stay tentative, which leaves
    // finalizeSession something to do.
    streaming->processComplete(audio, std::nullopt, std::nullopt, false, nullptr);
    const auto provisional = streaming->timeline()->numTentativeFrames();
    EXPECT_GT(provisional, 0);
    streaming->finalizeSession();
    EXPECT_EQ(streaming->numFramesProcessed(), streaming->timeline()->numFinalizedFrames());
    EXPECT_EQ(streaming->timeline()->numTentativeFrames(), 0);
    // A second call has nothing left to publish and returns no update instead of counting the tail
    // again.
    EXPECT_FALSE(streaming->finalizeSession());

    // Two additions after the end of the session, but one warning: it is given once per closed
    // session, not once per call.
    streaming->addAudio(audio, std::nullopt);
    streaming->addAudio(audio, std::nullopt);
    EXPECT_FALSE(streaming->process());
    const auto warnings = capture.messages("SortformerDiarizerPipeline");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "Audio added after finalizeSession is ignored; call reset() to start a "
                         "new session"),
              1);
    streaming->reset();
    // One second alone is too short for a first chunk. Nothing coming out here shows that the
    // audio added after finalization was dropped and did not survive the reset; the next 0.05 s
    // bring the total to 16,800 samples, which is enough.
    EXPECT_FALSE(streaming->process(recording({{0, 1.0}}), std::nullopt));
    EXPECT_TRUE(streaming->process(recording({{0, 0.05}}), std::nullopt));

    // Right after initialization there is nothing to publish.
    auto fresh = diarizer();
    EXPECT_FALSE(fresh->finalizeSession());
    EXPECT_FALSE(fresh->finalizeSession());
}

TEST_F(SortformerDiarizerTest, WithoutModelsNothingRuns) {
    SortformerDiarizer bare;
    EXPECT_FALSE(bare.isAvailable());
    // Adding audio is accepted without models. Only the calls that would have to run something
    // throw.
    bare.addAudio(recording({{0, 2.0}}), std::nullopt);
    // Wrapping the calls lets one loop check that each of them reports the same error case.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { bare.process(); },
             [&] { bare.finalizeSession(); },
             [&] {
                 bare.processComplete(recording({{0, 2.0}}), std::nullopt, std::nullopt, true,
                                      nullptr);
             },
             [&] {
                 bare.enrollSpeaker(recording({{0, 2.0}}), std::nullopt, "Ada", false);
             },
         }) {
        try {
            call();
            FAIL() << "ran without models";
        } catch (const SortformerError& error) {
            EXPECT_EQ(error.errorCase(), SortformerError::Case::notInitialized);
        }
    }
    bare.initialize(models());
    EXPECT_TRUE(bare.isAvailable());
    EXPECT_TRUE(bare.process(recording({{0, 1.05}}), std::nullopt));
    // Cleaning up returns the diarizer to its uninitialized behaviour, and initializing it again
    // starts the frame count from zero.
    bare.cleanup();
    EXPECT_THROW(bare.process(), SortformerError);
    bare.initialize(models());
    EXPECT_EQ(bare.numFramesProcessed(), 0);
    EXPECT_TRUE(bare.process(recording({{0, 1.05}}), std::nullopt));
    EXPECT_EQ(log->calls().back().chunkLength, 104);  // a new stream: no left context
    EXPECT_EQ(bare.targetSampleRate(), 16000);
    // The rate is optional, so it is dereferenced here; 1 ÷ 0.08 s gives 12.5 frames per second.
    EXPECT_NEAR(*bare.modelFrameHz(), 12.5, 1e-6);
    EXPECT_EQ(bare.numSpeakers(), 4);
}

TEST_F(SortformerDiarizerTest, AWholeRecordingReportsItsProgressPerChunk) {
    auto whole = diarizer();
    std::vector<std::array<std::int64_t, 3>> progress;
    whole->processComplete(recording({{0, 10.0}}), std::nullopt, std::nullopt, true,
                           [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                               progress.push_back({done, total, chunks});
                           });
    // 19 chunks with whole right contexts, then the last 41 mel frames' chunk.
    ASSERT_EQ(progress.size(), 20u);
    // Progress counts finished cores in samples: one core is 48 × 160 = 7680, and 19 cores are
    // 145,920. The last chunk also finalizes its right context, so the count jumps to the full
    // 160,000.
    EXPECT_EQ(progress[18], (std::array<std::int64_t, 3>{145920, 160000, 19}));
    EXPECT_EQ(progress.back(), (std::array<std::int64_t, 3>{160000, 160000, 20}));
    EXPECT_EQ(progress.front(), (std::array<std::int64_t, 3>{7680, 160000, 1}));
}

TEST_F(SortformerDiarizerTest, EverySecondOfARecordingIsDiarizedOnceToItsEnd) {
    // One voice throughout, so that the timeline's one segment ends where the frames end.
    struct Case {
        const char* what;
        double seconds;
        std::int64_t melFrames;  // (samples + 112) ÷ 160 + 1
    };
    // The lengths are chosen for how they end. 91 frames never fill a first chunk, 151 and 231
    // leave a partial model frame, and 152 is exactly two cores and a whole right context, 2 × 48
    // + 56.
    const Case cases[] = {
        {"shorter than the first chunk", 0.9, 91},
        {"a first chunk and a tail", 1.5, 151},
        {"not a whole number of cores", 2.3, 231},
        {"the last whole right context ends the recording", 1.51, 152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto audio = recording({{2, c.seconds}});
        // Model frames of 8 mel frames, the last one partial.
        const std::int64_t frames = (c.melFrames + 7) / 8;

        auto streaming = diarizer();
        // The two halves are processed separately, so the split falls at a place unrelated to
        // chunk borders.
        streaming->addAudio(std::span(audio).first(audio.size() / 2), std::nullopt);
        streaming->process();
        streaming->addAudio(std::span(audio).subspan(audio.size() / 2), std::nullopt);
        streaming->process();
        streaming->finalizeSession();
        ASSERT_FALSE(log->calls().empty());
        // Left context and cores are multiples of 8 mel frames, so any remainder of the recording
        // shows up only in the last chunk. For 151 frames that chunk has 8 + 48 + 55 = 111, and
        // both leave 7.
        EXPECT_EQ(log->calls().back().chunkLength % 8, c.melFrames % 8);
        const auto& timeline = *streaming->timeline();
        EXPECT_EQ(timeline.numFinalizedFrames(), frames);
        EXPECT_EQ(streaming->numFramesProcessed(), frames);
        EXPECT_EQ(finalizedTurns(timeline), (std::vector<Turn>{{2, 0, frames}}));

        auto whole = diarizer();
        whole->processComplete(audio, std::nullopt, std::nullopt, true, nullptr);
        EXPECT_EQ(whole->numFramesProcessed(), frames);
        // Here the streamed and the whole-recording predictions must be equal to the bit, without
        // a tolerance.
        EXPECT_EQ(whole->timeline()->finalizedPredictions(), timeline.finalizedPredictions());
    }
}

TEST_F(SortformerDiarizerTest, EnrollmentNamesTheSlotTheVoiceLandsIn) {
    auto streaming = diarizer();
    const auto ada = streaming->enrollSpeaker(recording({{1, 3.0}}), std::nullopt, "Ada", false);
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->index(), 1);
    EXPECT_EQ(ada->description(), "Ada");
    // Three seconds hold five complete chunks: the fifth ends at mel frame 5 × 48 + 56 = 296,
    // while a sixth would need 344. Each leaves 6 core frames in the FIFO, which gives the 30 in
    // the message.
    EXPECT_EQ(log->calls().size(), 5u);
    EXPECT_TRUE(
        logged("Enrolled speaker named 'Ada' with 48000 samples (3.0s), spkcache=0, fifo=30"));
    // Enrollment clears the timeline and the frame count but keeps the streaming state. The FIFO
    // is what lets the model place the same voice in the same slot later.
    EXPECT_EQ(streaming->numFramesProcessed(), 0);
    EXPECT_FALSE(streaming->timeline()->hasSegments());
    EXPECT_EQ(streaming->state().fifoLength, 30);

    // The minimum is one core plus its right context, (6 + 7) × 0.08 = 1.04 s. Shorter audio is
    // refused with a message instead of an exception.
    EXPECT_FALSE(streaming->enrollSpeaker(recording({{1, 1.0}}), std::nullopt, "Bea", false));
    EXPECT_TRUE(
        logged("Failed to enroll speaker named 'Bea': not enough audio was provided. "
               "Please provide at least 1.04 seconds of speech."));
    // The same voice lands in slot 1 again, which already has a name. Without permission to
    // overwrite, the call returns nothing and the old name stays.
    EXPECT_FALSE(streaming->enrollSpeaker(recording({{1, 3.0}}), std::nullopt, "Bea", false));
    EXPECT_TRUE(
        logged("Failed to enroll speaker named 'Bea': diarizer matched existing speaker "
               "'Ada' at index 1 and overwritingAssignedSpeakerName=false"));
    EXPECT_EQ(ada->description(), "Ada");
    // With overwriting allowed the very same speaker object is returned, so the pointer obtained
    // earlier shows the new name.
    EXPECT_EQ(streaming->enrollSpeaker(recording({{1, 3.0}}), std::nullopt, "Bea", true), ada);
    EXPECT_EQ(ada->description(), "Bea");
    EXPECT_FALSE(
        streaming->enrollSpeaker(recording({{-1, 3.0}}), std::nullopt, std::nullopt, false));
    EXPECT_TRUE(logged("Failed to enroll speaker (no name) because no speech detected"));
    EXPECT_FALSE(streaming->enrollSpeaker({}, std::nullopt, "Cy", false));

    // The enrolled speaker keeps her name through a whole recording of the untouched stream.
    const auto timeline = streaming->processComplete(recording(conversation), std::nullopt,
                                                     std::nullopt, true, nullptr);
    EXPECT_EQ(timeline->speakers().at(1)->description(), "Bea");
    EXPECT_TRUE(timeline->speakers().at(1)->hasSegments());
}

TEST_F(SortformerDiarizerTest, OtherRatesAreResampledAndAMismatchedModelIsReported) {
    auto streaming = diarizer();
    // 57,600 samples at 48 kHz become about 19,200 at 16 kHz, enough for one chunk of 6 frames.
    // Taken as 16 kHz audio they would fill six chunks and finalize 36 frames, so the count proves
    // the resampling.
    const auto update = streaming->process(recording({{0, 1.2}}, 48000), 48000.0);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.finalizedFrameCount, 6);

    SortformerDiarizer mismatched;
    auto other = SortformerConfig::balancedV2_1();
    // Only the metadata claims the balanced geometry; the package itself is written for the
    // default one. The difference is logged but does not stop the model from being used, as the
    // last expectation shows.
    mismatched.initialize(models({.metadata = sortformerMetadata(other)}));
    EXPECT_TRUE(
        logged("diarizer(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188) "
               "vs model(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=188, spkcacheLen=188)"));
    EXPECT_TRUE(mismatched.process(recording({{0, 1.05}}), std::nullopt));
}

TEST_F(SortformerDiarizerTest, CancellationStopsAPassBetweenChunksChangingNothing) {
    auto streaming = diarizer();
    streaming->addAudio(recording(conversation), std::nullopt);
    {
        // Stop is requested before the scope opens, so the first check inside either call throws.
        // The braces end the scope before the later pass, which would otherwise be cancelled as
        // well.
        std::stop_source stop;
        stop.request_stop();
        const platform::concurrency::CancellationScope cancelled(stop.get_token());
        EXPECT_THROW(streaming->process(), platform::concurrency::CancellationError);
        EXPECT_THROW(streaming->processComplete(recording(conversation), std::nullopt, std::nullopt,
                                                true, nullptr),
                     platform::concurrency::CancellationError);
    }
    EXPECT_EQ(streaming->numFramesProcessed(), 0);
    EXPECT_EQ(streaming->timeline()->numFrames(), 0);
    // The buffered audio survived both cancelled calls, the whole-recording one included, so this
    // pass starts at frame 0 without any new samples.
    const auto update = streaming->process();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.startFrame, 0);
    EXPECT_GT(update->chunkResult.finalizedFrameCount, 0);
}

TEST_F(SortformerDiarizerTest, ModelLengthsOutsideTheEmbeddingsAreHeldToThem) {
    // A negative length leaves no core: the chunk is refused, and nothing changes.
    auto negative = diarizer({.chunkLengthOverride = -5});
    negative->addAudio(recording({{0, 2.0}}), std::nullopt);
    try {
        negative->process();
        FAIL();
    } catch (const SortformerError& error) {
        EXPECT_EQ(error.errorCase(), SortformerError::Case::insufficientChunkLength);
    }
    EXPECT_EQ(negative->numFramesProcessed(), 0);
    // A length beyond the embeddings reads only the embeddings there are.
    auto absurd = diarizer({.chunkLengthOverride = 1'000'000});
    EXPECT_TRUE(absurd->process(recording({{0, 1.05}}), std::nullopt));
    // The FIFO receives just the core. Had the absurd length been taken at face value, more than 6
    // frames would have been counted as stored.
    EXPECT_EQ(absurd->state().fifoLength, 6);
}

TEST_F(SortformerDiarizerTest, TheHighContextGeometryRunsItsLongChunks) {
    const auto& config = SortformerConfig::highContextV2_1();
    auto streaming = diarizer({}, config);
    // A chunk needs 340 core and 40 right-context model frames: 3040 mel frames, the last of
    // which needs real samples up to 486,440.
    EXPECT_FALSE(streaming->process(recording({{0, 30.40}}), std::nullopt));
    // 486,400 + 160 = 486,560 samples, past the 486,440 the last mel frame needs.
    const auto first = streaming->process(recording({{0, 0.01}}), std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->chunkResult.startFrame, 0);
    EXPECT_EQ(first->chunkResult.finalizedFrameCount, 340);
    EXPECT_EQ(first->chunkResult.tentativeFrameCount, 40);
    ASSERT_EQ(log->calls().size(), 1u);
    // The input array keeps its full size of 3048 rows even though the first chunk fills 3040 of
    // them; the separate length tells the model how many rows count.
    EXPECT_EQ(log->calls()[0].chunk.size(), 3048u * 128u);
    EXPECT_EQ(log->calls()[0].chunkLength, 3040);

    // The next core of 340 model frames brings the second chunk, with its left context.
    const auto second = streaming->process(recording({{0, 27.2}}), std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->chunkResult.startFrame, 340);
    EXPECT_EQ(second->chunkResult.finalizedFrameCount, 340);
    EXPECT_EQ(log->calls().at(1).chunkLength, 3048);
    // One core of 340 frames is far larger than the FIFO of 40 and the cache of 188, so both
    // limits hold only if older frames are moved on and condensed.
    EXPECT_LE(streaming->state().spkcacheLength, config.spkcacheLen);
    EXPECT_LE(streaming->state().fifoLength, config.fifoLen);

    // The last 322 mel frames after the second core make a last chunk: 41 frames of 8.
    streaming->finalizeSession();
    EXPECT_EQ(log->calls().back().chunkLength, 8 + 322);
    // Two cores of 340 plus the last 41 frames make 721. The 41 come from 322 ÷ 8 = 40.25, rounded
    // up.
    EXPECT_EQ(streaming->numFramesProcessed(), 721);
    const auto turns = finalizedTurns(*streaming->timeline());
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].slot, 0);
    EXPECT_EQ(turns[0].start, 0);
    EXPECT_NEAR(turns[0].end, 721, 1);

    // The minimum follows the configuration: (340 + 40) × 0.08 = 30.40 s here, against 1.04 s for
    // the default geometry.
    EXPECT_FALSE(streaming->enrollSpeaker(recording({{0, 1.0}}), std::nullopt, "Ada", false));
    EXPECT_TRUE(
        logged("Failed to enroll speaker named 'Ada': not enough audio was provided. "
               "Please provide at least 30.40 seconds of speech."));
}

TEST_F(SortformerDiarizerTest, EnrollingOverASessionWithSegmentsClearsThemFirst) {
    const std::string warning =
        "Trying to enroll a speaker while timeline has segments; timeline will be reset";
    auto streaming = diarizer();
    ASSERT_TRUE(streaming->process(recording(conversation), std::nullopt));
    ASSERT_TRUE(streaming->timeline()->hasSegments());
    EXPECT_FALSE(logged(warning));

    // Speaker 1 already has an unnamed slot from the session: it is named without complaint.
    const auto ada = streaming->enrollSpeaker(recording({{1, 3.0}}), std::nullopt, "Ada", false);
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->index(), 1);
    EXPECT_EQ(ada->description(), "Ada");
    const auto lines = capture.messages("SortformerDiarizerPipeline");
    const auto warned = std::find(lines.begin(), lines.end(), warning);
    const auto enrolled = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Enrolled speaker named 'Ada'");
    });
    ASSERT_NE(warned, lines.end());
    // The positions in the log show the order of events: the warning comes before the enrollment
    // is reported.
    EXPECT_LT(warned, enrolled);
    EXPECT_FALSE(streaming->timeline()->hasSegments());
    EXPECT_EQ(streaming->timeline()->numFrames(), 0);
    EXPECT_EQ(streaming->numFramesProcessed(), 0);

    // The timeline is empty now: a second enrollment has nothing to warn about.
    ASSERT_TRUE(streaming->enrollSpeaker(recording({{0, 3.0}}), std::nullopt, "Bo", false));
    const auto after = capture.messages("SortformerDiarizerPipeline");
    // The capture spans the whole test, so a count of one means that the second enrollment added
    // no warning.
    EXPECT_EQ(std::count(after.begin(), after.end(), warning), 1);

    // Audio afterwards starts a new stream, whose first chunk has no left context.
    const auto update = streaming->process(recording({{1, 1.05}}), std::nullopt);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->chunkResult.startFrame, 0);
    EXPECT_EQ(log->calls().back().chunkLength, 104);
}

TEST_F(SortformerDiarizerTest, SampleRatesOfZeroOrBelowAreRefusedBeforeAnythingIsBuffered) {
    const auto audio = recording({{0, 1.05}});
    // Zero, an ordinary negative rate and negative infinity are all refused alike, each on a
    // diarizer of its own.
    for (const double rate : {0.0, -16000.0, -std::numeric_limits<double>::infinity()}) {
        auto streaming = diarizer();
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"addAudio", [&] { streaming->addAudio(audio, rate); }},
            {"process", [&] { streaming->process(audio, rate); }},
            {"processComplete",
             [&] { streaming->processComplete(audio, rate, std::nullopt, true, nullptr); }},
            {"enrollSpeaker", [&] { streaming->enrollSpeaker(audio, rate, "Ada", false); }},
        };
        // All four ways of passing audio in must report the same error case, so none of them may
        // skip the rate check.
        for (const auto& [name, call] : calls) {
            try {
                call();
                ADD_FAILURE() << name << " took a rate of " << rate;
            } catch (const sonavex::AudioConverterError& error) {
                EXPECT_EQ(error.errorCase(),
                          sonavex::AudioConverterError::Case::failedToCreateSourceFormat)
                    << name << " at " << rate;
            }
        }
        // None of the refused audio reached the stream or the state.
        EXPECT_TRUE(log->calls().empty()) << rate;
        EXPECT_EQ(streaming->state().fifoLength, 0) << rate;
        // These 16,640 samples are just too few for a first chunk. If any of the refused audio had
        // been buffered, an update would come out here.
        EXPECT_FALSE(streaming->process(recording({{0, 1.04}}), std::nullopt)) << rate;
        EXPECT_EQ(streaming->numFramesProcessed(), 0) << rate;
    }
}

TEST_F(SortformerDiarizerTest, DamagedGeometryInTheModelIsNotReportedAsAMismatch) {
    const std::string mismatch = "Sortformer config mismatch";
    auto damaged = sortformerMetadata(SortformerConfig::defaultConfig());
    // The second character is the letter O, so the value is not a number. An unreadable value is
    // left out of the comparison instead of counting as a difference.
    damaged["fifo_len"] = "4O";
    SortformerDiarizer withDamage;
    withDamage.initialize(models({.metadata = damaged}));
    // Has to be checked before the second model is initialized, because that one does log a
    // mismatch into the same capture.
    EXPECT_FALSE(logged(mismatch));
    EXPECT_TRUE(withDamage.process(recording({{0, 1.05}}), std::nullopt));

    // A signed value is read as a number, and differs from the diarizer's.
    auto negative = sortformerMetadata(SortformerConfig::defaultConfig());
    negative["fifo_len"] = "-40";
    SortformerDiarizer withNegative;
    withNegative.initialize(models({.metadata = negative}));
    // The sign is kept in the message, so the log shows the value as the model states it. The
    // model still runs afterwards.
    EXPECT_TRUE(
        logged("vs model(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=-40, spkcacheLen=188)"));
    EXPECT_TRUE(withNegative.process(recording({{0, 1.05}}), std::nullopt));
}
