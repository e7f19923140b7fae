// The LS-EEND diarizer end to end on scripted recurrent models: attaching a model, the warm-up
// rows after each new stream, pieces against whole recordings and files, two speakers, other
// sample rates, enrollment with its slot choice and its refusals, failed runs that leave the
// stream as it was, and calls from two threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDEnrollmentSlot.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Shared/AudioConverterError.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "SonavexTestSupport/ScriptedLSEENDModel.h"
#include "TestSupport/TemporaryDirectory.h"

using platform::ml::MLComputeUnits;
using sonavex::DiarizerSegment;
using sonavex::DiarizerTimeline;
using sonavex::DiarizerTimelineConfig;
using sonavex::LSEENDDiarizer;
using sonavex::LSEENDError;
using sonavex::LSEENDMetadata;
using sonavex::LSEENDModel;
using namespace testsupport::lseend;

namespace {

// A segment as (slot, first frame, end frame).
struct SpeakerSpan {
    std::int64_t slot, start, end;
    bool operator==(const SpeakerSpan&) const = default;
};

// Lets a failed comparison print slots and frames instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SpeakerSpan& span) {
    return out << "{" << span.slot << ", " << span.start << ", " << span.end << "}";
}

// Takes finalized segments alone, grouped by speaker in the order the timeline lists them.
// Tentative segments do not appear.
std::vector<SpeakerSpan> spans(const DiarizerTimeline& timeline) {
    std::vector<SpeakerSpan> result;
    for (const auto& [slot, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            result.push_back({slot, segment.startFrame, segment.endFrame});
        }
    }
    return result;
}

// Compares position by position: the number of segments and the slots must match exactly, while
// start and end may each be off by slack frames. With a slack of 1, {1, 11, 29} is near {1, 10,
// 30}.
bool near(const std::vector<SpeakerSpan>& actual, const std::vector<SpeakerSpan>& expected,
          std::int64_t slack) {
    if (actual.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i].slot != expected[i].slot ||
            std::abs(actual[i].start - expected[i].start) > slack ||
            std::abs(actual[i].end - expected[i].end) > slack) {
            return false;
        }
    }
    return true;
}

class LSEENDDiarizerTest : public ::testing::Test {
  protected:
    // Writes a new scripted model under a name of its own, so diarizers in one test do not share a
    // model file or its scripted failures.
    std::shared_ptr<LSEENDModel> model(const LSEENDMetadata& metadata,
                                       ScriptedLSEENDOptions options = {}) {
        const auto path = folder / ("model" + std::to_string(++models) + ".mlmodelc");
        writeLSEENDModel(path, metadata, std::move(options));
        return std::make_shared<LSEENDModel>(path, MLComputeUnits::cpuOnly);
    }

    // 1 s of silence, slot 1 for 2 s, 0.5 s of silence, slot 3 for 2 s, 1 s of silence.
    std::vector<float> twoSpeakers(double rate = 0) const {
        // 6.5 s make 104000 samples at 16 kHz. With frames of 0.1 s, slot 1 speaks in frames 10 to
        // 30 and slot 3 in frames 35 to 55.
        return scriptedAudio(metadata, {{{}, 1.0}, {1, 2.0}, {{}, 0.5}, {3, 2.0}, {{}, 1.0}}, rate);
    }

    // A chunk is 2 frames of 10 hops of 160 samples, so 3200 samples, and one warm-up row is
    // dropped at the start of a stream.
    const LSEENDMetadata metadata = lseendGeometry(2, 10, 10, 1);
    testsupport::TemporaryDirectory folder;
    int models = 0;
};

}  // namespace

