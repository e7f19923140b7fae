/*
 * Turns audio samples into log-mel features, one row per band. The constructor derives the window,
 * the filter bank and each band's range of non-zero bins once, and compute only reads them, so a
 * built object can serve several calls. In compute the samples are pre-emphasised and padded, cut
 * into windowed frames, transformed in batches, weighted into bands, logged and finally normalised
 * per band. padOrTruncate is a separate last step that gives the rows a fixed length.
 */
#include "Sonavex/ASR/Cohere/CohereMelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Platform/DSP/RealDFTBatch.h"

namespace sonavex {

namespace {

// Frames transformed together.
constexpr std::size_t batchFrames = 64;
constexpr float twoPi = 6.2831855f;

// The Slaney mel scale: linear below 1000 Hz and logarithmic from there on. The pieces meet at mel
// 15, since 1000 / 66.666664 is 15. For example, 500 Hz gives 7.5 and 2000 Hz about 25.08.
float hzToMel(float hz) {
    return hz < 1000.0f ? hz / 66.666664f : 15.0f + std::log(hz / 1000.0f) / 0.068751775f;
}

// The inverse of hzToMel; its switch at mel 15 must stay matched to the 1000 Hz one there.
float melToHz(float mel) {
    return mel >= 15.0f ? 1000.0f * std::exp((mel - 15.0f) * 0.068751775f) : mel * 66.666664f;
}

// The smallest power of two that holds the window, so a window of 400 samples gets a transform of
// 512.
std::size_t fftSize(int winLength) {
    if (winLength < 2) {
        return 1;
    }
    std::size_t size = 2;
    while (size < static_cast<std::size_t>(winLength)) {
        size *= 2;
    }
    return size;
}

std::optional<platform::dsp::RealDFTBatch> transform(std::size_t nFFT) {
    auto batch = platform::dsp::RealDFTBatch::forward(nFFT, batchFrames);
    // Throwing here lets callers dereference the result without testing it.
    if (!batch) {
        throw std::runtime_error("vDSP.FFT setup failed for n=" + std::to_string(nFFT));
    }
    return batch;
}

}  // namespace

CohereMelSpectrogram::CohereMelSpectrogram(Config config)
    : config_(config), nFFT_(fftSize(config.winLength)) {
    // The hop is a divisor in both frame counts, so zero must not get through.
    if (config.hopLength < 1) {
        throw std::invalid_argument("the mel hop must be at least 1 sample, not " +
                                    std::to_string(config.hopLength));
    }
    const auto window = hannWindow(config.winLength);
    if (window.size() >= nFFT_) {
        paddedWindow_ = window;
    } else {
        // A shorter window sits in the middle of the transform frame: 400 samples in 512 leave 56
        // zeros on either side.
        paddedWindow_.assign(nFFT_, 0.0f);
        std::ranges::copy(window, paddedWindow_.begin() +
                                      static_cast<std::ptrdiff_t>((nFFT_ - window.size()) / 2));
    }
    paddedWindow_.resize(nFFT_, 0.0f);
    melFilter_ = slaneyMelFilter(config.sampleRate, nFFT_, config.nMels, config.fMin, config.fMax);
    // Stores each band's non-zero weights as a half-open bin range, so that compute can skip the
    // rest of the row. The distance from the reverse iterator to rend is already one past the last
    // such bin. A row of zeros gets an end of 0, which makes the loop over it empty.
    for (const auto& row : melFilter_) {
        const auto first = std::ranges::find_if(row, [](float w) { return w != 0.0f; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0.0f; });
        bandBins_.emplace_back(
            static_cast<std::size_t>(first - row.begin()),
            first == row.end() ? 0 : static_cast<std::size_t>(row.rend() - last));
    }
    // The result is dropped: the call is here so that a transform size that cannot be set up
    // throws at construction, not at the first compute.
    transform(nFFT_);
}

std::vector<float> CohereMelSpectrogram::hannWindow(int length) {
    if (length <= 0) {
        return {};
    }
    // The general formula divides by length − 1, which would be 0 here.
    if (length == 1) {
        return {0.0f};
    }
    std::vector<float> window(static_cast<std::size_t>(length));
    // Dividing by length − 1 makes the window symmetric with zeros at both ends: length 5 gives 0,
    // 0.5, 1, 0.5, 0.
    const auto denominator = static_cast<float>(length - 1);
    for (int i = 0; i < length; ++i) {
        window[static_cast<std::size_t>(i)] =
            0.5f * (1.0f - std::cos(twoPi * static_cast<float>(i) / denominator));
    }
    return window;
}

std::vector<std::vector<float>> CohereMelSpectrogram::slaneyMelFilter(int sampleRate,
                                                                      std::size_t nFFT, int nMels,
                                                                      float fMin, float fMax) {
    // A real transform has nFFT / 2 + 1 distinct bins: 257 for 512, spaced 31.25 Hz apart at 16
    // kHz.
    const std::size_t bins = nFFT / 2 + 1;
    std::vector<float> frequencies(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        frequencies[k] =
            static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
    }
    const float melMin = hzToMel(fMin);
    const float melMax = hzToMel(fMax);
    // Neighbouring triangles share edges: band b rises from point b to b + 1 and falls to b + 2,
    // so the bands need two points more than their number.
    const int points = std::max(nMels, 0) + 2;
    std::vector<float> hz(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        hz[static_cast<std::size_t>(i)] = melToHz(
            melMin + static_cast<float>(i) * (melMax - melMin) / static_cast<float>(nMels + 1));
    }
    // Keeps the slopes from dividing by zero when neighbouring edges coincide.
    constexpr float guard = 1e-10f;
    std::vector<std::vector<float>> filter(static_cast<std::size_t>(std::max(nMels, 0)),
                                           std::vector<float>(bins, 0.0f));
    for (std::size_t b = 0; b < filter.size(); ++b) {
        const float lower = hz[b];
        const float centre = hz[b + 1];
        const float upper = hz[b + 2];
        float left = centre - lower;
        float right = upper - centre;
        left = left > guard ? left : guard;
        right = right > guard ? right : guard;
        const float width = upper - lower;
        // A peak of 2 / width gives each triangle an area of 1 in Hz, so wide high bands do not
        // outweigh narrow low ones. A band 200 Hz wide peaks at 0.01.
        const float area = width > guard ? 2.0f / width : 2e10f;
        for (std::size_t k = 0; k < bins; ++k) {
            const float f = frequencies[k];
            float weight = 0.0f;
            if (!(f < lower || f > upper)) {
                weight = f > centre ? (upper - f) / right : (f - lower) / left;
            }
            filter[b][k] = weight * area;
        }
    }
    return filter;
}

std::int64_t CohereMelSpectrogram::validFrameCount(std::int64_t samples) const {
    return std::max<std::int64_t>(0, samples) / config_.hopLength;
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(std::span<const float> audio) const {
    const auto count = static_cast<std::int64_t>(audio.size());
    const auto fft = static_cast<std::int64_t>(nFFT_);
    // Half a transform of zeros on each side centres frame t on sample t × hop.
    const std::int64_t half = fft / 2;
    const std::int64_t hop = config_.hopLength;

    // Pre-emphasis from the input samples, with the zeros of the padding around.
    std::vector<float> padded(static_cast<std::size_t>(count + 2 * half), 0.0f);
    const bool emphasis = config_.preemph != 0.0f && count >= 2;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // The first sample has no predecessor and passes unchanged. Reading from `audio` rather
        // than `padded` keeps each difference on original samples.
        padded[static_cast<std::size_t>(half + i)] =
            emphasis && i > 0 ? audio[at] - config_.preemph * audio[at - 1] : audio[at];
    }
    const auto length = static_cast<std::int64_t>(padded.size());
    // The padding yields one frame more than there are whole hops: 16000 samples with a transform
    // of 512 and a hop of 160 give 101 frames, of which 100 are valid.
    const std::int64_t frames = std::max<std::int64_t>(0, (length - fft) / hop + 1);
    const std::int64_t valid = std::min(validFrameCount(count), frames);

    Output output;
    output.validFrames = validFrameCount(count);
    output.mel.assign(melFilter_.size(), std::vector<float>(static_cast<std::size_t>(frames), 0));
    // Each call makes its own transform, because its frame and result buffers are written during
    // the work; sharing one would mix concurrent calls.
    auto dft = transform(nFFT_);
    const std::size_t bins = dft->binCount();
    const std::size_t stride = dft->frameCount();
    std::vector<float> spectrum(bins * stride);
    for (std::int64_t first = 0; first < valid; first += static_cast<std::int64_t>(batchFrames)) {
        const auto inBatch = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(batchFrames), valid - first));
        for (std::size_t f = 0; f < inBatch; ++f) {
            const std::int64_t start = (first + static_cast<std::int64_t>(f)) * hop;
            auto frame = dft->frame(f);
            for (std::int64_t n = 0; n < fft; ++n) {
                const std::int64_t at = start + n;
                frame[static_cast<std::size_t>(n)] =
                    at < length ? padded[static_cast<std::size_t>(at)] *
                                      paddedWindow_[static_cast<std::size_t>(n)]
                                : 0.0f;
            }
        }
        // The last batch may be only partly filled. Its unused slots are transformed too, but the
        // band loop stops at inBatch and never reads them.
        dft->execute();
        const auto re = dft->real();
        const auto im = dft->imag();
        // Values are laid out bin by bin: bin k of frame f is at k × stride + f, the layout the
        // band loop relies on.
        for (std::size_t i = 0; i < bins * stride; ++i) {
            const float power = re[i] * re[i] + im[i] * im[i];
            spectrum[i] =
                config_.magPower == 2.0f ? power : std::pow(std::sqrt(power), config_.magPower);
        }
        for (std::size_t b = 0; b < melFilter_.size(); ++b) {
            const auto& weights = melFilter_[b];
            auto& row = output.mel[b];
            for (std::size_t f = 0; f < inBatch; ++f) {
                float energy = 0.0f;
                for (std::size_t k = bandBins_[b].first; k < bandBins_[b].second; ++k) {
                    energy += weights[k] * spectrum[k * stride + f];
                }
                // The guard is added inside the logarithm so that a silent band does not become
                // minus infinity.
                row[static_cast<std::size_t>(first) + f] = std::log(energy + config_.logZeroGuard);
            }
        }
    }

    // Frames past the valid ones hold only padding: they stay zero. The valid ones are
    // normalised per band when there are more than one.
    if (valid > 1) {
        for (auto& row : output.mel) {
            // Sums in double precision: a band that never changes has exactly its value as
            // mean, and normalises to exactly 0.
            const auto values = std::span(row).first(static_cast<std::size_t>(valid));
            double sum = 0.0;
            for (const float value : values) {
                sum += value;
            }
            const auto mean = static_cast<float>(sum / static_cast<double>(valid));
            double squares = 0.0;
            for (const float value : values) {
                const float difference = value - mean;
                squares += static_cast<double>(difference) * difference;
            }
            // The sample deviation divides by valid − 1, which is why a single valid frame is left
            // unnormalised. Values 1, 2, 3 have mean 2 and deviation 1, and become about −1, 0, 1.
            float deviation =
                static_cast<float>(std::sqrt(squares / static_cast<double>(valid - 1)));
            if (!std::isfinite(deviation)) {
                deviation = 0.0f;
            }
            for (float& value : values) {
                value = (value - mean) / (deviation + config_.cmvnEpsilon);
            }
        }
    }
    return output;
}

// Cuts or zero-pads each row to fixedFrames and limits the valid count to match: 3600 valid frames
// cut to 3500 report 3500, while 100 padded to 3500 still report 100. Without bands the count is
// 0, whatever was passed in.
CohereMelSpectrogram::Padded CohereMelSpectrogram::padOrTruncate(
    std::vector<std::vector<float>> mel, std::int64_t validFrames, std::int64_t fixedFrames) {
    if (mel.empty()) {
        return {std::move(mel), 0};
    }
    const auto fixed = static_cast<std::size_t>(std::max<std::int64_t>(0, fixedFrames));
    for (auto& row : mel) {
        row.resize(fixed, 0.0f);
    }
    return {std::move(mel), std::max<std::int64_t>(0, std::min(validFrames, fixedFrames))};
}

}  // namespace sonavex
