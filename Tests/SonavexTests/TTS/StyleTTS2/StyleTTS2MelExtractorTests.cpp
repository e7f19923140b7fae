// The StyleTTS2 reference mel: frame counts, the padding, band-major layout, the window and the
// 16 kHz HTK filterbank, and every value against a plain transform computed here.

#include "Sonavex/TTS/StyleTTS2/Pipeline/Preprocess/StyleTTS2MelExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "TestSupport/AudioTestSignals.h"

namespace sonavex::tests {
namespace {

namespace constants = StyleTTS2Constants;

StyleTTS2MelExtractor styleMelExtractor() {
    return {constants::melNFFT,   constants::melWinLength,        constants::melHopLength,
            constants::melNMels,  constants::melFilterSampleRate, constants::melLogMean,
            constants::melLogStd, constants::melLogEpsilon};
}

// What silence gives in every cell: (ln(1e-5) + 4) / 4.
const float silentMelValue = (std::log(1e-5f) + 4.0f) / 4.0f;

// Frame t of the mel computed the plain way: the reflect-padded audio, the window, a direct
// transform in double precision, the power and the extractor's filterbank.
std::vector<float> plainMelFrame(const StyleTTS2MelExtractor& extractor,
                                 const std::vector<float>& audio, std::size_t t) {
    const int n = static_cast<int>(audio.size());
    const int pad = constants::melNFFT / 2;
    auto paddedSample = [&](int index) {
        const int position = index - pad;
        if (position < 0) {
            return audio[static_cast<std::size_t>(std::min(n - 1, -position))];
        }
        if (position >= n) {
            return audio[static_cast<std::size_t>(std::max(0, 2 * n - 2 - position))];
        }
        return audio[static_cast<std::size_t>(position)];
    };
    const auto& window = extractor.window();
    std::vector<double> power(constants::melNFFT / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (int j = 0; j < constants::melNFFT; ++j) {
            const double x = paddedSample(static_cast<int>(t) * constants::melHopLength + j) *
                             static_cast<double>(window[static_cast<std::size_t>(j)]);
            sum += x * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) * j /
                                           constants::melNFFT);
        }
        power[k] = std::norm(sum);
    }
    std::vector<float> frame;
    for (const auto& row : extractor.filterbank()) {
        double energy = 0.0;
        for (std::size_t k = 0; k < row.size(); ++k) {
            energy += row[k] * power[k];
        }
        frame.push_back(static_cast<float>((std::log(energy + 1e-5) + 4.0) / 4.0));
    }
    return frame;
}

TEST(StyleTTS2MelExtractorTest, FrameCountsFollowTheHopOverTheCentredPadding) {
    const auto extractor = styleMelExtractor();
    const std::pair<std::size_t, std::int64_t> cases[] = {
        {0, 1}, {1, 1}, {299, 1}, {300, 2}, {24000, 81}};
    for (const auto& [samples, frames] : cases) {
        const auto mel = extractor.compute(std::vector<float>(samples, 0.25f));
        EXPECT_EQ(mel.frames, frames) << samples;
        EXPECT_EQ(mel.mel.size(), static_cast<std::size_t>(80 * frames)) << samples;
    }
}

TEST(StyleTTS2MelExtractorTest, EmptyAndSilentAudioGiveTheFloorInEveryCell) {
    const auto extractor = styleMelExtractor();
    for (const std::size_t samples : {0, 1, 5000}) {
        const auto mel = extractor.compute(std::vector<float>(samples, 0.0f));
        for (const float value : mel.mel) {
            ASSERT_FLOAT_EQ(value, silentMelValue) << samples;
        }
    }
    EXPECT_NEAR(silentMelValue, -1.878, 1e-3);
}

TEST(StyleTTS2MelExtractorTest, TheWindowIsAPeriodicHannCentredInTheTransform) {
    const auto extractor = styleMelExtractor();
    const auto& window = extractor.window();
    ASSERT_EQ(window.size(), 2048u);
    EXPECT_TRUE(std::all_of(window.begin(), window.begin() + 425, [](float v) { return v == 0; }));
    EXPECT_FLOAT_EQ(window[1024], 1.0f);
    EXPECT_GT(window[1623], 0.0f);
    EXPECT_TRUE(std::all_of(window.begin() + 1624, window.end(), [](float v) { return v == 0; }));
    // Periodic: value i and value 1200 - i of the window match.
    EXPECT_NEAR(window[424 + 100], window[424 + 1100], 1e-6);
}

