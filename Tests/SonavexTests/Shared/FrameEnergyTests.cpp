// The recording's energy frame by frame, measured as the samples arrive: the same sums as a
// pass over the whole recording, to the bit, however the samples are cut; and measured by the
// disk-backed source as a file is converted into it.

#include "Sonavex/Shared/FrameEnergy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/RandomValues.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

constexpr std::int64_t frame = 1280;

// Each frame summed alone, sample after sample.
std::vector<float> framesSummedOneByOne(const std::vector<float>& samples) {
    std::vector<float> sums;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
        float sum = 0;
        for (std::int64_t i = 0; i < frame; ++i) {
            sum += samples[start + static_cast<std::size_t>(i)] *
                   samples[start + static_cast<std::size_t>(i)];
        }
        sums.push_back(sum);
    }
    return sums;
}

TEST(FrameEnergyTest, PiecesOfAnyLengthGiveTheSumsOfTheWholeRecording) {
    const auto samples = testsupport::uniformRandomValues(frame * 37 + 500, 3, 0.7f);
    const auto expected = framesSummedOneByOne(samples);
    std::vector<float> whole(expected.size());
    sumsOfSquares(samples.data(), frame, static_cast<std::int64_t>(whole.size()), whole.data());
    EXPECT_EQ(whole, expected);

    for (const std::size_t piece : {std::size_t{1}, std::size_t{333}, std::size_t{1280},
                                    std::size_t{5945}, std::size_t{20000}, samples.size()}) {
        FrameEnergyMeter meter(frame);
        for (std::size_t start = 0; start < samples.size(); start += piece) {
            meter.add(std::span(samples).subspan(start, std::min(piece, samples.size() - start)));
        }
        const auto measured = meter.finish();
        EXPECT_EQ(measured.frameSamples, frame);
        EXPECT_EQ(measured.sums, expected) << "pieces of " << piece;
    }
    EXPECT_TRUE(FrameEnergyMeter(frame).finish().sums.empty());
}

// A few minutes of tones and noise broken by pauses, at 44.1 kHz in two channels.
TEST(FrameEnergyTest, TheDiskBackedSourceCarriesTheEnergyOfWhatItHolds) {
    const testsupport::TemporaryDirectory folder;
    const auto file = folder / "minutes.wav";
    constexpr int rate = 44100;
    std::vector<float> left;
    std::vector<float> right;
    for (int second = 0; second < 150; ++second) {
        const bool pause = second % 9 >= 7;
        const auto noise =
            testsupport::uniformRandomValues(rate, static_cast<unsigned>(second), 0.05f);
        for (int i = 0; i < rate; ++i) {
            const float tone =
                pause ? 0.0f : 0.3f * static_cast<float>(std::sin(0.06 * (second * rate + i)));
            left.push_back(pause ? 0.0f : tone + noise[static_cast<std::size_t>(i)]);
            right.push_back(pause ? 0.0f : tone - noise[static_cast<std::size_t>(i)]);
        }
    }
    audiotest::writeWAV(file, rate, {left, right});

    auto made = AudioSourceFactory().makeDiskBackedSource(file, 16000);
    const auto& source = made.source;
    std::vector<float> samples(static_cast<std::size_t>(source.sampleCount()));
    source.copySamples(samples.data(), 0, source.sampleCount());

    const FrameEnergy* measured = source.measuredFrameEnergy();
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(measured->frameSamples, frame);
    EXPECT_EQ(measured->sums, framesSummedOneByOne(samples));
    source.cleanup();
}

}  // namespace
}  // namespace sonavex