TEST_F(LSEENDDiarizerTest, AttachingAModelSetsTheTimelineFromItsGeometry) {
    LSEENDDiarizer bare;
    EXPECT_EQ(bare.timeline()->config().numSpeakers, 1);
    EXPECT_EQ(bare.timeline()->config().frameDurationSeconds, 0.1f);
    EXPECT_FALSE(bare.isAvailable());
    EXPECT_FALSE(bare.targetSampleRate());
    // Empty audio is accepted without a model, whereas a single sample below is refused.
    bare.addAudio({}, std::nullopt);

    const float sample = 0.1f;
    const std::vector<std::function<void()>> needModel{
        [&] { bare.addAudio(std::span(&sample, 1), std::nullopt); },
        [&] { bare.process(); },
        [&] { bare.finalizeSession(); },
        [&] { bare.processComplete(std::span(&sample, 1), std::nullopt, std::nullopt, true, {}); },
        [&] { bare.enrollSpeaker(std::span(&sample, 1), std::nullopt, "Ana", false); },
    };
    for (const auto& call : needModel) {
        // Caught by hand because the error case is checked too, not just the type.
        try {
            call();
            ADD_FAILURE();
        } catch (const LSEENDError& error) {
            EXPECT_EQ(error.errorCase(), LSEENDError::Case::notInitialized);
        }
    }

    // The speaker count and frame duration contradict the model on purpose: the model's values
    // replace them, while the onset threshold, which the model does not set, stays.
    DiarizerTimelineConfig settings;
    settings.numSpeakers = 9;
    settings.frameDurationSeconds = 0.5f;
    settings.onsetThreshold = 0.7f;
    auto geometry = lseendGeometry(3, 4, 12, 2);
    geometry.frameDurationSeconds = 0.04f;
    LSEENDDiarizer diarizer(model(geometry), settings);
    EXPECT_TRUE(diarizer.isAvailable());
    EXPECT_EQ(diarizer.timeline()->config().numSpeakers, 4);
    EXPECT_EQ(diarizer.timeline()->config().frameDurationSeconds, 0.04f);
    EXPECT_EQ(diarizer.timeline()->config().onsetThreshold, 0.7f);
    EXPECT_EQ(diarizer.targetSampleRate(), 16000);
    EXPECT_EQ(diarizer.numSpeakers(), 4);
    // 0.04f is not exactly 0.04, so the expected rate is computed from the same float widened to
    // double and not written as 25.
    EXPECT_DOUBLE_EQ(*diarizer.modelFrameHz(), 1.0 / static_cast<double>(0.04f));

    diarizer.processComplete(twoSpeakers(), std::nullopt, std::nullopt, true, {});
    // Kept to tell whether later calls leave this timeline in place or install another one.
    const auto timeline = diarizer.timeline();
    // Detaching the model takes away what depends on it, but the timeline and its frame count stay
    // readable.
    diarizer.cleanup();
    EXPECT_FALSE(diarizer.isAvailable());
    EXPECT_FALSE(diarizer.numSpeakers());
    EXPECT_FALSE(diarizer.modelFrameHz());
    EXPECT_EQ(diarizer.timeline(), timeline);
    EXPECT_GT(diarizer.numFramesProcessed(), 0);
    EXPECT_THROW(diarizer.process(), LSEENDError);

    diarizer.initialize(model(metadata));
    // A new model brings a new timeline object, so a pointer taken earlier still shows the old
    // results. A reset, in contrast, empties the timeline in place.
    EXPECT_NE(diarizer.timeline(), timeline);
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
}

