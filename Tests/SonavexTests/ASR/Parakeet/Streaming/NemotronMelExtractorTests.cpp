// The streaming transducers' log-mel front end: chunks of audio become band-major frames, the
// same values as the shared front end's frame-major ones.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"

namespace {

TEST(NemotronMelExtractorTest, ChunksBecomeBandMajorFramesOfTheFrontEnd) {
    sonavex::NemotronMelExtractor extractor;
    const auto silent = extractor.melSpectrogram(std::vector<float>(35840, 0.0f));
    EXPECT_EQ(silent->shape(), (platform::ml::MLShape{1, 128, 225}));
    const float floorLog = std::log(5.9604645e-8f);
    for (std::int64_t i = 0; i < silent->count(); i += 101) {
        ASSERT_NEAR(silent->value(i), floorLog, 1e-4);
    }

    const auto empty = extractor.melSpectrogram({});
    EXPECT_EQ(empty->shape(), (platform::ml::MLShape{1, 128, 1}));
    for (std::int64_t i = 0; i < empty->count(); ++i) {
        ASSERT_EQ(empty->value(i), 0.0);
    }
    EXPECT_EQ(extractor.melSpectrogram(std::vector<float>(1, 0.5f))->shape()[2], 1);
    EXPECT_EQ(extractor.melSpectrogram(std::vector<float>(17920, 0.0f))->shape()[2], 113);
    EXPECT_EQ(extractor.melSpectrogram(std::vector<float>(8960, 0.0f))->shape()[2], 57);

    // Against the front end's frame-major output: element (0, m, t) is band m of frame t.
    std::vector<float> tone(4000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i * i % 977)));
    }
    sonavex::AudioMelSpectrogram reference;
    const auto frames = reference.computeFlatTransposed(tone);
    const auto mel = extractor.melSpectrogram(tone);
    ASSERT_EQ(mel->shape()[2], frames.numFrames);
    for (std::int64_t t = 0; t < frames.numFrames; t += 3) {
        for (std::int64_t m = 0; m < 128; m += 7) {
            ASSERT_EQ(mel->value(platform::ml::MLShape{0, m, t}),
                      frames.mel[static_cast<std::size_t>(t * 128 + m)]);
        }
    }
}

}  // namespace
