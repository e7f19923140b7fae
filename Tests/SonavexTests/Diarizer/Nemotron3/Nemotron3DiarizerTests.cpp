// The Nemotron 3 diarizer over the scripted models: whole recordings with and without speech
// masks, streams fed in pieces of any size, failures part-way that lose nothing, caller-cut
// chunks and segments. Every returned 10 ms row is checked against the mel frame of its time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Diarizer.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "SonavexTestSupport/ScriptedNemotron3Model.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using sonavex::AudioMelSpectrogram;
using sonavex::Nemotron3ChunkResult;
using sonavex::Nemotron3Config;
using sonavex::Nemotron3Diarizer;
using sonavex::Nemotron3Error;
using sonavex::Nemotron3Models;
using sonavex::Nemotron3Segment;
using namespace testsupport::nemotron3;

namespace {

// Runs the diarizer on generated audio and compares its rows with a prediction made from the audio
// alone. turns() gives a recording whose speaker changes every 65 ms, and expectedRows() derives
// the scripted model's answer for each mel frame, so a row lost or shifted at a chunk border shows
// up. The fixture writes and loads the model and shares a call log and a failure switch with it,
// which lets tests count model runs and break a chosen one. The value 8 is the number of speaker
// probabilities in a row.
constexpr std::int64_t S = 8;

// googletest builds the members anew for each test. Within one test the diarizers share the log
// and the switch, so call counts add up across them.
class Nemotron3DiarizerTest : public ::testing::Test {
  protected:
    // Writes a model for the configuration into a folder of its own and loads it. The log and
    // failure switch in options are replaced by the fixture's.
    Nemotron3Diarizer diarizer(const Nemotron3Config& config, Nemotron3ModelOptions options = {}) {
        options.log = log;
        options.failFromCall = failFromCall;
        const auto folder = local.path() / std::to_string(++folders);
        writeNemotron3Model(folder, config, options);
        writeNemotron3SideWeights(folder);
        return {config, Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly)};
    }

    const std::shared_ptr<Nemotron3Log> log = std::make_shared<Nemotron3Log>();
    // Shared with the model, so a test can change it after loading. 0 means no failure; n makes
    // call n and the ones after it fail, which also covers a retry.
    const std::shared_ptr<std::atomic<int>> failFromCall = std::make_shared<std::atomic<int>>(0);
    testsupport::TemporaryDirectory local;
    int folders = 0;
};

// Speakers 0 to 7 and silence taking turns every 65 ms, for `seconds`.
std::vector<float> turns(double seconds) {
    std::vector<std::optional<int>> speakers;
    // A turn of 1040 samples is 6.5 mel frames of 160 samples, so turns do not line up with
    // frames. Ten seconds hold 153 whole turns.
    const auto segments = static_cast<std::size_t>(seconds * 16000 / 1040);
    for (std::size_t i = 0; i < segments; ++i) {
        speakers.push_back(i % 9 == 8 ? std::nullopt : std::optional<int>(static_cast<int>(i % 9)));
    }
    auto audio = speakerAudio(speakers, 1040);
    // Fills up after the last whole turn, by 880 samples for ten seconds, so that frame counts can
    // be predicted.
    audio.resize(static_cast<std::size_t>(seconds * 16000), 0.0f);
    return audio;
}

