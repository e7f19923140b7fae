// The streaming log-mel: the whole recording's frames, bit for bit, however the samples are cut
// and whenever they are taken; when frames become ready; positions put back; finished streams.

#include "Sonavex/Shared/StreamingLogMel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "TestSupport/RandomValues.h"

using sonavex::AudioMelSpectrogram;
using sonavex::StreamingLogMel;
using Readiness = StreamingLogMel::Readiness;

namespace {

std::vector<float> noise(std::size_t count, unsigned seed = 1) {
    return testsupport::uniformRandomValues(count, seed, 0.5f);
}

// The analyses the families stream: the default (pre-emphasis, symmetric window, additive
// floor), one without pre-emphasis with a periodic window and a clamped floor, a window that
// fills its transform, and a short window that leaves frames past the end of the samples.
struct Analysis {
    const char* name;
    AudioMelSpectrogram::Configuration configuration;
};

std::vector<Analysis> analyses() {
    // Each configuration starts from the defaults and changes only the fields set here. The short
    // one thus keeps the hop of 160 with a window of 100, so neighbouring windows do not touch.
    AudioMelSpectrogram::Configuration plain;
    plain.nMels = 16;
    plain.preemph = 0;
    plain.logFloor = 1e-10f;
    plain.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    plain.windowPeriodic = true;
    AudioMelSpectrogram::Configuration filling;
    filling.nMels = 20;
    filling.nFFT = 256;
    filling.winLength = 256;
    filling.hopLength = 100;
    AudioMelSpectrogram::Configuration shortWindow;
    shortWindow.nMels = 8;
    shortWindow.winLength = 100;
    return {{"default", {}},
            {"no pre-emphasis", plain},
            {"window filling the transform", filling},
            {"short window", shortWindow}};
}

std::vector<float> wholeRecording(const AudioMelSpectrogram::Configuration& configuration,
                                  const std::vector<float>& samples) {
    // No samples means no frames, which is what a stream finished without input gives, so the
    // whole-recording analysis is not asked.
    if (samples.empty()) {
        return {};
    }
    AudioMelSpectrogram whole(configuration);
    return whole.computeFlatTransposed(samples, 0.0f).mel;
}

// Streams the samples in pieces of the given sizes (cycling), taking what is ready after each
// piece, or only every third time, then finishes and takes the rest.
std::vector<float> streamed(const AudioMelSpectrogram::Configuration& configuration,
                            Readiness readiness, const std::vector<float>& samples,
                            const std::vector<std::size_t>& pieces) {
    StreamingLogMel mel(configuration, readiness);
    auto stream = mel.start();
    std::vector<float> frames;
    std::size_t at = 0;
    for (std::size_t p = 0; at < samples.size(); ++p) {
        // The last piece is cut to what is left, so a size of 1,000,000 means the whole recording
        // at once. At least one size must be above zero, or the loop would never advance.
        const auto size = std::min(pieces[p % pieces.size()], samples.size() - at);
        mel.accept(stream, std::span(samples).subspan(at, size));
        at += size;
        // Skips the taking after the second piece of every three, so that ready frames also pile
        // up across two pieces.
        if (p % 3 != 1) {
            mel.takeReady(stream, frames);
        }
    }
    // Releases the last frames, which reach past the final sample and would otherwise wait for
    // more input.
    mel.finish(stream);
    mel.takeReady(stream, frames);
    return frames;
}

}  // namespace

TEST(StreamingLogMelTest, AnyCuttingOfTheSamplesGivesTheWholeRecordingsFrames) {
    // Everything at once, single samples, sizes just below and above the hop of 160, exactly two
    // hops, and sizes around 256, half the default transform; the mixed lists shift the cuts
    // against the hop as they cycle.
    const std::vector<std::vector<std::size_t>> cuts = {
        {1000000}, {1}, {7, 160, 1}, {159, 161}, {320}, {4001, 13, 999}, {255, 256, 257}};
    for (const auto& analysis : analyses()) {
        // Covers no input, a single sample, and 399, one short of the default window, before the
        // longer recordings.
        for (const std::size_t count : {0u, 1u, 100u, 399u, 16050u, 48077u}) {
            const auto samples = noise(count, static_cast<unsigned>(count) + 3);
            const auto whole = wholeRecording(analysis.configuration, samples);
            // Readiness decides when a frame is handed out, not what it holds, so both modes must
            // match the same expected frames.
            for (const auto readiness : {Readiness::window, Readiness::transformFrame}) {
                for (const auto& cut : cuts) {
                    SCOPED_TRACE(::testing::Message()
                                 << analysis.name << ", " << count << " samples, pieces of "
                                 << cut.front() << ", readiness "
                                 << (readiness == Readiness::window ? "window" : "transform"));
                    // Bit for bit, not nearly.
                    ASSERT_EQ(streamed(analysis.configuration, readiness, samples, cut), whole);
                }
            }
        }
    }
}