TEST_F(LSEENDDiarizerTest, TheFirstRowsOfAStreamAreDroppedAcrossAsManyChunksAsTheDelayNeeds) {
    struct Case {
        LSEENDMetadata geometry;
        // Frames each of the first chunks adds to the timeline.
        std::vector<std::int64_t> frames;
    };
    // With chunks of 2 rows and a delay of 3, the first chunk loses both rows, the second loses
    // one and adds 1 frame, and later chunks add 2. A delay of 0 drops nothing.
    const Case cases[] = {
        {lseendGeometry(2, 10, 10, 1), {1, 2, 2}},
        {lseendGeometry(2, 4, 12, 3), {0, 1, 2, 2}},
        {lseendGeometry(3, 4, 12, 0), {3, 3}},
    };
    for (const auto& [geometry, frames] : cases) {
        LSEENDDiarizer diarizer(model(geometry));
        const auto chunk =
            static_cast<std::size_t>(geometry.chunkSize * geometry.subsampling * 160);
        const auto audio = scriptedAudio(geometry, {{2, 10.0}});
        // A hop at a time up to the first chunk, then one chunk at a time.
        std::size_t offset = 0;
        // Going hop by hop finds the exact point where the first chunk is complete, without
        // assuming how much audio it needs. From there, one chunk of audio means one run of the
        // model.
        while (diarizer.framesFedToModel() == 0) {
            diarizer.process(std::span(audio).subspan(offset, 160), std::nullopt);
            offset += 160;
        }
        std::vector<std::int64_t> added{diarizer.numFramesProcessed()};
        for (std::size_t k = 1; k < frames.size(); ++k) {
            const auto before = diarizer.numFramesProcessed();
            // Calling without audio shows that no full chunk is waiting, so the frames counted
            // next come from the chunk fed below.
            EXPECT_FALSE(diarizer.process()) << "no complete chunk yet";
            diarizer.process(std::span(audio).subspan(offset, chunk), std::nullopt);
            offset += chunk;
            added.push_back(diarizer.numFramesProcessed() - before);
        }
        EXPECT_EQ(added, frames) << geometry.convDelay;
        const auto values = diarizer.timeline()->finalizedPredictions();
        // The scripted model marks its warm-up rows with this value. Finding none shows that the
        // right rows were dropped, not merely the right number of them.
        EXPECT_EQ(std::count(values.begin(), values.end(), warmupProbability), 0);
    }
}

TEST_F(LSEENDDiarizerTest, PiecesOfAnySizeGiveTheTimelineOfOneCallAndOfAWholeRecording) {
    const auto audio = twoSpeakers();
    LSEENDDiarizer whole(model(metadata));
    whole.processComplete(audio, std::nullopt, std::nullopt, true, {});
    const auto expected = whole.timeline()->finalizedPredictions();
    // Segment borders may shift by a frame against the script, hence the slack of 1.
    EXPECT_TRUE(near(spans(*whole.timeline()), {{1, 10, 30}, {3, 35, 55}}, 1))
        << ::testing::PrintToString(spans(*whole.timeline()));
    EXPECT_TRUE(whole.isFinalized());

    // The sizes fall inside a hop (37), on two hops (320), on one chunk (3200), just past a chunk
    // (4097) and on the whole recording.
    for (const std::size_t piece :
         {std::size_t{37}, std::size_t{320}, std::size_t{3200}, std::size_t{4097}, audio.size()}) {
        LSEENDDiarizer streamed(model(metadata));
        for (std::size_t offset = 0; offset < audio.size(); offset += piece) {
            streamed.process(
                std::span(audio).subspan(offset, std::min(piece, audio.size() - offset)),
                std::nullopt);
        }
        // Runs the tail that processComplete already ran for the reference, which was asked to
        // finalize.
        streamed.finalizeSession();
        // Equal to the last bit, so the buffering must cut the same chunks whatever the size of
        // the pieces.
        EXPECT_EQ(streamed.timeline()->finalizedPredictions(), expected) << piece;
        EXPECT_EQ(spans(*streamed.timeline()), spans(*whole.timeline())) << piece;
        // Closing a closed session returns nothing and adds no frames.
        EXPECT_FALSE(streamed.finalizeSession());
    }

    // The same recording at 48 kHz, and as a file.
    LSEENDDiarizer resampled(model(metadata));
    resampled.processComplete(twoSpeakers(48000), 48000.0, std::nullopt, true, {});
    // Resampling changes the samples slightly, so segments are compared with a slack and
    // predictions not at all.
    EXPECT_TRUE(near(spans(*resampled.timeline()), spans(*whole.timeline()), 1))
        << ::testing::PrintToString(spans(*resampled.timeline()));
    const auto bytes = sonavex::AudioWAV::data(audio, 16000, false);
    platform::files::writeAtomically(folder / "two.wav", std::string(bytes.begin(), bytes.end()));
    LSEENDDiarizer fromFile(model(metadata));
    fromFile.processComplete(folder / "two.wav", std::nullopt, true, {});
    EXPECT_EQ(spans(*fromFile.timeline()), spans(*whole.timeline()));
}