TEST(StyleTTS2MelExtractorTest, TheFilterbankIsHtkOverSixteenKilohertzWithoutAreaNormalisation) {
    const auto extractor = styleMelExtractor();
    const auto& filterbank = extractor.filterbank();
    ASSERT_EQ(filterbank.size(), 80u);
    for (const auto& row : filterbank) {
        ASSERT_EQ(row.size(), 1025u);
        EXPECT_EQ(row[0], 0.0f);
        // Unnormalised triangles peak near 1 wherever a bin sits near the centre.
        EXPECT_LE(*std::max_element(row.begin(), row.end()), 1.0f);
    }
    EXPECT_GT(*std::max_element(filterbank[79].begin(), filterbank[79].end()), 0.9f);
    // Band 0 rises from 0 Hz to hz[1] = 700 (10^(mel(8000) / 81 / 2595) - 1) on the grid of
    // 16000 / 2048 Hz per bin, and falls after it.
    const double melTop = 2595.0 * std::log10(1.0 + 8000.0 / 700.0);
    const double centre = 700.0 * (std::pow(10.0, melTop / 81.0 / 2595.0) - 1.0);
    const auto peak = std::max_element(filterbank[0].begin(), filterbank[0].end());
    EXPECT_NEAR(static_cast<double>(peak - filterbank[0].begin()) * 16000.0 / 2048.0, centre,
                16000.0 / 2048.0);
}

TEST(StyleTTS2MelExtractorTest, EveryCellMatchesAPlainTransformInBandMajorOrder) {
    const auto extractor = styleMelExtractor();
    // Shorter than the padding (mirror clamped at both ends), then a little longer than a frame.
    for (const std::size_t samples : {std::size_t{700}, std::size_t{2500}}) {
        std::vector<float> audio(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            audio[i] = 0.5f * std::sin(0.05f * static_cast<float>(i)) +
                       0.1f * std::cos(0.9f * static_cast<float>(i * i % 97));
        }
        const auto mel = extractor.compute(audio);
        for (std::size_t t = 0; t < static_cast<std::size_t>(mel.frames); ++t) {
            const auto expected = plainMelFrame(extractor, audio, t);
            for (std::size_t band = 0; band < 80; ++band) {
                ASSERT_NEAR(mel.mel[band * static_cast<std::size_t>(mel.frames) + t],
                            expected[band], 2e-3)
                    << samples << " samples, band " << band << ", frame " << t;
            }
        }
    }
    // One sample v pads to 2049 copies of v: one frame of a windowed constant.
    const std::vector<float> single{0.3f};
    const auto mel = extractor.compute(single);
    const auto expected = plainMelFrame(extractor, std::vector<float>(1, 0.3f), 0);
    for (std::size_t band = 0; band < 80; ++band) {
        EXPECT_NEAR(mel.mel[band], expected[band], 2e-3) << band;
    }
}

TEST(StyleTTS2MelExtractorTest, AOneKilohertzTonePeaksWhereTheSixteenKilohertzLayoutPutsIt) {
    // 1 kHz at 24 kHz falls in bin 85.3, which the 16 kHz layout reads as about 667 Hz: between
    // the centres of bands 20 (645 Hz) and 21 (688 Hz), far below band 27, where 1 kHz belongs.
    const auto extractor = styleMelExtractor();
    const auto mel = extractor.compute(audiotest::sine(1000.0, 24000.0, 24000, 1.0f));
    const auto frames = static_cast<std::size_t>(mel.frames);
    const std::size_t middle = frames / 2;
    std::size_t peak = 0;
    for (std::size_t band = 1; band < 80; ++band) {
        if (mel.mel[band * frames + middle] > mel.mel[peak * frames + middle]) {
            peak = band;
        }
    }
    EXPECT_TRUE(peak == 20 || peak == 21) << peak;
}

TEST(StyleTTS2MelExtractorTest, ParametersOutsideTheirRangeAreRefused) {
    EXPECT_THROW(StyleTTS2MelExtractor(2048, 4096, 300, 80, 16000, -4, 4, 1e-5f),
                 std::invalid_argument);
    EXPECT_THROW(StyleTTS2MelExtractor(2048, 0, 300, 80, 16000, -4, 4, 1e-5f),
                 std::invalid_argument);
    EXPECT_THROW(StyleTTS2MelExtractor(2048, 1200, 0, 80, 16000, -4, 4, 1e-5f),
                 std::invalid_argument);
}

}  // namespace
}  // namespace sonavex::tests
