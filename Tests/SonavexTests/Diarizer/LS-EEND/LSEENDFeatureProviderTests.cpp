// The LS-EEND front end: queue arithmetic, the first chunk's sample count, the log10 mel frames
// with their running mean, the decoder mask windows, the end-of-stream silence, resampling and
// files, snapshots with their rollbacks, and calls that take effect only when committed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDModel.h"
#include "Sonavex/Shared/AudioConverterError.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "SonavexTestSupport/ScriptedLSEENDModel.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::AudioMelSpectrogram;
using sonavex::LSEENDFeatureProvider;
using sonavex::LSEENDMetadata;
using sonavex::StreamingChunkQueue;
using testsupport::lseend::lseendGeometry;

namespace {

// Counts from one step rather than from zero, so a ramp value can't be mistaken for the zeros a
// queue starts with. ramp(3, 10) gives 10, 20, 30.
std::vector<float> ramp(std::size_t count, float step = 1.0f) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = step * static_cast<float>(i + 1);
    }
    return values;
}

// A deterministic noise-like signal.
std::vector<float> noise(std::size_t count, unsigned seed = 1) {
    // The same seed gives the same signal on every run, which the exact comparisons of emitted
    // windows rely on. The unsigned product wraps by definition. The top 24 bits of the state,
    // divided by 2^24, fit a float exactly, so samples lie from -0.5 up to but not including 0.5.
    std::vector<float> values(count);
    unsigned state = seed;
    for (auto& value : values) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return values;
}

// Flattens the array in index order and drops its shape, so a window can be compared with a plain
// vector.
std::vector<float> arrayValues(const platform::ml::MLMultiArray& array) {
    std::vector<float> values;
    for (std::int64_t i = 0; i < array.count(); ++i) {
        values.push_back(static_cast<float>(array.value(i)));
    }
    return values;
}

// Every window the provider emits, its mask and warm-up.
struct Emitted {
    std::vector<float> features;
    std::vector<float> mask;
    std::int64_t warmup = 0;
    bool operator==(const Emitted&) const = default;
};

// Runs the provider dry: a null from emitNextChunk means no whole window is queued, and ends the
// loop. The values are copied out, so windows gathered here can still be compared after later
// emits, a reset or a rollback. This moves the stream on, so a second call gives more windows only
// after more audio.
std::vector<Emitted> emitAll(LSEENDFeatureProvider& provider) {
    std::vector<Emitted> emitted;
    while (auto* input = provider.emitNextChunk()) {
        emitted.push_back({arrayValues(*input->melFeatures()), arrayValues(*input->decoderMask()),
                           input->warmupFrames()});
    }
    return emitted;
}

}  // namespace

