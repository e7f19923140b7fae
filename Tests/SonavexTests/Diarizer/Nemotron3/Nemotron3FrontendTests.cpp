// The Nemotron 3 front end: frame counts whole and streamed, streamed frames equal to the whole
// recording's however the audio is cut, and the chunks of the loader and of the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3FeatureLoader.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingFrontend.h"
#include "Sonavex/Shared/LogMelFeatures.h"

using sonavex::AudioMelSpectrogram;
using sonavex::Nemotron3Chunk;
using sonavex::Nemotron3Config;
using sonavex::Nemotron3FeatureLoader;
using sonavex::Nemotron3StreamingFrontend;

namespace {

// Compares two ways of cutting the same audio into model chunks: a loader that has the mel frames
// of the whole recording, and a streaming front end that gets samples piece by piece. audio()
// makes a repeatable signal, wholeMel() and loaderChunks() give the reference, and streamed()
// feeds the front end and returns it for inspection. The stream holds back frames whose samples
// are missing and chunks whose right context is missing until it is told to finish. The value 128
// is the number of mel values per frame.
constexpr std::int64_t bands = 128;

// Speech-like audio: a few tones that come and go, and some noise.
std::vector<float> audio(std::int64_t samples) {
    std::vector<float> values(static_cast<std::size_t>(samples));
    std::uint32_t noise = 12345;
    for (std::int64_t i = 0; i < samples; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. With the fixed
        // start value the noise is the same in each run.
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 16000.0;
        // The comparison yields 0 or 1 and switches the 220 Hz tone on and off. The noise is
        // scaled to between -0.5 and 0.5, so it adds at most 0.005.
        values[static_cast<std::size_t>(i)] = static_cast<float>(
            0.3 * std::sin(2 * M_PI * 220 * t) * (std::sin(2 * M_PI * 1.3 * t) > 0) +
            0.1 * std::sin(2 * M_PI * 1870 * t) +
            0.01 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
    }
    return values;
}

// The whole recording's frames as the diarizer computes them.
AudioMelSpectrogram::FlatFeatures wholeMel(const std::vector<float>& samples) {
    AudioMelSpectrogram mel;
    return mel.computeFlatTransposed(samples, 0.0f);
}

// Streams the samples in pieces of the given sizes (cycling), computing after each.
Nemotron3StreamingFrontend streamed(const std::vector<float>& samples,
                                    const std::vector<std::int64_t>& pieces, bool finish) {
    // No chunk is taken from this front end, so its mel cache keeps the frames from the first one
    // on and can be compared with the whole recording.
    Nemotron3StreamingFrontend frontend(Nemotron3Config::fast());
    std::size_t at = 0;
    for (std::size_t p = 0; at < samples.size(); ++p) {
        // The sizes repeat when they run out, so the list must not be empty and needs a positive
        // size to advance.
        const auto size = std::min<std::size_t>(static_cast<std::size_t>(pieces[p % pieces.size()]),
                                                samples.size() - at);
        frontend.appendAudio(std::span(samples).subspan(at, size));
        frontend.computeMel(false);
        at += size;
    }
    // With finish true this adds the last frames, which still lack samples: 16,000 samples go from
    // 99 frames to 101.
    frontend.computeMel(finish);
    return frontend;
}

// Compares the leading frames of two arrays that may be longer. ASSERT leaves this helper only, so
// the calling test goes on after a failure.
void expectFramesNear(const std::vector<float>& actual, const std::vector<float>& expected,
                      std::int64_t frames) {
    ASSERT_GE(actual.size(), static_cast<std::size_t>(frames * bands));
    ASSERT_GE(expected.size(), static_cast<std::size_t>(frames * bands));
    for (std::int64_t i = 0; i < frames * bands; ++i) {
        const auto a = actual[static_cast<std::size_t>(i)];
        const auto e = expected[static_cast<std::size_t>(i)];
        // The tolerance is 0.001 up to a magnitude of 1 and grows with the value beyond it, to
        // 0.008 for -8.
        ASSERT_NEAR(a, e, 1e-3f * std::max(1.0f, std::abs(e))) << "frame " << i / bands;
    }
}

std::vector<Nemotron3Chunk> loaderChunks(const Nemotron3Config& config,
                                         const std::vector<float>& samples) {
    auto whole = wholeMel(samples);
    // Moving whole.mel leaves the counts beside it readable, as they are separate members. An
    // empty recording is passed with length 0 instead of the computed one.
    Nemotron3FeatureLoader loader(config, std::move(whole.mel),
                                  samples.empty() ? 0 : whole.melLength, whole.numFrames);
    std::vector<Nemotron3Chunk> chunks;
    while (auto chunk = loader.next()) {
        chunks.push_back(std::move(*chunk));
    }
    return chunks;
}

}  // namespace

// While streaming, the first frame needs 256 samples and each further one 160, so 415 samples give
// 1 frame and 416 give 2. Finishing brings the count to that of the whole recording.
TEST(Nemotron3FrontendTest, FrameCountsWholeStreamedAndFinished) {
    struct Case {
        std::int64_t samples;
        std::int64_t whole;
        std::int64_t streamed;
        std::int64_t finished;
    };
    const Case cases[] = {
        {16000, 101, 99, 101}, {255, 3, 0, 3}, {256, 3, 1, 3}, {1, 1, 0, 1},
        {0, 0, 0, 0},          {415, 4, 1, 4}, {416, 4, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto samples = audio(c.samples);
        EXPECT_EQ(c.samples == 0 ? 0 : wholeMel(samples).melLength, c.whole);
        // A piece one larger than the audio delivers it in one go.
        EXPECT_EQ(streamed(samples, {c.samples + 1}, false).melFramesComputed(), c.streamed);
        EXPECT_EQ(streamed(samples, {c.samples + 1}, true).melFramesComputed(), c.finished);
    }
    // Without 256 samples no chunk comes before the stream is finished.
    Nemotron3StreamingFrontend frontend(Nemotron3Config::ultraLow());
    frontend.appendAudio(audio(255));
    EXPECT_FALSE(frontend.nextChunk(false).has_value());
    // Finishing turns the 255 samples into one short chunk, and asking again must not repeat it.
    EXPECT_TRUE(frontend.nextChunk(true).has_value());
    EXPECT_FALSE(frontend.nextChunk(true).has_value());
}

TEST(Nemotron3FrontendTest, StreamedFramesEqualTheWholeRecordingsHoweverTheAudioIsCut) {
    const auto samples = audio(16000 * 3 + 77);
    const auto whole = wholeMel(samples);
    // The cuts cover everything at once, single samples, pieces just below and above the
    // 160-sample step, exactly two steps and irregular mixes.
    const std::vector<std::vector<std::int64_t>> cuts = {{100000},   {1},   {7, 160, 1},
                                                         {159, 161}, {320}, {4001, 13, 999}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.front());
        const auto frontend = streamed(samples, cut, true);
        EXPECT_EQ(frontend.melFramesComputed(), whole.melLength);
        expectFramesNear(frontend.position().melCache, whole.mel, whole.melLength);
        // One frame span of samples is all it keeps.
        EXPECT_LE(frontend.position().mel.samples.size(), 512u);
    }
}

TEST(Nemotron3FrontendTest, TheStreamHandsOutAChunkOnceItsRightContextExists) {
    Nemotron3StreamingFrontend frontend(Nemotron3Config::fast());
    const auto samples = audio(16736);
    frontend.appendAudio(std::span(samples).first(16735));
    EXPECT_FALSE(frontend.nextChunk(false).has_value());
    EXPECT_EQ(frontend.melFramesComputed(), 103);
    frontend.appendAudio(std::span(samples).last(1));
    const auto chunk = frontend.nextChunk(false);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->length, 104);
    EXPECT_EQ(chunk->leftOffset, 0);
    EXPECT_EQ(chunk->rightOffset, 32);
    EXPECT_EQ(chunk->features.size(), 104u * bands);
    // The next core starts 9 * 8 = 72 frames on. Without left context the cache drops the frames
    // before it and keeps the 32 that were right context, as they belong to the next core.
    EXPECT_EQ(frontend.position().nextCoreMel, 72);
    EXPECT_EQ(frontend.position().melCacheStart, 72);
    EXPECT_FALSE(frontend.nextChunk(false).has_value());