TEST(StreamingLogMelTest, AFrameIsReadyWhenItsWindowOrItsTransformFrameHasArrived) {
    // Hop 160, transform 512, window 400: frame t's window ends at sample 160 t + 199, its
    // transform frame at 160 t + 255.
    struct Case {
        std::int64_t samples;
        std::int64_t byWindow;
        std::int64_t byTransform;
        std::int64_t finished;
    };
    // With 360 samples, frame 1's window is complete (160 + 199 = 359) but its transform frame,
    // ending at 415, is not: 2 ready by window, 1 by transform. The finished counts for non-empty
    // input fit 1 + (samples + 112) / 160 rounded down, where 112 is transform minus window:
    // 16,050 gives 1 + 101 = 102.
    const Case cases[] = {{0, 0, 0, 0},         {1, 0, 0, 1},   {199, 0, 0, 2},
                          {200, 1, 0, 2},       {255, 1, 0, 3}, {256, 1, 1, 3},
                          {360, 2, 1, 3},       {416, 2, 2, 4}, {16000, 99, 99, 101},
                          {16050, 100, 99, 102}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto samples = noise(static_cast<std::size_t>(c.samples));
        StreamingLogMel byWindow({}, Readiness::window);
        StreamingLogMel byTransform({}, Readiness::transformFrame);
        // The position lives in the stream and not in the object that started it, so both objects,
        // which share a configuration, can be asked about this one stream.
        auto stream = byWindow.start();
        byWindow.accept(stream, samples);
        EXPECT_EQ(byWindow.framesReady(stream), c.byWindow);
        EXPECT_EQ(byTransform.framesReady(stream), c.byTransform);
        byWindow.finish(stream);
        // Once finished, nothing more can arrive, so the two readiness rules agree.
        EXPECT_EQ(byWindow.framesReady(stream), c.finished);
        EXPECT_EQ(byTransform.framesReady(stream), c.finished);
        std::vector<float> frames;
        EXPECT_EQ(byWindow.takeReady(stream, frames), c.finished);
        // The default configuration has 128 mel values per frame.
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(c.finished * 128));
        EXPECT_EQ(stream.framesTaken, c.finished);
        EXPECT_EQ(byWindow.takeReady(stream, frames), 0);
    }
}

TEST(StreamingLogMelTest, TakingHandsOutFramesInOrderAndKeepsOnlyTheSamplesStillRead) {
    const auto samples = noise(16000 * 3 + 77, 9);
    const auto whole = wholeRecording({}, samples);
    StreamingLogMel mel({}, Readiness::window);
    auto stream = mel.start();
    std::vector<float> frames;
    // 1234 is no multiple of the hop, so the pieces end at changing offsets within a frame.
    for (std::size_t at = 0; at < samples.size(); at += 1234) {
        mel.accept(stream, std::span(samples).subspan(
                               at, std::min<std::size_t>(1234, samples.size() - at)));
        // A few at a time: the count asked for, never more than is ready.
        while (mel.take(stream, 5, frames) > 0) {
        }
        // The loop stops only when nothing is ready. The first 1234 samples make 7 frames ready,
        // taken as 5, then 2, then 0.
        EXPECT_EQ(stream.framesTaken, mel.framesReady(stream));
        // One transform frame and the sample before it, at most.
        EXPECT_LE(stream.samples.size(), 513u);
    }
    mel.finish(stream);
    // Finishing must add frames here, because everything ready before it was already taken in the
    // loop.
    const std::int64_t remaining = mel.framesReady(stream) - stream.framesTaken;
    EXPECT_GT(remaining, 0);
    EXPECT_EQ(mel.take(stream, 1000000, frames), remaining);
    EXPECT_EQ(frames, whole);
    // With the last frame taken, no later frame can need a sample, so none is kept.
    EXPECT_TRUE(stream.samples.empty());
}

TEST(StreamingLogMelTest, ACopiedPositionPutBackUndoesTheCallsSinceAndResetStartsANewStream) {
    const auto samples = noise(20000, 5);
    StreamingLogMel mel({}, Readiness::transformFrame);
    auto stream = mel.start();
    std::vector<float> frames;
    mel.accept(stream, std::span(samples).first(7000));
    mel.takeReady(stream, frames);
    // The copy must own its buffered samples as well as its counters; if it shared them, the calls
    // below would change the saved position too.
    const auto saved = stream;

    std::vector<float> firstRun;
    mel.accept(stream, std::span(samples).subspan(7000));
    mel.finish(stream);
    mel.takeReady(stream, firstRun);
    // A finished stream refuses more samples, which is why the position below is put back before
    // accepting again.
    EXPECT_THROW(mel.accept(stream, samples), std::logic_error);

    stream = saved;
    EXPECT_FALSE(stream.finished);
    EXPECT_EQ(stream.samplesReceived, 7000);
    std::vector<float> secondRun;
    mel.accept(stream, std::span(samples).subspan(7000));
    mel.finish(stream);
    mel.takeReady(stream, secondRun);
    EXPECT_EQ(secondRun, firstRun);
    // The frames taken before the copy and those taken after putting it back must join into the
    // whole recording, with none repeated or lost at the seam.
    frames.insert(frames.end(), secondRun.begin(), secondRun.end());
    EXPECT_EQ(frames, wholeRecording({}, samples));

    // Works on a finished stream too, which then accepts samples again.
    mel.reset(stream);
    EXPECT_EQ(stream.samplesReceived, 0);
    EXPECT_EQ(stream.framesTaken, 0);
    EXPECT_EQ(mel.framesReady(stream), 0);
    std::vector<float> again;
    // Anything left over from the 20,000 earlier samples would change these frames, so equality
    // with a fresh analysis of the first 3000 shows that the buffer was cleared.
    mel.accept(stream, std::span(samples).first(3000));
    mel.finish(stream);
    mel.takeReady(stream, again);
    EXPECT_EQ(again,
              wholeRecording({}, std::vector<float>(samples.begin(), samples.begin() + 3000)));
}