TEST(StreamingChunkQueueTest, WindowsOverlapByTheContextAndTheQueueCompactsOnlyWhenFull) {
    // Chunks of 3 rows with 2 rows of left and 1 row of right context, each row 2 floats wide: a
    // window is (2 + 3 + 1) × 2 = 12 floats, and each pop moves on by 6.
    StreamingChunkQueue queue(3, 2, 1, 2);
    EXPECT_EQ(queue.contextFloats, 6);
    EXPECT_EQ(queue.chunkFloats, 6);
    EXPECT_EQ(queue.paddedChunkFloats, 12);
    EXPECT_EQ(queue.leftContextFloats, 4);
    // The left context is there from the start as 2 × 2 zeros, so the first window needs only 8
    // appended floats.
    EXPECT_EQ(queue.buffer, std::vector<float>(4, 0.0f));
    EXPECT_GE(queue.buffer.capacity(), 24u);
    EXPECT_FALSE(queue.hasChunk());
    EXPECT_FALSE(queue.popNextChunk());

    // 4 zeros and 7 values make 11 floats, one short of a window. The next append brings 14,
    // enough for one window, and a second would need 18.
    queue.append(ramp(7));
    EXPECT_EQ(queue.readyChunks(), 0);
    queue.append(ramp(3, 10));
    EXPECT_EQ(queue.readyChunks(), 1);
    const auto window = queue.popNextChunk();
    ASSERT_TRUE(window);
    EXPECT_EQ(std::vector<float>(window->begin(), window->end()),
              (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(queue.head, 6);

    // The same data pointer after the append shows that the storage was neither moved nor
    // reallocated. Any view into the buffer depends on that.
    const float* before = queue.buffer.data();
    queue.append(4, 9.0f);  // 18 of the room's 24 in use: no compaction
    EXPECT_EQ(queue.head, 6);
    EXPECT_EQ(queue.buffer.data(), before);
    // 18 + 8 = 26 floats exceed the 24 reserved, so the 6 already read are dropped and 20 stay.
    // They hold (20 - 12) / 6 + 1 = 2 windows.
    queue.append(ramp(8, 100));  // 26 would not fit: the read part goes
    EXPECT_EQ(queue.head, 0);
    EXPECT_EQ(queue.unreadFloats(), 20);
    EXPECT_EQ(queue.readyChunks(), 2);
    const auto next = queue.popNextChunk();
    ASSERT_TRUE(next);
    // The second window starts 6 floats after the first: past the 4 zeros and the values 1 and 2,
    // so at 3.
    EXPECT_EQ((*next)[0], 3.0f);
    EXPECT_EQ(queue.head, 6);

    queue.reset();
    EXPECT_EQ(queue.head, 0);
    EXPECT_EQ(queue.buffer, std::vector<float>(4, 0.0f));
    // A reset queue is not empty, because the zeros of the left context count as unread floats.
    EXPECT_FALSE(queue.isEmpty());
}

TEST(LSEENDFeatureProviderTest, QueueGeometryAndTheFirstChunksSampleCount) {
    struct Case {
        std::int64_t chunk, subsampling, context, delay;
    };
    for (const auto& [c, s, k, d] :
         {Case{2, 10, 7, 1}, {2, 10, 10, 1}, {3, 4, 12, 5}, {1, 1, 0, 0}, {4, 10, 30, 2}}) {
        const auto m = lseendGeometry(c, s, k, d);
        const std::int64_t n_fft = m.nFFT();
        LSEENDFeatureProvider provider(m);
        // The stream starts with half a transform of zeros.
        const auto audio = provider.audio();
        EXPECT_EQ(audio.firstSample, -n_fft / 2);
        EXPECT_EQ(audio.samples, std::vector<float>(static_cast<std::size_t>(n_fft / 2), 0.0f));
        // Frames are taken a chunk of c × s at a time (c × s × 160 samples), the first once
        // c × s × 160 + n_fft − 160 samples with the leading zeros are there.
        {
            LSEENDFeatureProvider chunked(m);
            // Only half a transform of zeros comes before the audio, so the caller brings the
            // rest: c × s × 160 + n_fft / 2 - 160 samples. All but one go in first, then the last
            // one alone, which pins the threshold to the exact sample.
            const auto first = noise(static_cast<std::size_t>(c * s * 160 + n_fft / 2 - 160));
            chunked.enqueueAudio(std::span(first).first(first.size() - 1), std::nullopt, true);
            EXPECT_EQ(chunked.audio().framesTaken, 0);
            chunked.enqueueAudio(std::span(first).last(1), std::nullopt, true);
            EXPECT_EQ(chunked.audio().framesTaken, c * s);
            // The next chunk needs just c × s × 160 new samples, as the overlap with the frames
            // already taken is still queued. One sample short must take nothing.
            chunked.enqueueAudio(noise(static_cast<std::size_t>(c * s * 160 - 1)), std::nullopt,
                                 true);
            EXPECT_EQ(chunked.audio().framesTaken, c * s);
            chunked.enqueueAudio(noise(1), std::nullopt, true);
            EXPECT_EQ(chunked.audio().framesTaken, 2 * c * s);
        }
        const auto mel = provider.melQueue();
        EXPECT_EQ(mel.stride, 16);
        EXPECT_EQ(mel.leftContextFloats, k * 16);
        EXPECT_EQ(mel.paddedChunkFloats, m.melFrames() * 16);
        EXPECT_EQ(provider.decoderMask().size(), static_cast<std::size_t>(d + c));
        EXPECT_EQ(provider.flushSampleCount(), 160 * (k + d * s) + n_fft / 2);

        // The left context is zeros, so the first window waits for c × s + k - s + 1 real frames.
        // Frames come in chunks of c × s, so n rounds that up. With c = 2, s = 10 and k = 10 it
        // needs 21 frames, thus n = 2 chunks or 40 frames; with k = 7 it needs 18 and one chunk is
        // enough.
        std::int64_t n = 1;
        while (n * c * s < c * s + k - s + 1) {
            ++n;
        }
        // The samples behind n chunks of frames, with the leading zeros already counted in. For c
        // = 2, s = 10 and k = 10, with a transform of 512, this is 6400 + 256 - 160 = 6496.
        const std::int64_t needed = n * c * s * 160 + n_fft / 2 - 160;
        const auto samples = noise(static_cast<std::size_t>(needed));
        provider.enqueueAudio(std::span(samples).first(samples.size() - 1), std::nullopt, true);
        EXPECT_EQ(provider.readyChunks(), 0) << c << " " << s << " " << k;
        EXPECT_EQ(provider.emitNextChunk(), nullptr);
        provider.enqueueAudio(std::span(samples).last(1), std::nullopt, true);
        EXPECT_EQ(provider.readyChunks(), 1) << c << " " << s << " " << k;
        EXPECT_NE(provider.emitNextChunk(), nullptr);
    }
}

TEST(LSEENDFeatureProviderTest, FramesAreLog10MelLessTheRunningMeanOfTheStream) {
    const auto m = lseendGeometry(2, 10, 10, 1);
    const auto samples = noise(16000);
    LSEENDFeatureProvider provider(m);
    provider.enqueueAudio(samples, std::nullopt, true);
    const auto windows = emitAll(provider);
    ASSERT_GE(windows.size(), 2u);

    // The reference: periodic Hann, no pre-emphasis, a clamped floor of 1e-10, bands up to half
    // the rate, over the stream with half a transform of zeros before it.
    AudioMelSpectrogram::Configuration settings;
    settings.sampleRate = 16000;
    settings.nMels = 16;
    settings.nFFT = 512;
    settings.hopLength = 160;
    settings.winLength = 400;
    settings.preemph = 0;
    settings.logFloor = 1e-10f;
    settings.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    settings.windowPeriodic = true;
    AudioMelSpectrogram reference(settings);
    // 256 zeros are half of the 512-point transform. Without them each reference frame would sit
    // 256 samples late against the provider's frames.
    std::vector<float> padded(256, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    const auto mel =
        reference.computeFlatTransposed(padded, 0, AudioMelSpectrogram::PaddingMode::prePadded);
    std::vector<double> mean(16, 0.0);
    std::vector<float> expected;
    // 50 frames cover both windows checked below, since window 1 ends with frame 40.
    for (std::int64_t frame = 0; frame < 50; ++frame) {
        for (std::size_t band = 0; band < 16; ++band) {
            // The factor is 1 / ln 10, which turns the natural logarithm of the reference into
            // log10.
            const double value = mel.mel[static_cast<std::size_t>(frame) * 16 + band] * 0.43429446;
            // The mean takes in the current frame before it is subtracted. In frame 0 it equals
            // the value itself, so the result is exactly 0; in frame 1 half the difference between
            // the two frames remains.
            mean[band] += (value - mean[band]) / static_cast<double>(frame + 1);
            expected.push_back(static_cast<float>(value - mean[band]));
        }
    }
    // Window 0 holds 10 zero frames of left context, then frames 0 to 20; window 1 starts at
    // frame 10.
    const auto& first = windows[0].features;
    for (std::size_t i = 0; i < 160; ++i) {
        ASSERT_EQ(first[i], 0.0f);
    }
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(first[160 + i], 0.0f) << "the first frame of a stream is all zeros";
    }
    for (std::size_t i = 16; i < 21 * 16; ++i) {
        ASSERT_NEAR(first[160 + i], expected[i], 1e-4) << i;
    }
    for (std::size_t i = 0; i < 31 * 16; ++i) {
        ASSERT_NEAR(windows[1].features[i], expected[10 * 16 + i], 1e-4) << i;
    }

    // The reset must clear the running mean and the queued frames too. If the old mean were kept,
    // the first frame of the new stream would not come out as exact zeros.
    provider.reset();
    provider.enqueueAudio(std::span(samples).subspan(4000), std::nullopt, true);
    const auto restarted = emitAll(provider);
    ASSERT_FALSE(restarted.empty());
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(restarted[0].features[160 + i], 0.0f);
    }
}

TEST(LSEENDFeatureProviderTest, MaskWindowsSlideByAChunkAndStayAtTheEnd) {
    struct Case {
        std::int64_t chunk, delay;
        std::vector<std::vector<float>> masks;
        std::vector<std::int64_t> warmups;
    };
    // The mask behaves like delay zeros followed by chunk ones, read in windows of chunk entries,
    // and the warm-up is the number of zeros in the window. For chunk 3 and delay 5 the row is
    // 00000111: the windows are 000, 001 and 111, then 111 again, because the last step stops at
    // the end of the row.
    const Case cases[] = {
        {2, 1, {{0, 1}, {1, 1}, {1, 1}}, {1, 0, 0}},
        {3, 5, {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 1}}, {3, 2, 0, 0}},
        {2, 0, {{1, 1}, {1, 1}}, {0, 0}},
        {2, 4, {{0, 0}, {0, 0}, {1, 1}}, {2, 2, 0}},
    };
    for (const auto& [chunk, delay, masks, warmups] : cases) {
        const auto m = lseendGeometry(chunk, 2, 4, delay);
        LSEENDFeatureProvider provider(m);
        // Eight chunks' worth of audio gives more windows than the longest list of masks, though
        // the first window has to wait for its right context.
        provider.enqueueAudio(noise(static_cast<std::size_t>(chunk * 2 * 160 * 8)), std::nullopt,
                              true);
        const auto windows = emitAll(provider);
        ASSERT_GE(windows.size(), masks.size());
        for (std::size_t k = 0; k < masks.size(); ++k) {
            EXPECT_EQ(windows[k].mask, masks[k]) << chunk << "/" << delay << " chunk " << k;
            EXPECT_EQ(windows[k].warmup, warmups[k]) << chunk << "/" << delay << " chunk " << k;
        }
    }
}

