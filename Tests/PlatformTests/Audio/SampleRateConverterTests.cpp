/*
 * Drives SampleRateConverter through its pull interface: the test passes an output buffer and a
 * callback, convert asks the callback for input, and the status tells why it stopped. Callbacks
 * that end the stream go with drain, which collects output until convert stops reporting more
 * data; callbacks that merely run dry go with convertLive, which feeds a signal piece by piece.
 * Both gather float samples, which the tests compare by length, frequency, peak or exact value.
 * The converter keeps filter history and its end-of-stream state between calls, so it needs a
 * reset before an unrelated stream.
 */
#include "Platform/Audio/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "Platform/Audio/SampleCodec.h"
#include "TestSupport/AudioTestSignals.h"

namespace platform::audio {
namespace {

AudioFormat monoFloat(double sampleRate) {
    return AudioFormat::make(CommonFormat::float32, sampleRate, 1, false).value();
}

// Feeds one buffer, then reports the end of the stream.
struct OneBufferInput {
    // Borrowed, so the buffer must outlive each conversion that uses this callback.
    const PCMBuffer* buffer;
    // Counts across calls of convert. The tests pass the object with std::ref, so the count stays
    // in this one object and the buffer is not handed over again when convert is called
    // repeatedly.
    int requests = 0;
    ConverterInput operator()(std::uint32_t) {
        return requests++ == 0 ? ConverterInput{ConverterInputStatus::haveData, buffer}
                               : ConverterInput{ConverterInputStatus::endOfStream, nullptr};
    }
};

struct Drained {
    std::vector<float> samples;
    std::vector<ConverterOutputStatus> statuses;
};

// Converts until the end of the stream with output buffers of the given size.
Drained drain(SampleRateConverter& converter, const SampleRateConverter::InputCallback& input,
              std::uint32_t outputFrames) {
    Drained drained;
    auto output = PCMBuffer::make(converter.outputFormat(), outputFrames).value();
    // The cap keeps a converter that never reports the end from hanging the test run.
    for (int call = 0; call < 100000; ++call) {
        const auto result = converter.convert(output, input);
        drained.statuses.push_back(result.status);
        EXPECT_NE(result.status, ConverterOutputStatus::error) << result.error.value_or("");
        // Samples are taken before the status is looked at, because the call that reports the end
        // can still deliver frames.
        const float* samples = output.floatChannelData(0);
        drained.samples.insert(drained.samples.end(), samples, samples + output.frameLength());
        if (result.status != ConverterOutputStatus::haveData) {
            break;
        }
    }
    return drained;
}

TEST(SampleRateConverterTests, ResamplingKeepsTheToneAndScalesTheLength) {
    struct Case {
        double inputRate;
        double outputRate;
    };
    // With 44,100 input frames the expected lengths are 16,000, 88,200 and 14,700. The check below
    // allows 1%, which is 160 frames in the first case.
    for (const auto& rates : {Case{44100, 16000}, Case{8000, 16000}, Case{48000, 16000}}) {
        const auto tone = audiotest::sine(1000, rates.inputRate, 44100);
        const auto input = audiotest::floatBuffer(rates.inputRate, {tone});
        auto converter =
            SampleRateConverter::make(monoFloat(rates.inputRate), monoFloat(rates.outputRate))
                .value();
        converter.setSampleRateConverterAlgorithm(SampleRateConverterAlgorithm::mastering);
        converter.setSampleRateConverterQuality(SampleRateConverter::maximumQuality);

        OneBufferInput feed{&input};
        const auto drained = drain(converter, std::ref(feed), 4096);
        const double expected = tone.size() * rates.outputRate / rates.inputRate;
        EXPECT_NEAR(static_cast<double>(drained.samples.size()), expected, expected * 0.01)
            << rates.inputRate << " → " << rates.outputRate;
        EXPECT_NEAR(audiotest::estimatedFrequency(drained.samples, rates.outputRate), 1000, 2)
            << rates.inputRate << " → " << rates.outputRate;
        EXPECT_EQ(drained.statuses.back(), ConverterOutputStatus::endOfStream);
    }
}

TEST(SampleRateConverterTests, OutputDoesNotDependOnTheOutputBufferSize) {
    const auto tone = audiotest::sine(440, 44100, 30000);
    const auto input = audiotest::floatBuffer(44100, {tone});
    std::vector<std::vector<float>> results;
    // The tone makes about 30000 * 16000 / 44100 = 10,884 frames, so the smallest size needs over
    // a hundred calls, while the largest has room for everything at once. Where the calls split
    // must not change a single sample, so the results are compared exactly.
    for (const std::uint32_t frames : {100u, 4096u, 20000u}) {
        auto converter = SampleRateConverter::make(monoFloat(44100), monoFloat(16000)).value();
        OneBufferInput feed{&input};
        results.push_back(drain(converter, std::ref(feed), frames).samples);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[1], results[2]);
}

TEST(SampleRateConverterTests, AfterTheEndEveryCallReportsTheEnd) {
    const auto input = audiotest::floatBuffer(16000, {std::vector<float>(100, 0.25f)});
    auto converter = SampleRateConverter::make(monoFloat(16000), monoFloat(16000)).value();
    OneBufferInput feed{&input};
    // Room for 1,000 frames against 100 of input, so the first call delivers everything and
    // reports the end at once. The second must report the end again with an empty output, so
    // frameLength has to be set anew and not left at 100.
    auto output = PCMBuffer::make(converter.outputFormat(), 1000).value();
    EXPECT_EQ(converter.convert(output, std::ref(feed)).status, ConverterOutputStatus::endOfStream);
    EXPECT_EQ(output.frameLength(), 100u);
    EXPECT_EQ(converter.convert(output, std::ref(feed)).status, ConverterOutputStatus::endOfStream);
    EXPECT_EQ(output.frameLength(), 0u);
}

TEST(SampleRateConverterTests, FormatChangesKeepTheFirstChannel) {
    // Two interleaved channels: the first counts up, the second is a constant.
    struct Case {
        CommonFormat format;
        // Factor from the range -1 to 1 to the sample type. The float64 branch below writes the
        // value as it is and does not use it.
        double fullScale;
    };
    for (const auto& entry :
         {Case{CommonFormat::int16, 32768.0}, Case{CommonFormat::int32, 2147483648.0},
          Case{CommonFormat::float64, 1.0}}) {
        const auto format = AudioFormat::make(entry.format, 16000, 2, true).value();
        auto input = PCMBuffer::make(format, 8).value();
        std::vector<double> values;
        for (int frame = 0; frame < 8; ++frame) {
            // Runs from -0.5 to 0.375 in eighths, which each tested format holds exactly: -0.5
            // becomes -16384 in int16. The other channel's 0.75 lies outside this range, so a
            // swapped or mixed channel cannot pass.
            values.push_back((frame - 4) / 8.0);
        }
        auto* bytes = input.plane(0).data();
        const auto sampleBytes = bytesPerSample(entry.format);
        for (int frame = 0; frame < 8; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                const double value = channel == 0 ? values[frame] : 0.75;
                // Interleaved samples alternate by channel: frame 3, channel 1 is sample 7, which
                // is byte 28 for int32.
                std::byte* address = bytes + (frame * 2 + channel) * sampleBytes;
                if (entry.format == CommonFormat::int16) {
                    const auto sample = static_cast<std::int16_t>(value * entry.fullScale);
                    std::memcpy(address, &sample, sizeof sample);
                } else if (entry.format == CommonFormat::int32) {
                    const auto sample = static_cast<std::int32_t>(value * entry.fullScale);
                    std::memcpy(address, &sample, sizeof sample);
                } else {
                    std::memcpy(address, &value, sizeof value);
                }
            }
        }
        // The raw writes above don't tell the buffer how many frames are valid, so the length is
        // set by hand before converting.
        input.setFrameLength(8);

        auto converter = SampleRateConverter::make(format, monoFloat(16000)).value();
        OneBufferInput feed{&input};
        const auto drained = drain(converter, std::ref(feed), 64);
        ASSERT_EQ(drained.samples.size(), 8u) << toString(entry.format);
        for (int frame = 0; frame < 8; ++frame) {
            EXPECT_FLOAT_EQ(drained.samples[frame], static_cast<float>(values[frame]))
                << toString(entry.format) << " frame " << frame;
        }
    }
}

TEST(SampleRateConverterTests, WritesIntegerOutputRoundedAndClipped) {
    // Full scale is 32768, so 0.5 gives 16384 and -1 gives -32768 exactly, while 1 would give
    // 32768, one more than int16 holds, and is clipped to 32767. The value 3 must clip the same
    // way instead of wrapping.
    const auto input = audiotest::floatBuffer(16000, {{0.5f, -1.0f, 1.0f, 3.0f}});
    const auto int16Mono = AudioFormat::make(CommonFormat::int16, 16000, 1, true).value();
    auto converter = SampleRateConverter::make(monoFloat(16000), int16Mono).value();
    OneBufferInput feed{&input};
    auto output = PCMBuffer::make(int16Mono, 4).value();
    converter.convert(output, std::ref(feed));
    ASSERT_EQ(output.frameLength(), 4u);
    std::int16_t samples[4];
    std::memcpy(samples, output.plane(0).data(), sizeof samples);
    EXPECT_EQ(samples[0], 16384);
    EXPECT_EQ(samples[1], -32768);
    EXPECT_EQ(samples[2], 32767);
    EXPECT_EQ(samples[3], 32767);
}

TEST(SampleRateConverterTests, InputThatHasNothingNowLetsTheConversionResumeLater) {
    const auto tone = audiotest::sine(500, 48000, 9600);
    const auto first = audiotest::floatBuffer(48000, {{tone.begin(), tone.begin() + 4800}});
    const auto second = audiotest::floatBuffer(48000, {{tone.begin() + 4800, tone.end()}});
    auto converter = SampleRateConverter::make(monoFloat(48000), monoFloat(16000)).value();
    // Large enough for the whole result, so each call stops because of its input and not because
    // the output is full.
    auto output = PCMBuffer::make(converter.outputFormat(), 8000).value();

    // The count runs on across both convert calls: the first uses up answers 0 and 1, the second 2
    // and 3.
    int requests = 0;
    const auto input = [&](std::uint32_t) -> ConverterInput {
        switch (requests++) {
            case 0:
                return {ConverterInputStatus::haveData, &first};
            case 1:
                return {ConverterInputStatus::noDataNow, nullptr};
            case 2:
                return {ConverterInputStatus::haveData, &second};
            default:
                return {ConverterInputStatus::endOfStream, nullptr};
        }
    };
    EXPECT_EQ(converter.convert(output, input).status, ConverterOutputStatus::inputRanDry);
    // The length covers one call only, so the two are added up. Together the 9,600 input frames
    // should make 3,200, give or take 1%.
    std::uint32_t total = output.frameLength();
    EXPECT_GT(total, 0u);
    EXPECT_EQ(converter.convert(output, input).status, ConverterOutputStatus::endOfStream);
    total += output.frameLength();
    EXPECT_NEAR(total, 3200, 32);
}

// A live input handed over one 1,024-frame period at a time: how many periods go in before
// the first output comes out, and the tone is kept either way.
TEST(SampleRateConverterTests, LowLatencyGivesALiveInputsFirstOutputSooner) {
    const auto tone = audiotest::sine(500, 48000, 1024 * 40, 0.5f);
    const auto firstOutputAfter = [&](bool lowLatency, std::vector<float>& converted) {
        auto converter = SampleRateConverter::make(monoFloat(48000), monoFloat(16000)).value();
        converter.setSampleRateConverterQuality(SampleRateConverter::maximumQuality);
        converter.setLowLatency(lowLatency);
        auto output = PCMBuffer::make(converter.outputFormat(), 2048).value();
        int first = 0;
        for (int period = 1; period <= 40; ++period) {
            const auto start = tone.begin() + (period - 1) * 1024;
            const auto buffer = audiotest::floatBuffer(48000, {{start, start + 1024}});
            // Fresh for every period, so each convert call gets this period's buffer once and then
            // hears that there is nothing more. The buffer dies with the loop body, so the
            // converter must be done with it by then.
            bool fed = false;
            converter.convert(output, [&](std::uint32_t) {
                return std::exchange(fed, true)
                           ? ConverterInput{ConverterInputStatus::noDataNow, nullptr}
                           : ConverterInput{ConverterInputStatus::haveData, &buffer};
            });
            const float* samples = output.floatChannelData(0);
            converted.insert(converted.end(), samples, samples + output.frameLength());
            if (first == 0 && output.frameLength() > 0) {
                first = period;
            }
        }
        return first;
    };
    std::vector<float> large;
    std::vector<float> small;
    // Four periods are 4,096 input frames, about 85 ms at 48 kHz; two are about 43 ms. These are
    // exact counts, so a change in how much input the converter holds back shows here.
    EXPECT_EQ(firstOutputAfter(false, large), 4);
    EXPECT_EQ(firstOutputAfter(true, small), 2);
    ASSERT_GT(small.size(), 8000u);
    // Skips the first 2,000 samples, where the filter is still settling, and keeps 6,000 for the
    // estimate.
    const std::vector<float> settled(small.begin() + 2000, small.begin() + 8000);
    EXPECT_NEAR(audiotest::estimatedFrequency(settled, 16000), 500, 2);
}

TEST(SampleRateConverterTests, ReportsMisuseAsAnErrorStatus) {
    auto converter = SampleRateConverter::make(monoFloat(44100), monoFloat(16000)).value();
    auto output = PCMBuffer::make(monoFloat(16000), 100).value();
    // The data is marked 8 kHz while the converter was made for 44.1 kHz. This can come to light
    // only once the callback answers, so convert itself has to report it.
    const auto wrongRate = audiotest::floatBuffer(8000, {{0.1f}});
    const auto wrongFormat = [&](std::uint32_t) {
        return ConverterInput{ConverterInputStatus::haveData, &wrongRate};
    };
    const auto result = converter.convert(output, wrongFormat);
    EXPECT_EQ(result.status, ConverterOutputStatus::error);
    EXPECT_TRUE(result.error.has_value());

    // The mismatch is on the output side this time: 22,050 against the converter's 16,000.
    auto wrongOutput = PCMBuffer::make(monoFloat(22050), 100).value();
    const auto noInput = [](std::uint32_t) { return ConverterInput{}; };
    EXPECT_EQ(converter.convert(wrongOutput, noInput).status, ConverterOutputStatus::error);
}

TEST(SampleRateConverterTests, RefusesToAddChannels) {
    const auto stereo = AudioFormat::make(CommonFormat::float32, 16000, 2, false).value();
    // Going from one channel to two is refused when the converter is made, not at the first
    // conversion; two to one is allowed.
    EXPECT_FALSE(SampleRateConverter::make(monoFloat(16000), stereo));
    EXPECT_TRUE(SampleRateConverter::make(stereo, monoFloat(16000)));
}

TEST(SampleRateConverterTests, QualityStaysWithinItsRange) {
    auto converter = SampleRateConverter::make(monoFloat(44100), monoFloat(16000)).value();
    EXPECT_EQ(converter.sampleRateConverterAlgorithm(), SampleRateConverterAlgorithm::normal);
    // Out-of-range settings are clamped, not refused: 500 ends as the maximum and -3 as the
    // minimum.
    converter.setSampleRateConverterQuality(500);
    EXPECT_EQ(converter.sampleRateConverterQuality(), SampleRateConverter::maximumQuality);
    converter.setSampleRateConverterQuality(-3);
    EXPECT_EQ(converter.sampleRateConverterQuality(), SampleRateConverter::minimumQuality);
}

// Hands one buffer over on the first request and has nothing on every later one, the way a
// live input feeds a converter buffer by buffer.
struct LiveInput {
    const PCMBuffer* buffer;
    // Allows a single hand-over, so each new piece of a live stream needs a new LiveInput.
    bool fed = false;
    ConverterInput operator()(std::uint32_t) {
        if (std::exchange(fed, true)) {
            return {ConverterInputStatus::noDataNow, nullptr};
        }
        return {ConverterInputStatus::haveData, buffer};
    }
};

// Converts `samples` (one vector per channel) in live buffers of `bufferFrames`.
std::vector<float> convertLive(SampleRateConverter& converter,
                               const std::vector<std::vector<float>>& channels,
                               std::uint32_t bufferFrames) {
    std::vector<float> result;
    // Holds a whole input buffer plus 64 frames. That is enough as long as the output rate is not
    // above the input rate; at a higher rate the output could fill up first and the status check
    // below would fail.
    auto output = PCMBuffer::make(converter.outputFormat(), bufferFrames + 64).value();
    const auto rate = converter.inputFormat().sampleRate();
    // Only whole buffers are converted and a shorter tail is dropped: 48,000 frames in buffers of
    // 1,024 make 46 buffers and leave out 896 frames. The first channel sets the length, so there
    // must be one and the others must be at least as long.
    for (std::size_t start = 0; start + bufferFrames <= channels[0].size(); start += bufferFrames) {
        std::vector<std::vector<float>> piece;
        for (const auto& channel : channels) {
            piece.emplace_back(channel.begin() + start, channel.begin() + start + bufferFrames);
        }
        const auto buffer = audiotest::floatBuffer(rate, piece);
        LiveInput input{&buffer};
        const auto conversion = converter.convert(output, std::ref(input));
        EXPECT_EQ(conversion.status, ConverterOutputStatus::inputRanDry);
        const float* samples = output.floatChannelData(0);
        result.insert(result.end(), samples, samples + output.frameLength());
    }
    return result;
}

// Gives 0 for an empty span, so a test for silence must also check that there was output at all.
float peak(std::span<const float> samples) {
    float largest = 0;
    for (const float sample : samples) {
        largest = std::max(largest, std::abs(sample));
    }
    return largest;
}

TEST(SampleRateConverterTests, DownmixingTakesTheMeanOfEveryChannel) {
    // Three channels whose mean differs from the first: 0.3, -0.6 and 0.9 average to 0.2.
    const std::vector<float> first(16, 0.3f);
    const std::vector<float> second(16, -0.6f);
    const std::vector<float> third(16, 0.9f);
    struct Case {
        CommonFormat format;
        bool interleaved;
    };
    for (const auto& layout :
         {Case{CommonFormat::float32, false}, Case{CommonFormat::float32, true},
          Case{CommonFormat::int16, true}, Case{CommonFormat::float64, false}}) {
        const auto format = AudioFormat::make(layout.format, 16000, 3, layout.interleaved).value();
        auto input = PCMBuffer::make(format, 16).value();
        const float* planes[] = {first.data(), second.data(), third.data()};
        encodeFrames(planes, 16, input, 0);
        input.setFrameLength(16);
        for (const bool downmix : {false, true}) {
            auto converter = SampleRateConverter::make(format, monoFloat(16000)).value();
            EXPECT_FALSE(converter.downmix());
            converter.setDownmix(downmix);
            EXPECT_EQ(converter.downmix(), downmix);
            OneBufferInput feed{&input};
            const auto drained = drain(converter, std::ref(feed), 64);
            ASSERT_EQ(drained.samples.size(), 16u);
            for (const float sample : drained.samples) {
                // The tolerance of 0.0001 covers int16, whose steps are 1 / 32768, about 0.00003.
                EXPECT_NEAR(sample, downmix ? 0.2f : 0.3f, 1e-4f)
                    << toString(layout.format) << (layout.interleaved ? " interleaved" : "");
            }
        }
    }
}

TEST(SampleRateConverterTests, DownmixingWhileResamplingMixesBeforeTheFilter) {
    // The right channel is the left one inverted: their mean is silence, their first channel
    // a full tone.
    const auto left = audiotest::sine(440, 48000, 48000, 0.5f);
    std::vector<float> right(left.size());
    std::transform(left.begin(), left.end(), right.begin(), [](float s) { return -s; });
    const auto stereo = AudioFormat::make(CommonFormat::float32, 48000, 2, false).value();

    auto kept = SampleRateConverter::make(stereo, monoFloat(16000)).value();
    const auto first = convertLive(kept, {left, right}, 1024);
    // Looks at the second half only, since the start of the output still holds the filter's
    // settling.
    EXPECT_NEAR(peak(std::span(first).subspan(first.size() / 2)), 0.5f, 0.01f);

    auto mixed = SampleRateConverter::make(stereo, monoFloat(16000)).value();
    mixed.setDownmix(true);
    const auto mean = convertLive(mixed, {left, right}, 1024);
    // 46 buffers of 1,024 frames, less the filter's delay.
    EXPECT_GT(mean.size(), 46 * 1024 / 3 - 800);
    // 46 * 1024 / 3 is 15,701 in whole numbers, so between 14,902 and 15,702 frames are accepted.
    // The lower bound matters because the peak of an empty result would also be silence.
    EXPECT_LE(mean.size(), 46 * 1024 / 3 + 1);
    EXPECT_LT(peak(mean), 1e-6f);

    // Equal channels mix to the same tone.
    auto same = SampleRateConverter::make(stereo, monoFloat(16000)).value();
    same.setDownmix(true);
    const auto tone = convertLive(same, {left, left}, 1024);
    EXPECT_NEAR(audiotest::estimatedFrequency(tone, 16000), 440, 1);
    EXPECT_NEAR(peak(std::span(tone).subspan(tone.size() / 2)), 0.5f, 0.01f);
}

TEST(SampleRateConverterTests, ResetDropsEveryTraceOfTheEarlierStream) {
    const auto tone = audiotest::sine(1000, 48000, 10240, 0.8f);
    const std::vector<float> silence(10240, 0.0f);

    // Without a reset the resampler's history carries the tone into the silence that follows.
    auto carried = SampleRateConverter::make(monoFloat(48000), monoFloat(16000)).value();
    convertLive(carried, {tone}, 1024);
    EXPECT_GT(peak(convertLive(carried, {silence}, 1024)), 0.1f);

    auto converter = SampleRateConverter::make(monoFloat(48000), monoFloat(16000)).value();
    convertLive(converter, {tone}, 1024);
    converter.reset();
    const auto after = convertLive(converter, {silence}, 1024);
    EXPECT_GT(after.size(), 10 * 1024 / 3 - 800);
    // Exactly zero, not merely small: silence filtered with an empty history gives nothing else,
    // so any trace of the tone would show.
    EXPECT_EQ(peak(after), 0.0f);

    // A stream that has ended starts again after a reset, and the one buffer pending when the
    // reset came is not delivered.
    const auto ending = audiotest::floatBuffer(48000, {tone});
    OneBufferInput feed{&ending};
    // Takes the converter past the end of its stream. Without the reset that follows, later calls
    // would keep reporting the end and convertLive's status check would fail.
    drain(converter, std::ref(feed), 4096);
    converter.reset();
    const auto again = convertLive(converter, {tone}, 1024);
    EXPECT_NEAR(audiotest::estimatedFrequency(again, 16000), 1000, 2);
}

TEST(SampleRateConverterTests, EachStreamAfterAResetComesOutAsFromANewConverter) {
    // Rates whose resampler keeps its filter across resets (whole decimations) and rates whose
    // resampler is made afresh, at both block sizes; streams of many blocks, of part of one,
    // of one frame and of none, noise and a loud tone, one after the other, each converted as
    // a whole stream. Every sample must be the one a new converter gives.
    struct Case {
        double inputRate;
        double outputRate;
        std::uint32_t channels;
        bool lowLatency;
    };
    const auto noise = [](std::size_t frames, std::uint32_t seed) {
        std::vector<float> samples(frames);
        for (auto& sample : samples) {
            seed = seed * 1103515245u + 12345u;
            // The shift leaves 23 bits, 0 to 8,388,607; dividing by 4,194,304 and taking off 1
            // maps them to -1 up to just below 1. The unsigned seed wraps on overflow, so a given
            // seed makes the same noise each run.
            sample = static_cast<float>(seed >> 9) / 4194304.0f - 1.0f;
        }
        return samples;
    };
    for (const auto& rates :
         {Case{48000, 16000, 2, true}, Case{48000, 16000, 1, false}, Case{32000, 16000, 1, true},
          Case{96000, 16000, 1, true}, Case{44100, 16000, 1, true}, Case{8000, 16000, 1, false}}) {
        const auto format =
            AudioFormat::make(CommonFormat::float32, rates.inputRate, rates.channels, false)
                .value();
        // Both converters come from here with the same settings, so a difference in output points
        // to something the kept one carried over.
        const auto make = [&] {
            auto converter = SampleRateConverter::make(format, monoFloat(rates.outputRate)).value();
            converter.setSampleRateConverterAlgorithm(SampleRateConverterAlgorithm::mastering);
            converter.setSampleRateConverterQuality(SampleRateConverter::maximumQuality);
            converter.setLowLatency(rates.lowLatency);
            return converter;
        };
        auto kept = make();
        std::uint32_t seed = 7;
        // Long and very short streams alternate so that leftovers of one would show in the next.
        // The length 3001 also selects the loud tone; the other lengths get noise from a new seed
        // per channel, so the repeated 960 does not repeat its data.
        for (const std::size_t frames : {960, 40000, 17, 0, 1, 960, 3001, 960}) {
            std::vector<std::vector<float>> channels;
            for (std::uint32_t channel = 0; channel < rates.channels; ++channel) {
                channels.push_back(frames == 3001 ? audiotest::sine(997, rates.inputRate, frames)
                                                  : noise(frames, ++seed));
            }
            const auto buffer = audiotest::floatBuffer(rates.inputRate, channels);
            auto fresh = make();
            OneBufferInput alone{&buffer};
            const auto expected = drain(fresh, std::ref(alone), 4096).samples;
            // Needed before each later stream, since the previous drain left the converter at its
            // end. Before the first stream it also checks that resetting an unused converter
            // changes nothing.
            kept.reset();
            OneBufferInput again{&buffer};
            const auto streamed = drain(kept, std::ref(again), 4096).samples;
            // Compares for exact equality, so even a rounding difference between the kept and the
            // new converter fails.
            EXPECT_EQ(streamed, expected)
                << rates.inputRate << " Hz, " << rates.channels << " channels, low latency "
                << rates.lowLatency << ", " << frames << " frames";
        }
    }
}

TEST(SampleRateConverterTests, ABufferHandedOverIsLeftAloneOnceMoreInputIsAskedFor) {
    // A live source hands over one buffer, is asked again, has nothing now, and then refills
    // the same buffer with a longer piece before the next conversion. The converter must not
    // read the refilled buffer on its own: it was never handed over again.
    for (const double outputRate : {16000.0, 48000.0}) {
        auto buffer = PCMBuffer::make(monoFloat(48000), 2048).value();
        std::fill_n(buffer.floatChannelData(0), 2048, 0.5f);
        buffer.setFrameLength(1024);
        auto converter = SampleRateConverter::make(monoFloat(48000), monoFloat(outputRate)).value();
        auto output = PCMBuffer::make(converter.outputFormat(), 4096).value();
        LiveInput first{&buffer};
        EXPECT_EQ(converter.convert(output, std::ref(first)).status,
                  ConverterOutputStatus::inputRanDry);
        std::uint32_t produced = output.frameLength();

        // Doubles the length in place, in the very buffer the converter was given a pointer to. If
        // it still read from there, the output could grow past the limit below: 341 frames at 16
        // kHz, 1,024 at 48 kHz.
        buffer.setFrameLength(2048);
        const auto nothing = [](std::uint32_t) {
            return ConverterInput{ConverterInputStatus::noDataNow, nullptr};
        };
        EXPECT_EQ(converter.convert(output, nothing).status, ConverterOutputStatus::inputRanDry);
        produced += output.frameLength();
        // Only what 1,024 input frames make, with the resampler's delay still inside it.
        EXPECT_LE(produced, static_cast<std::uint32_t>(1024 * outputRate / 48000)) << outputRate;
    }
}

TEST(SampleRateConverterTests, ResetKeepsTheSettings) {
    const auto stereo = AudioFormat::make(CommonFormat::float32, 48000, 2, false).value();
    auto converter = SampleRateConverter::make(stereo, monoFloat(16000)).value();
    // Downmix is off by default, so finding it on after the reset shows the setting was kept.
    converter.setDownmix(true);
    converter.setSampleRateConverterQuality(SampleRateConverter::lowQuality);
    converter.reset();
    EXPECT_TRUE(converter.downmix());
    EXPECT_EQ(converter.sampleRateConverterQuality(), SampleRateConverter::lowQuality);
    EXPECT_EQ(converter.inputFormat(), stereo);
}

}  // namespace
}  // namespace platform::audio