    frontend.reset();
    EXPECT_EQ(frontend.samplesReceived(), 0);
    EXPECT_EQ(frontend.melFramesComputed(), 0);
    EXPECT_TRUE(frontend.position().melCache.empty());
    EXPECT_FALSE(frontend.nextChunk(true).has_value());
}

TEST(Nemotron3FrontendTest, TheLoaderCutsCoresWithWhateverContextExists) {
    // 100 valid frames of the fast geometry.
    std::vector<float> frames(100 * bands);
    for (std::int64_t t = 0; t < 100; ++t) {
        // Frame t holds the value t + 1, so a value names its frame and 0 can only be padding.
        std::fill_n(frames.begin() + t * bands, bands, static_cast<float>(t + 1));
    }
    Nemotron3FeatureLoader loader(Nemotron3Config::fast(), frames, 100, 100);
    const auto first = loader.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->length, 100);
    EXPECT_EQ(first->leftOffset, 0);
    // The core takes 72 of the 100 frames and leaves 28 where 32 are wanted. The offset gives the
    // context that exists, not the configured one.
    EXPECT_EQ(first->rightOffset, 28);
    // The array keeps its full 104 frames, with zeros past the chunk's length.
    ASSERT_EQ(first->features.size(), 104u * bands);
    EXPECT_EQ(first->features[99 * bands], 100.0f);
    EXPECT_EQ(first->features[100 * bands], 0.0f);
    const auto second = loader.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->length, 28);
    EXPECT_EQ(second->rightOffset, 0);
    EXPECT_EQ(second->features[0], 73.0f);
    EXPECT_EQ(second->features[28 * bands], 0.0f);
    EXPECT_FALSE(loader.next().has_value());

    EXPECT_FALSE(Nemotron3FeatureLoader(Nemotron3Config::fast(), {}, 0, 0).next().has_value());
    // Counts that claim more frames than the sequence holds read no further than it.
    Nemotron3FeatureLoader lying(Nemotron3Config::fast(), frames, 5000, 5000);
    std::int64_t covered = 0;
    while (const auto chunk = lying.next()) {
        // Length less right context is the core, as fast() has no left context. 72 + 28 = 100
        // covers each real frame once.
        covered += chunk->length - chunk->rightOffset;
    }
    EXPECT_EQ(covered, 100);
}