TEST_F(LSEENDDiarizerTest, AWholeRecordingIsANewStreamWithProgressAndAnOptionalTail) {
    const auto audio = twoSpeakers();
    LSEENDDiarizer diarizer(model(metadata));
    std::vector<std::array<std::int64_t, 3>> progress;
    // The false keeps the session open: complete chunks are run and the remaining audio waits.
    diarizer.processComplete(audio, std::nullopt, std::nullopt, false,
                             [&](std::int64_t done, std::int64_t total, std::int64_t chunks) {
                                 progress.push_back({done, total, chunks});
                             });
    ASSERT_FALSE(progress.empty());
    const std::int64_t perChunk = 160 * 10 * 2;
    // Reports come once per chunk: the samples done grow by 3200, the total stays the same, and
    // the chunk count starts at 1.
    for (std::size_t k = 0; k < progress.size(); ++k) {
        const auto chunks = static_cast<std::int64_t>(k + 1);
        EXPECT_EQ(progress[k],
                  (std::array<std::int64_t, 3>{chunks * perChunk, progress.back()[1], chunks}));
    }
    // The total covers the chunks that will run, not the length of the recording: 104000 samples
    // are 32.5 chunks, so that length could not be reached in whole steps.
    EXPECT_EQ(progress.back()[0], progress.back()[1]);
    EXPECT_FALSE(diarizer.isFinalized());
    const auto openFrames = diarizer.numFramesProcessed();

    // The tail stays for finalizeSession.
    diarizer.finalizeSession();
    EXPECT_GT(diarizer.numFramesProcessed(), openFrames);
    const auto first = diarizer.timeline()->finalizedPredictions();
    // Twice on the same audio: the same frames, the stream and its state started afresh.
    diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(diarizer.timeline()->finalizedPredictions(), first);
    // Predictions lie flat with four slots per frame, so dividing by 4 gives the frames. It also
    // shows that the count restarted and did not add up over both runs.
    EXPECT_EQ(diarizer.numFramesProcessed(), static_cast<std::int64_t>(first.size()) / 4);

    // Audio after the end is still processed; only finalizeSession does nothing.
    EXPECT_FALSE(diarizer.finalizeSession());
    diarizer.addAudio(std::vector<float>(16000, 0.0f), std::nullopt);
    EXPECT_TRUE(diarizer.process());
}

TEST_F(LSEENDDiarizerTest, CallsFromTwoThreadsRunOneAfterTheOther) {
    // A whole recording held at its first progress report while another thread resets the
    // diarizer: the reset waits for the recording and comes last, emptying the timeline, which
    // stays readable meanwhile.
    LSEENDDiarizer diarizer(model(metadata));
    const auto timeline = diarizer.timeline();
    std::promise<void> reported;
    std::promise<void> resume;
    // Waited on inside the progress callback, which holds the recording in the middle of its call
    // until the test lets it go.
    const auto resumed = resume.get_future().share();
    bool firstReport = true;
    std::thread recording([&] {
        diarizer.processComplete(twoSpeakers(), std::nullopt, std::nullopt, true,
                                 [&](std::int64_t, std::int64_t, std::int64_t) {
                                     // Later reports must pass straight through: setting the
                                     // promise a second time would throw.
                                     if (std::exchange(firstReport, false)) {
                                         reported.set_value();
                                         resumed.wait();
                                     }
                                 });
    });
    // From here on the recording is known to be inside processComplete.
    reported.get_future().wait();
    // Reading does not block while the recording is held, and no frames have been added yet
    // although a chunk has already been run.
    EXPECT_EQ(timeline->numFinalizedFrames(), 0);

    std::promise<void> resetting;
    // Atomic because this thread reads it while the other may be writing it.
    std::atomic<bool> resetReturned = false;
    std::thread resetter([&] {
        resetting.set_value();
        diarizer.reset();
        resetReturned = true;
    });
    resetting.get_future().wait();
    EXPECT_FALSE(resetReturned) << "the reset ran inside the recording";
    // Has to come before the joins, since the recording cannot end until it is released and the
    // reset waits for the recording.
    resume.set_value();
    recording.join();
    resetter.join();

    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
    // This is the pointer taken before the recording, so the reset emptied the same timeline
    // instead of replacing it.
    EXPECT_FALSE(timeline->hasSegments());
    EXPECT_TRUE(timeline->speakers().empty());
    EXPECT_FALSE(diarizer.isFinalized());
}