TEST(LSEENDFeatureProviderTest, TheDrainLeavesWholeChunksAndOnlyTheAudioContext) {
    for (const auto& m :
         {lseendGeometry(2, 10, 10, 1), lseendGeometry(3, 4, 12, 5), lseendGeometry(1, 1, 0, 0)}) {
        // Neighbouring frames share n_fft - hop samples, which therefore have to stay queued after
        // a frame is taken.
        const std::int64_t context = m.nFFT() - m.hopLength;
        const std::int64_t chunk = m.chunkSize * m.subsampling * m.hopLength;
        // The counts include an empty stream and a single sample, both too short for a frame, so
        // the silence alone must complete the chunks.
        for (const std::size_t count : {0u, 1u, 999u, 4321u}) {
            LSEENDFeatureProvider provider(m);
            // Passing false leaves the audio queued without taking frames, so the padding can be
            // checked before any frame is taken. The drain with true further down takes them.
            provider.enqueueAudio(noise(count), std::nullopt, false);
            provider.drainRightContextWithSilence(false);
            const auto queued = provider.audio();
            // The samples past the frames taken (whole chunks of them) make whole chunks.
            EXPECT_EQ((queued.samplesReceived + m.hopLength - m.nFFT() / 2) % chunk, 0) << count;
            EXPECT_EQ(
                (provider.melFramesReady() - queued.framesTaken) % (m.chunkSize * m.subsampling), 0)
                << count;
            // Rounding up to whole chunks may add silence but must not cut the flush short. With
            // the first geometry, 999 samples plus a flush of 3456 make 4455, and the next total
            // that ends on a whole chunk is 6496.
            EXPECT_GE(queued.samplesReceived - static_cast<std::int64_t>(count),
                      provider.flushSampleCount());
            provider.drainRightContextWithSilence(true);
            // Every frame is taken: only the audio context, and the sample before it for the
            // next frame, stays.
            EXPECT_EQ(provider.melFramesReady(), provider.audio().framesTaken) << count;
            EXPECT_EQ(static_cast<std::int64_t>(provider.audio().samples.size()), context + 1)
                << count;
        }
    }
}