// The rows the scripted models give for each 10 ms frame of the recording.
std::vector<float> expectedRows(const std::vector<float>& samples) {
    AudioMelSpectrogram mel;
    const auto frames = mel.computeFlatTransposed(samples, 0.0f);
    std::vector<float> rows;
    for (std::int64_t t = 0; t < frames.melLength; ++t) {
        const auto row = probabilitiesOf(speakerOfMelFrame(frames.mel.data() + t * 128));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// Joins the results in order and checks that each holds 8 values per frame it claims.
std::vector<float> concatenated(const std::vector<Nemotron3ChunkResult>& results,
                                std::int64_t* frames = nullptr) {
    std::vector<float> all;
    std::int64_t count = 0;
    for (const auto& result : results) {
        EXPECT_EQ(result.probabilities.size(), static_cast<std::size_t>(result.frameCount * S));
        all.insert(all.end(), result.probabilities.begin(), result.probabilities.end());
        count += result.frameCount;
    }
    if (frames) {
        *frames = count;
    }
    return all;
}

// Feeds the samples in pieces, processing after each, then finishes.
std::vector<float> streamed(Nemotron3Diarizer& diarizer, const std::vector<float>& samples,
                            std::size_t piece) {
    std::vector<Nemotron3ChunkResult> results;
    for (std::size_t at = 0; at < samples.size(); at += piece) {
        // The last piece is cut to what is left, as subspan must not reach past the end. A piece
        // of 0 would not advance the loop.
        diarizer.appendAudio(std::span(samples).subspan(at, std::min(piece, samples.size() - at)));
        for (auto& result : diarizer.processBufferedAudio()) {
            results.push_back(std::move(result));
        }
    }
    // Finishing gives the frames still waiting for a right context that will not come; without it
    // the tail would be missing.
    for (auto& result : diarizer.finishStream()) {
        results.push_back(std::move(result));
    }
    return concatenated(results);
}

// Counts rows whose 8 values are exactly 0, as in skipped chunks. The scripted model's rows are
// not all zero even for silence, so the count tells the two apart.
std::int64_t zeroRows(const std::vector<float>& rows) {
    std::int64_t zeros = 0;
    for (std::size_t r = 0; r < rows.size() / S; ++r) {
        zeros += std::all_of(rows.begin() + r * S, rows.begin() + (r + 1) * S,
                             [](float v) { return v == 0.0f; });
    }
    return zeros;
}

}  // namespace

// 160,000 samples at 160 per frame give 1000 + 1 = 1001 frames. Chunks overlap by their right
// context, yet the joined rows must equal the expected ones exactly.
TEST_F(Nemotron3DiarizerTest, AWholeRecordingGivesEveryTenMillisecondRowAtItsTime) {
    const auto samples = turns(10);
    const auto expected = expectedRows(samples);
    ASSERT_EQ(expected.size(), 1001u * S);
    for (const auto& config : {Nemotron3Config::fast(), Nemotron3Config::ultraLow(),
                               *Nemotron3Config::preset("fast32-split")}) {
        SCOPED_TRACE(config.modelFileName);
        auto d = diarizer(config);
        const auto result = d.processComplete(samples);
        EXPECT_EQ(result.frameCount, 1001);
        EXPECT_EQ(result.probabilities, expected);
        // A chunk advances by its core, and a partial core at the end needs a chunk too. For fast
        // that is 72 frames and (1001 + 71) / 72 = 14 chunks, for ultra 24 frames and 42 chunks.
        const std::int64_t core = config.chunkLen * 8;
        EXPECT_EQ(d.lastProfile().chunkCount, (1001 + core - 1) / core);
        EXPECT_EQ(d.lastProfile().skippedChunks, 0);
        EXPECT_GE(d.lastProfile().totalSeconds, d.lastProfile().inferenceSeconds);
    }
    EXPECT_EQ(diarizer(Nemotron3Config::fast()).processComplete(samples).frameCount, 1001);
}

// The mask has one flag per 10 ms frame. A chunk without speech in its core gets zero rows and no
// model call, but its time still counts.
TEST_F(Nemotron3DiarizerTest, SpeechMasksSkipSilentChunksWithoutRunningThem) {
    const auto samples = turns(10);
    auto d = diarizer(Nemotron3Config::fast());
    const auto expected = expectedRows(samples);
    // An empty mask differs from passing none: it means silence throughout, like 1001 false flags.
    for (const auto& mask : {std::vector<bool>(1001, false), std::vector<bool>{}}) {
        const auto calls = log->calls().size();
        const auto result = d.processComplete(samples, mask);
        EXPECT_EQ(result.frameCount, 1001);
        EXPECT_EQ(zeroRows(result.probabilities), 1001);
        EXPECT_EQ(d.lastProfile().chunkCount, 0);
        EXPECT_EQ(d.lastProfile().skippedChunks, 14);
        EXPECT_EQ(log->calls().size(), calls);
    }
    // Speech only at frame 100: the chunk whose core is frames 72 to 143 runs, alone.
    std::vector<bool> mask(1001, false);
    // Frame 100 also lies in the first chunk's right context, frames 72 to 103, yet that chunk is
    // skipped: the core alone decides.
    mask[100] = true;
    const auto result = d.processComplete(samples, mask);
    EXPECT_EQ(d.lastProfile().chunkCount, 1);
    EXPECT_EQ(d.lastProfile().skippedChunks, 13);
    EXPECT_EQ(zeroRows(result.probabilities), 1001 - 72);
    EXPECT_TRUE(std::equal(result.probabilities.begin() + 72 * S,
                           result.probabilities.begin() + 144 * S, expected.begin() + 72 * S));
    // The skipped chunk's state stayed untouched: the run saw an empty cache and FIFO.
    EXPECT_EQ(log->calls().back().inputs.at("fifo_lengths").at(0), 0.0f);

    // A mask ending early is silence beyond its end; a long one is read as far as the audio.
    std::vector<bool> longer(5000, true);
    EXPECT_EQ(d.processComplete(samples, longer).probabilities, expected);
    EXPECT_EQ(d.lastProfile().chunkCount, 14);
}

// 950 = 13 * 72 + 14, so the last core is 14 frames long, and the same frames were the right
// context of the chunk before. They must not be counted or stored twice.
TEST_F(Nemotron3DiarizerTest, EndingInsideARightContextLosesNoTimeAndSkipsAlike) {
    // 950 mel frames: the thirteenth chunk's right context is cut to 14 frames.
    const std::vector<float> samples = turns(949 * 160.0 / 16000);
    const auto expected = expectedRows(samples);
    ASSERT_EQ(expected.size(), 950u * S);
    auto d = diarizer(Nemotron3Config::fast());
    // Every encoder frame enters the FIFO once: the last chunk sees the 13 cores before it,
    // not the two right-context frames again.
    const auto framesBeforeLastChunk = [&] {
        const auto last = log->calls().back().inputs;
        // Frames move from the FIFO to the cache, so only the sum tells how many were stored. 13 *
        // 9 = 117 fits in the cache's 264.
        return last.at("spkcache_lengths").at(0) + last.at("fifo_lengths").at(0);
    };
    const auto result = d.processComplete(samples);
    EXPECT_EQ(result.probabilities, expected);
    EXPECT_EQ(framesBeforeLastChunk(), 13 * 9);
    d.reset();
    EXPECT_EQ(streamed(d, samples, 1600), expected);
    EXPECT_EQ(framesBeforeLastChunk(), 13 * 9);
    // Skipping every chunk gives as many rows as running them.
    const auto skipped = d.processComplete(samples, std::vector<bool>{});
    EXPECT_EQ(skipped.frameCount, 950);
    EXPECT_EQ(d.lastProfile().skippedChunks, 14);
}

TEST_F(Nemotron3DiarizerTest, StreamingInPiecesOfAnySizeEqualsTheWholeRecording) {
    const auto samples = turns(10);
    const auto expected = expectedRows(samples);
    // 1600 and 320 are multiples of the 160-sample frame step, 7777 is not, and 160,000 hands over
    // the ten seconds at once.
    for (const std::size_t piece : {1600u, 320u, 7777u, 160000u}) {
        SCOPED_TRACE(piece);
        auto d = diarizer(Nemotron3Config::fast());
        EXPECT_EQ(streamed(d, samples, piece), expected);
        EXPECT_EQ(d.streamedFrameCount(), 1001);
    }
    // A core of 128 * 8 = 1024 frames is longer than the 1001 frames here, so the rows come from
    // finishStream() alone.
    auto split = diarizer(*Nemotron3Config::preset("c128-split"));
    EXPECT_EQ(streamed(split, samples, 3200), expected);
    const auto shortAudio = turns(1.5);
    auto ultra = diarizer(Nemotron3Config::ultraLow());
    EXPECT_EQ(streamed(ultra, shortAudio, 1), expectedRows(shortAudio));
}

TEST_F(Nemotron3DiarizerTest, TheStreamGivesNothingEarlyAndNothingTwice) {
    auto d = diarizer(Nemotron3Config::fast());
    const auto samples = turns(2);
    // 104 frames need 16,736 samples.
    d.appendAudio(std::span(samples).first(16735));
    // The first frame needs 256 samples and each further one 160, so 104 frames need 256 + 103 *
    // 160 = 16,736. One sample less leaves 103 frames and no chunk.
    EXPECT_TRUE(d.processBufferedAudio().empty());
    d.appendAudio(std::span(samples).subspan(16735, 1));
    const auto first = d.processBufferedAudio();
    ASSERT_EQ(first.size(), 1u);
    // 104 frames were needed but 72 come out: the other 32 are right context and belong to the
    // next core.
    EXPECT_EQ(first[0].frameCount, 72);
    EXPECT_EQ(d.streamedFrameCount(), 72);

    d.appendAudio(std::span(samples).subspan(16736));
    std::int64_t frames = 0;
    concatenated(d.finishStream(), &frames);
    EXPECT_EQ(72 + frames, 201);
    EXPECT_EQ(d.streamedFrameCount(), 201);
    // A second finish is allowed and adds nothing.
    EXPECT_TRUE(d.finishStream().empty());
    EXPECT_EQ(d.streamedFrameCount(), 201);
    try {
        // New audio is refused after the finish, while processing below just returns nothing.
        d.appendAudio(samples);
        ADD_FAILURE() << "audio taken after finishing";
    } catch (const Nemotron3Error& error) {
        EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::invalidState);
    }
    EXPECT_TRUE(d.processBufferedAudio().empty());

    // A whole recording reopens the stream; so does a reset.
    d.processComplete(samples);
    EXPECT_NO_THROW(d.appendAudio(samples));
    // Drops the samples appended just above, which would otherwise come before the ones streamed
    // next.
    d.reset();
    EXPECT_EQ(d.streamedFrameCount(), 0);
    EXPECT_EQ(streamed(d, samples, 4000), expectedRows(samples));
}