TEST_F(LSEENDDiarizerTest, EnrollmentPrimesASlotAndTheNextRecordingKeepsItsName) {
    LSEENDDiarizer diarizer(model(metadata));
    const auto voice = scriptedAudio(metadata, {{{}, 1.0}, {2, 2.0}, {{}, 0.5}});
    // The caller does not choose the slot; it follows from where the model hears the voice, here
    // slot 2. The final false forbids taking over a named slot.
    const auto ana = diarizer.enrollSpeaker(voice, std::nullopt, "Ana", false);
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->index(), 2);
    EXPECT_EQ(ana->name(), "Ana");
    // Enrollment audio leaves the speaker and the name behind, but no frames and no segments, so
    // the recording that follows starts at frame 0.
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);
    EXPECT_EQ(diarizer.framesFedToModel(), 0);
    EXPECT_FALSE(diarizer.timeline()->hasSegments());
    EXPECT_EQ(diarizer.timeline()->speakers().at(2)->name(), "Ana");
    EXPECT_TRUE(diarizer.timeline()->speakers().at(2)->finalizedSegments().empty());

    // A voice mostly in Ana's slot goes to a free slot when it is named.
    const auto mixed =
        scriptedAudio(metadata, {{{}, 1.0}, {2, 2.0}, {{}, 0.3}, {0, 0.6}, {{}, 0.5}});
    const auto bob = diarizer.enrollSpeaker(mixed, std::nullopt, "Bob", false);
    ASSERT_TRUE(bob);
    // Slot 2 has about 2 s of speech against 0.6 s in slot 0, but it belongs to Ana, and a free
    // slot with speech goes first.
    EXPECT_EQ(bob->index(), 0);

    // Right after an enrollment a whole recording keeps the speakers; once it holds segments, a
    // later one drops them.
    diarizer.processComplete(twoSpeakers(), std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(diarizer.timeline()->speakers().at(2)->name(), "Ana");
    EXPECT_TRUE(diarizer.timeline()->hasSegments());
    // The timeline now holds segments from the previous recording, so this run starts without the
    // enrolled names.
    diarizer.processComplete(twoSpeakers(), std::nullopt, std::nullopt, true, {});
    for (const auto& [slot, speaker] : diarizer.timeline()->speakers()) {
        EXPECT_FALSE(speaker->name()) << slot;
    }
}

TEST_F(LSEENDDiarizerTest, WithoutANameEnrollmentTakesTheSlotAndClearsItsName) {
    LSEENDDiarizer diarizer(model(metadata));
    const auto voice = scriptedAudio(metadata, {{{}, 1.0}, {1, 2.0}, {{}, 0.5}});
    ASSERT_TRUE(diarizer.enrollSpeaker(voice, std::nullopt, "Ana", false));
    // The voice is heard in slot 1 alone, which Ana holds. Without a name the slot is handed out
    // again even though overwriting is off, and her name is removed.
    const auto unnamed = diarizer.enrollSpeaker(voice, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->index(), 1);
    EXPECT_FALSE(unnamed->name());
    EXPECT_FALSE(diarizer.timeline()->speakers().at(1)->name());
    // Overwriting renames the taken slot.
    const auto carl = diarizer.enrollSpeaker(voice, std::nullopt, "Carl", true);
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->index(), 1);
}