TEST(Nemotron3FrontendTest, LoaderAndStreamGiveTheSameChunks) {
    auto withLeftContext = Nemotron3Config::fast();
    // The named presets checked in the configuration tests have no left context, so it is set by
    // hand. A chunk is then (2 + 9 + 4) * 8 = 120 frames.
    withLeftContext.chunkLeftContext = 2;
    const struct {
        const char* name;
        Nemotron3Config config;
        std::int64_t samples;
        // The frame count divided by the core length, rounded up: 2.05 s gives 206 frames, and
        // cores of 24 make 9 chunks.
        std::size_t chunks;
    } cases[] = {
        {"fast, 10 s", Nemotron3Config::fast(), 160000, 14},
        {"ultra, 2.05 s", Nemotron3Config::ultraLow(), 32800, 9},
        {"fast, ends in a right context", Nemotron3Config::fast(), 949 * 160, 14},
        {"left context", withLeftContext, 40000, 4},
        {"shorter than a chunk", Nemotron3Config::offline(), 16000, 1},
        {"c256 split, 30 s", *Nemotron3Config::preset("c256-split"), 480000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = audio(c.samples);
        const auto expected = loaderChunks(c.config, samples);
        // Checking the loader's count against a literal keeps two empty lists from passing as
        // equal.
        EXPECT_EQ(expected.size(), c.chunks);
        Nemotron3StreamingFrontend frontend(c.config);
        std::vector<Nemotron3Chunk> chunks;
        for (std::size_t at = 0; at < samples.size(); at += 320) {
            frontend.appendAudio(
                std::span(samples).subspan(at, std::min<std::size_t>(320, samples.size() - at)));
            while (auto chunk = frontend.nextChunk(false)) {
                chunks.push_back(std::move(*chunk));
            }
            // Only the frames from the next chunk's left context on are kept.
            EXPECT_LE(frontend.position().melCache.size(),
                      static_cast<std::size_t>(c.config.chunkMelFrames() * bands));
        }
        // Finishing can release more than one chunk. With 949 * 160 samples the thirteenth chunk
        // lacks part of its right context while streaming, so it comes here together with the
        // fourteenth.
        while (auto chunk = frontend.nextChunk(true)) {
            chunks.push_back(std::move(*chunk));
        }
        ASSERT_EQ(chunks.size(), expected.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(chunks[i].length, expected[i].length);
            EXPECT_EQ(chunks[i].leftOffset, expected[i].leftOffset);
            EXPECT_EQ(chunks[i].rightOffset, expected[i].rightOffset);
            ASSERT_EQ(chunks[i].features.size(),
                      static_cast<std::size_t>(c.config.chunkMelFrames() * bands));
            ASSERT_EQ(expected[i].features.size(), chunks[i].features.size());
            // The comparison runs over the full chunk size, so the padding must agree too.
            expectFramesNear(chunks[i].features, expected[i].features, c.config.chunkMelFrames());
        }
    }
}