TEST(LSEENDFeatureProviderTest, SourceRatesResampleOrPassAndBadRatesQueueNothing) {
    const auto m = lseendGeometry(2, 10, 10, 1);
    const auto samples = noise(4800);
    // Each rate gets a provider of its own, so the total is that of one call. No rate means that
    // the samples are already at the model's rate.
    const auto queuedAfter = [&](std::optional<double> rate) {
        LSEENDFeatureProvider provider(m);
        provider.enqueueAudio(samples, rate, false);
        return provider.audio().samplesReceived;
    };
    EXPECT_EQ(queuedAfter(std::nullopt), 4800);
    EXPECT_EQ(queuedAfter(16000.0), 4800);
    // 4800 samples at 48000 Hz last 0.1 s, which is 1600 samples at 16000 Hz. The tolerance leaves
    // room for the resampler's edges.
    EXPECT_NEAR(static_cast<double>(queuedAfter(48000.0)), 1600.0, 2.0);

    LSEENDFeatureProvider provider(m);
    provider.enqueueAudio({}, 44100.0, true);
    EXPECT_EQ(provider.audio().samplesReceived, 0);
    for (const double rate :
         {0.0, -16000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // The same provider takes every bad rate in turn, so its count staying at 0 shows that
        // each call throws before it queues anything.
        EXPECT_THROW(provider.enqueueAudio(samples, rate, true), sonavex::AudioConverterError)
            << rate;
        EXPECT_EQ(provider.audio().samplesReceived, 0) << rate;
    }
}

TEST(LSEENDFeatureProviderTest, AFileIsReadWholeAndQueuedAtTheModelsRate) {
    const auto m = lseendGeometry(2, 10, 10, 1);
    testsupport::TemporaryDirectory folder;
    const auto bytes = sonavex::AudioWAV::data(noise(8000), 8000, false);
    platform::files::writeAtomically(folder / "voice.wav", std::string(bytes.begin(), bytes.end()));
    LSEENDFeatureProvider provider(m);
    const auto queued = provider.enqueueAudioFile(folder / "voice.wav");
    // One second at 8000 Hz becomes about 16000 samples. The return value counts samples after
    // resampling, not those in the file.
    EXPECT_NEAR(static_cast<double>(queued), 16000.0, 4.0);
    EXPECT_GT(provider.readyChunks(), 0);

    platform::files::writeAtomically(folder / "notes.wav", "not audio at all");
    LSEENDFeatureProvider untouched(m);
    EXPECT_ANY_THROW(untouched.enqueueAudioFile(folder / "notes.wav"));
    EXPECT_ANY_THROW(untouched.enqueueAudioFile(folder / "missing.wav"));
    EXPECT_EQ(untouched.audio().samplesReceived, 0);
}

TEST(LSEENDFeatureProviderTest, RollbackReturnsToTheSnapshotAndServesTwice) {
    const auto m = lseendGeometry(2, 10, 10, 1);
    const auto head = noise(5000, 3);
    const auto tail = noise(9000, 4);
    LSEENDFeatureProvider provider(m);
    provider.enqueueAudio(head, std::nullopt, true);
    // The 5000 samples are fewer than the 6496 the first window needs with this geometry, so the
    // snapshot is taken from a stream that has audio and frames waiting but no window out yet.
    emitAll(provider);
    provider.input().state().encRetKv->setValue(std::int64_t{3}, 7.0);
    const auto snapshot = provider.takeSnapshot();
    // The snapshot holds an array of its own. If it shared the live one, the writes below would
    // change the snapshot as well.
    EXPECT_NE(snapshot.state.encRetKv, provider.input().state().encRetKv);
    const auto binding = provider.input().predictionOptions().outputBackings.at("enc_kv_new");

    provider.enqueueAudio(tail, std::nullopt, true);
    const auto first = emitAll(provider);
    ASSERT_FALSE(first.empty());
    // The second round shows that a rollback neither uses up the snapshot nor alters it. The state
    // is overwritten first, so the restored 7 and 0 can only come from the snapshot.
    for (int round = 0; round < 2; ++round) {
        provider.input().state().encRetKv->setValue(std::int64_t{3}, 99.0);
        provider.input().state().decRetScale->setValue(std::int64_t{0}, 5.0);
        provider.rollback(snapshot, false);
        EXPECT_EQ(provider.input().state().encRetKv->value(std::int64_t{3}), 7.0);
        EXPECT_EQ(provider.input().state().decRetScale->value(std::int64_t{0}), 0.0);
        // The rollback leaves the output binding on the same array, so the model goes on writing
        // where it did before.
        EXPECT_EQ(provider.input().predictionOptions().outputBackings.at("enc_kv_new"), binding);
        provider.enqueueAudio(tail, std::nullopt, true);
        EXPECT_EQ(emitAll(provider), first) << round;
    }

    // Keeping the state only moves the stream's position back.
    provider.input().state().encRetKv->setValue(std::int64_t{3}, 42.0);
    provider.rollback(snapshot, true);
    EXPECT_EQ(provider.input().state().encRetKv->value(std::int64_t{3}), 42.0);
    provider.enqueueAudio(tail, std::nullopt, true);
    EXPECT_EQ(emitAll(provider), first);

    // A provider made from the snapshot goes on from it, on the snapshot's own arrays.
    LSEENDFeatureProvider restored(m, snapshot);
    EXPECT_EQ(restored.input().state().encRetKv, snapshot.state.encRetKv);
    restored.enqueueAudio(tail, std::nullopt, true);
    EXPECT_EQ(emitAll(restored), first);
}

TEST(LSEENDFeatureProviderTest, ACallChangesTheStreamAndItsStateOnlyWhenItCommits) {
    // The scripted model adds one to every state value, so "enc_scale" counts the chunks that
    // ran on a state since it was zero.
    const auto m = lseendGeometry(2, 10, 10, 1);
    testsupport::TemporaryDirectory folder;
    testsupport::lseend::writeLSEENDModel(folder.path() / "model.mlmodelc", m);
    const sonavex::LSEENDModel model(folder.path() / "model.mlmodelc",
                                     platform::ml::MLComputeUnits::cpuOnly);
    LSEENDFeatureProvider provider(m);
    provider.enqueueAudio(noise(20000, 5), std::nullopt, true);
    const auto ready = provider.readyChunks();
    // At least three windows are needed: the first call runs three and is undone, then two are
    // committed and a last one runs outside a call.
    ASSERT_GE(ready, 3);
    // The lambda returns nothing because ASSERT_NE needs a void function. A failed assertion
    // leaves only the lambda, and the test itself goes on.
    const auto runs = [&](LSEENDFeatureProvider& p, std::int64_t chunks) {
        for (std::int64_t i = 0; i < chunks; ++i) {
            const auto* input = p.emitNextChunk();
            ASSERT_NE(input, nullptr);
            model.predict(*input);
        }
    };
    // The count of the state the model reads next: the stream's outside a call, the call's in it.
    const auto count = [&] { return provider.input().state().encRetScale->value(std::int64_t{0}); };
    // Keeps hold of the stream's own arrays, so they can still be read while a call has the
    // provider working on others.
    const auto streamState = provider.input().state();
    const auto stateBinding = provider.input().predictionOptions().outputBackings.at("enc_kv_new");

    // A call left without a commit leaves the position and the state as they were.
    {
        // The end of the scope decides the outcome: without commit() the destructor puts the
        // stream back. The checks of what remains therefore stand after the closing brace.
        LSEENDFeatureProvider::Call call(provider);
        runs(provider, 3);
        EXPECT_EQ(provider.readyChunks(), ready - 3);
        EXPECT_EQ(count(), 3.0);
        // The chunks wrote the second buffer, never the stream's state.
        EXPECT_EQ(streamState.encRetScale->value(std::int64_t{0}), 0.0);
    }
    EXPECT_EQ(provider.readyChunks(), ready);
    EXPECT_EQ(count(), 0.0);
    EXPECT_EQ(provider.input().predictionOptions().outputBackings.at("enc_kv_new"), stateBinding);

    // A committed call's chunks ran one after the other on one state, which the stream takes.
    {
        LSEENDFeatureProvider::Call call(provider);
        runs(provider, 2);
        call.commit();
    }
    EXPECT_EQ(provider.readyChunks(), ready - 2);
    EXPECT_EQ(count(), 2.0);

    // A new stream inside a call starts from a zero state of its own.
    {
        // The reset, the new audio and the run all happen inside the call, so dropping it must
        // bring back the old queue as well as the count of 2.
        LSEENDFeatureProvider::Call call(provider);
        provider.reset();
        provider.enqueueAudio(noise(20000, 5), std::nullopt, true);
        runs(provider, 1);
    }
    EXPECT_EQ(count(), 2.0);
    EXPECT_EQ(provider.readyChunks(), ready - 2);

    // Outside a call the model runs on the stream's state in place.
    runs(provider, 1);
    EXPECT_EQ(count(), 3.0);
    EXPECT_EQ(provider.readyChunks(), ready - 3);
}