TEST_F(LSEENDDiarizerTest, RefusedEnrollmentsLeaveTheStreamAsIfNothingHappened) {
    const auto before = twoSpeakers();
    const auto after = scriptedAudio(metadata, {{2, 1.5}, {{}, 0.5}, {0, 1.0}});
    // Speaks in slot 3 like Ana's voice below, so a named enrollment finds no other slot with
    // speech and is refused.
    const auto voice = scriptedAudio(metadata, {{{}, 0.5}, {3, 1.5}, {{}, 0.5}});
    const auto ana = scriptedAudio(metadata, {{{}, 1.0}, {3, 2.0}, {{}, 0.5}});
    // 52000 samples are 16.25 chunks and 3.25 s, after slot 1 ends at 3.0 s and before slot 3
    // begins at 3.5 s. Part of a chunk is therefore queued when the enrollment comes.
    const std::size_t cut = 52000;  // mid chunk, between the speakers

    // Reference: Ana enrolled, the stream, no further enrollment.
    const auto run = [&](const std::function<void(LSEENDDiarizer&)>& middle) {
        auto diarizer = std::make_unique<LSEENDDiarizer>(model(metadata));
        EXPECT_TRUE(diarizer->enrollSpeaker(ana, std::nullopt, "Ana", false));
        diarizer->process(std::span(before).first(cut), std::nullopt);
        middle(*diarizer);
        diarizer->process(std::span(before).subspan(cut), std::nullopt);
        diarizer->process(after, std::nullopt);
        diarizer->finalizeSession();
        return diarizer;
    };
    platform::log::ScopedLogCapture capture;
    const auto reference = run([](LSEENDDiarizer&) {});
    ASSERT_TRUE(reference->timeline()->hasSegments());
    // Enrolling Ana before any audio is not mid session, so the reference run logs nothing. The
    // messages counted at the end thus belong to the refusals.
    EXPECT_TRUE(capture.messages("LSEENDDiarizer").empty());

    struct Case {
        const char* what;
        std::vector<float> audio;
        std::optional<std::string> name;
    };
    const Case refusals[] = {
        {"a named slot without overwrite", voice, "Bea"},
        {"no speech", scriptedAudio(metadata, {{{}, 2.0}}), "Bea"},
        {"no audio", {}, std::nullopt},
    };
    for (const auto& [what, audio, name] : refusals) {
        // The checks inside look at the state right after the refusal; the comparison after the
        // run shows whether the later audio is still processed as before.
        const auto diarizer = run([&](LSEENDDiarizer& d) {
            const auto frames = d.numFramesProcessed();
            const auto fed = d.framesFedToModel();
            // A refusal is an empty result, not an exception.
            EXPECT_FALSE(d.enrollSpeaker(audio, std::nullopt, name, false)) << what;
            EXPECT_EQ(d.numFramesProcessed(), frames) << what;
            EXPECT_EQ(d.framesFedToModel(), fed) << what;
            EXPECT_EQ(d.timeline()->speakers().at(3)->name(), "Ana") << what;
        });
        // The model is recurrent, so equal predictions to the end mean that its state and the
        // queued audio came back along with the counters.
        EXPECT_EQ(diarizer->timeline()->finalizedPredictions(),
                  reference->timeline()->finalizedPredictions())
            << what;
        EXPECT_EQ(spans(*diarizer->timeline()), spans(*reference->timeline())) << what;
    }
    // One message for each of the three refusals, the one without audio included: the message
    // comes before the outcome is known.
    EXPECT_EQ(capture.messages("LSEENDDiarizer"),
              std::vector<std::string>(
                  3, "Enrolling speaker mid session. The timeline will be reset if successful."));
}