// 64,000 samples give 399 frames before the finish, enough for five chunks since 5 * 72 + 32 =
// 392. A call that throws returns nothing, so the next one must also give the chunks that had
// already succeeded.
TEST_F(Nemotron3DiarizerTest, AFailureAtALaterChunkLosesNoResult) {
    const auto samples = turns(4);
    const auto expected = expectedRows(samples);
    auto d = diarizer(Nemotron3Config::fast());
    // Five chunks are ready at once; the third fails (and its retry without buffers too).
    d.appendAudio(samples);
    failFromCall->store(3);
    EXPECT_ANY_THROW(d.processBufferedAudio());
    // Two chunks ran, but no row reached the caller, so the count stays at 0.
    EXPECT_EQ(d.streamedFrameCount(), 0);
    failFromCall->store(0);
    const auto results = d.processBufferedAudio();
    EXPECT_EQ(results.size(), 5u);
    EXPECT_EQ(d.streamedFrameCount(), 5 * 72);

    // Finishing fails too, and is finished by the next call.
    failFromCall->store(static_cast<int>(log->calls().size()) + 1);
    EXPECT_ANY_THROW(d.finishStream());
    EXPECT_EQ(d.streamedFrameCount(), 5 * 72);
    // Appending nothing is still accepted after the failed finish.
    EXPECT_NO_THROW(d.appendAudio({}));
    failFromCall->store(0);
    auto all = concatenated(results);
    const auto rest = concatenated(d.finishStream());
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, expected);
}

TEST_F(Nemotron3DiarizerTest, AFailedWholeRecordingKeepsTheLastProfile) {
    const auto samples = turns(3);
    auto d = diarizer(Nemotron3Config::fast());
    d.processComplete(samples);
    EXPECT_EQ(d.lastProfile().chunkCount, 5);
    failFromCall->store(static_cast<int>(log->calls().size()) + 2);
    // One second gives 101 frames and so two chunks. The first runs and the second fails, which
    // would show in a profile updated chunk by chunk.
    EXPECT_ANY_THROW(d.processComplete(turns(1)));
    EXPECT_EQ(d.lastProfile().chunkCount, 5);
    failFromCall->store(0);

    // An empty recording counts as a success, so it does replace the profile.
    const auto empty = d.processComplete({});
    EXPECT_EQ(empty.frameCount, 0);
    EXPECT_TRUE(empty.probabilities.empty());
    EXPECT_EQ(d.lastProfile().chunkCount, 0);
}

// step() takes mel frames cut by the caller and the amounts of left and right context to leave out
// of the result. It moves the model state on but not the stream's frame count.
TEST_F(Nemotron3DiarizerTest, CallerCutChunksLeaveTheStreamAlone) {
    auto d = diarizer(Nemotron3Config::fast());
    const auto samples = turns(2);
    AudioMelSpectrogram mel;
    const auto frames = mel.computeFlatTransposed(samples, 0.0f);
    std::vector<float> chunk(frames.mel.begin(), frames.mel.begin() + 104 * 128);
    const auto result = d.step(chunk, 104, 0, 32);
    EXPECT_EQ(result.frameCount, 72);
    const auto expected = expectedRows(samples);
    EXPECT_TRUE(
        std::equal(result.probabilities.begin(), result.probabilities.end(), expected.begin()));
    EXPECT_EQ(d.streamedFrameCount(), 0);
    // The state moved on: the next chunk sees the FIFO.
    d.step(chunk, 104, 0, 32);
    // The 72 core frames make 9 encoder frames; the 4 of the right context are not stored.
    EXPECT_EQ(log->calls().back().inputs.at("fifo_lengths").at(0), 9.0f);

    // Refused are a negative length, a negative offset and an offset larger than the length.
    for (const auto& [length, left, right] :
         {std::tuple{-1, 0, 0}, {104, -1, 0}, {104, 0, -8}, {104, 105, 0}, {104, 0, 1000}}) {
        EXPECT_THROW(d.step(chunk, length, left, right), Nemotron3Error) << length << left << right;
    }
}