TEST_F(LSEENDDiarizerTest, FailedRunsLeaveTheStreamAsItWasAndARetryRunsTheSameChunks) {
    const auto audio = twoSpeakers();
    LSEENDDiarizer reference(model(metadata));
    // Fed in the same two pieces as the failing diarizer, so the two differ in the failure alone.
    reference.process(std::span(audio).first(20000), std::nullopt);
    reference.process(std::span(audio).subspan(20000), std::nullopt);
    reference.finalizeSession();

    // The first piece runs calls 1 to 5; the second fails at its second chunk.
    LSEENDDiarizer diarizer(model(metadata, {.failAtCall = 7}));
    diarizer.process(std::span(audio).first(20000), std::nullopt);
    const auto frames = diarizer.numFramesProcessed();
    const auto fed = diarizer.framesFedToModel();
    // Call 6 succeeds and call 7 fails. Frames and fed count stay at their earlier values, so the
    // result of call 6 is discarded too and not half committed.
    EXPECT_ANY_THROW(diarizer.process(std::span(audio).subspan(20000), std::nullopt));
    EXPECT_EQ(diarizer.numFramesProcessed(), frames);
    EXPECT_EQ(diarizer.framesFedToModel(), fed);
    // No audio is passed again: the piece that failed is still queued, and this call runs it from
    // its first chunk.
    diarizer.process();
    diarizer.finalizeSession();
    EXPECT_EQ(diarizer.timeline()->finalizedPredictions(),
              reference.timeline()->finalizedPredictions());

    // A failing finalization (the stream runs 31 calls, the close 2) and a failing whole
    // recording (33 calls each) change nothing either.
    LSEENDDiarizer closing(model(metadata, {.failAtCall = 33}));
    closing.process(audio, std::nullopt);
    const auto open = closing.timeline()->finalizedPredictions();
    // Calls 32 and 33 close the stream, so the failure hits after the first closing call has
    // already succeeded.
    EXPECT_ANY_THROW(closing.finalizeSession());
    EXPECT_FALSE(closing.isFinalized());
    EXPECT_EQ(closing.timeline()->finalizedPredictions(), open);
    // The session stayed open, so closing can simply be tried again and ends where the reference
    // does.
    closing.finalizeSession();
    EXPECT_EQ(closing.timeline()->finalizedPredictions(),
              reference.timeline()->finalizedPredictions());

    // The first recording uses calls 1 to 33, so call 40 is the seventh of the second recording.
    LSEENDDiarizer whole(model(metadata, {.failAtCall = 40}));
    whole.processComplete(audio, std::nullopt, std::nullopt, true, {});
    const auto complete = whole.timeline()->finalizedPredictions();
    EXPECT_ANY_THROW(whole.processComplete(audio, std::nullopt, std::nullopt, true, {}));
    // The second recording would have started a new stream. Its failure brings back the finished
    // one, closed state and predictions included.
    EXPECT_TRUE(whole.isFinalized());
    EXPECT_EQ(whole.timeline()->finalizedPredictions(), complete);
    whole.processComplete(audio, std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(whole.timeline()->finalizedPredictions(), complete);
}

TEST_F(LSEENDDiarizerTest, AnEnrollmentThatFailsRollsTheStreamBack) {
    const auto audio = twoSpeakers();
    const auto voice = scriptedAudio(metadata, {{{}, 0.5}, {3, 1.5}, {{}, 0.5}});
    LSEENDDiarizer reference(model(metadata));
    reference.process(std::span(audio).first(30000), std::nullopt);
    reference.process(std::span(audio).subspan(30000), std::nullopt);
    reference.finalizeSession();

    // 30,000 samples make 8 calls; the close of the stream fails at call 9, the voice at 12.
    for (const std::size_t failing : {9u, 12u}) {
        LSEENDDiarizer diarizer(model(metadata, {.failAtCall = failing}));
        diarizer.process(std::span(audio).first(30000), std::nullopt);
        const auto frames = diarizer.numFramesProcessed();
        const auto segments = spans(*diarizer.timeline());
        // The running stream is closed before the voice is run. With the failure at call 12 that
        // close has already happened and has to be undone as well.
        EXPECT_ANY_THROW(diarizer.enrollSpeaker(voice, std::nullopt, "Bea", false)) << failing;
        EXPECT_EQ(diarizer.numFramesProcessed(), frames) << failing;
        EXPECT_EQ(spans(*diarizer.timeline()), segments) << failing;
        // The rest of the stream goes on as if no enrollment had been tried, and has to end equal
        // to the reference.
        diarizer.process(std::span(audio).subspan(30000), std::nullopt);
        diarizer.finalizeSession();
        EXPECT_EQ(diarizer.timeline()->finalizedPredictions(),
                  reference.timeline()->finalizedPredictions())
            << failing;
    }
}

TEST_F(LSEENDDiarizerTest, BadRatesQueueNothingAndNaNAudioOrProbabilitiesReachTheTimeline) {
    LSEENDDiarizer diarizer(model(metadata));
    const auto audio = twoSpeakers();
    for (const double rate :
         {0.0, -8000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // The rate is checked before anything is queued, which the empty process call after the
        // loop confirms.
        EXPECT_THROW(diarizer.addAudio(audio, rate), sonavex::AudioConverterError) << rate;
        EXPECT_THROW(diarizer.processComplete(audio, rate, std::nullopt, true, {}),
                     sonavex::AudioConverterError)
            << rate;
    }
    EXPECT_FALSE(diarizer.process());
    EXPECT_ANY_THROW(diarizer.processComplete(folder / "missing.wav", std::nullopt, true, {}));
    EXPECT_EQ(diarizer.numFramesProcessed(), 0);

    // One second of NaN samples is not refused; it yields frames like other audio.
    std::vector<float> broken(16000, std::nanf(""));
    diarizer.process(broken, std::nullopt);
    diarizer.finalizeSession();
    EXPECT_GT(diarizer.numFramesProcessed(), 0);

    LSEENDDiarizer unsure(model(metadata, {.nanAtCall = 4}));
    unsure.process(audio, std::nullopt);
    unsure.finalizeSession();
    const auto values = unsure.timeline()->finalizedPredictions();
    // One call gives 2 frames of 4 slots, so 8 values. More would mean that the NaN had spread to
    // other chunks.
    EXPECT_EQ(std::count_if(values.begin(), values.end(), [](float v) { return std::isnan(v); }),
              8);
    // Finalizing leaves nothing tentative, even with NaN among the probabilities.
    EXPECT_TRUE(unsure.timeline()->tentativePredictions().empty());
}

TEST(LSEENDEnrollmentSlotTest, AFreeSlotBeatsATakenOneAndOnlyALargerTotalReplaces) {
    struct Case {
        std::map<std::int64_t, float> totals;
        std::set<std::int64_t> occupied;
        std::optional<std::int64_t> chosen;
    };
    // Free slots come first whatever their total: with slot 2 taken, slot 0 wins with 1 against 5.
    // If all are taken the largest total decides, and equal totals go to the lower slot. A total
    // of 0 can still be chosen; without totals there is no choice.
    const Case cases[] = {
        {{}, {}, std::nullopt},
        {{{0, 1.0f}, {2, 5.0f}, {3, 2.0f}}, {}, 2},
        {{{0, 1.0f}, {2, 5.0f}}, {2}, 0},
        {{{0, 1.0f}, {2, 5.0f}}, {0, 2}, 2},
        {{{1, 3.0f}, {2, 3.0f}}, {}, 1},
        {{{1, 3.0f}, {2, 3.0f}}, {1}, 2},
        {{{0, 0.0f}}, {0}, 0},
    };
    for (const auto& [totals, occupied, chosen] : cases) {
        EXPECT_EQ(sonavex::chooseEnrollmentSlot(totals, occupied), chosen);
    }

    // Segments weigh their length in frames times their last value, and tentative ones count too.
    // Slot 1 gets 10 * 0.5 + 2 * 1.0 = 7 and slot 2 gets 2 * 0.9 = 1.8. The frame duration of 0.1
    // does not enter.
    sonavex::DiarizerTimelineUpdate update;
    update.finalizedSegments.emplace_back(1, 0, 10, true, 0.1f, 0.5f);
    update.finalizedSegments.emplace_back(2, 4, 6, true, 0.1f, 0.9f);
    update.tentativeSegments.emplace_back(1, 12, 14, false, 0.1f, 1.0f);
    EXPECT_EQ(sonavex::enrollmentTotals(update),
              (std::map<std::int64_t, float>{{1, 7.0f}, {2, 1.8f}}));
}