TEST_F(Nemotron3DiarizerTest, DiarizersRefuseConfigurationsTheirModelsDoNotFit) {
    auto config = Nemotron3Config::fast();
    const auto folder = local.path() / "fast";
    writeNemotron3Model(folder, config);
    writeNemotron3SideWeights(folder);
    const auto models = Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly);
    auto other = config;
    // This needs (10 + 4) * 8 = 112 mel frames where the model was written for 104.
    other.chunkLen = 10;
    EXPECT_THROW(Nemotron3Diarizer(other, models), Nemotron3Error);
    other = config;
    other.chunkLen = 0;
    EXPECT_THROW(Nemotron3Diarizer(other, models), Nemotron3Error);
    other = config;
    // A score threshold changes no array size, so the loaded models still fit.
    other.predScoreThreshold = 0.3f;
    EXPECT_NO_THROW(Nemotron3Diarizer(other, models));
}

TEST(Nemotron3SegmentsTest, RunsAboveTheThresholdBecomeSegmentsInStartOrder) {
    const std::int64_t frames = 100;
    std::vector<float> p(static_cast<std::size_t>(frames * 2), 0.0f);
    const auto set = [&](std::int64_t speaker, std::int64_t from, std::int64_t to, float value) {
        for (std::int64_t t = from; t < to; ++t) {
            // Values lie row by row with two speakers to a row, and the end of a range is
            // exclusive.
            p[static_cast<std::size_t>(t * 2 + speaker)] = value;
        }
    };
    set(0, 10, 60, 0.9f);
    set(0, 70, 72, 0.9f);
    set(0, 80, 95, 0.5f);  // exactly the threshold: inactive
    set(1, 10, 30, 0.6f);
    set(1, 85, 100, 0.7f);  // reaches the last frame
    // Three of the five runs remain. Frames 10 to 59 become 0.1 to 0.6 s, as the end is the first
    // frame after the run. Frames 70 and 71 last 0.02 s, less than the minimum of 0.1 s.
    const auto segments = Nemotron3Diarizer::segments(p, frames, 2, 0.5f, 0.01f, 0.1f);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].speakerIndex, 0);
    EXPECT_FLOAT_EQ(segments[0].startSeconds, 0.1f);
    EXPECT_FLOAT_EQ(segments[0].endSeconds, 0.6f);
    EXPECT_EQ(segments[1].speakerIndex, 1);
    EXPECT_FLOAT_EQ(segments[1].startSeconds, 0.1f);
    EXPECT_FLOAT_EQ(segments[1].endSeconds, 0.3f);
    EXPECT_EQ(segments[2].speakerIndex, 1);
    EXPECT_FLOAT_EQ(segments[2].endSeconds, 1.0f);

    // Counts that promise more than the array holds are read no further than it.
    EXPECT_EQ(Nemotron3Diarizer::segments(p, 1'000'000, 2, 0.5f, 0.01f, 0.1f), segments);
    // A row of a million speakers is longer than the 200 values, so there is not one whole frame
    // to read.
    EXPECT_EQ(Nemotron3Diarizer::segments(p, frames, 1'000'000, 0.5f, 0.01f, 0.0f).size(), 0u);
    EXPECT_TRUE(Nemotron3Diarizer::segments(p, -5, 2, 0.5f, 0.01f, 0.1f).empty());
    EXPECT_TRUE(Nemotron3Diarizer::segments(p, frames, 0, 0.5f, 0.01f, 0.1f).empty());
    for (const float frameSeconds :
         {0.0f, -0.01f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_TRUE(Nemotron3Diarizer::segments(p, frames, 2, 0.5f, frameSeconds, 0.0f).empty());
    }
}
