/*
 * Adapts the shared log-mel analysis to the Cohere front end. Construction checks the hop, derives
 * the transform size from the window length and builds the analysis from both. compute() then
 * sizes a zeroed output, has the analysis fill only the frames backed by audio, and normalises
 * them band by band into that output. padOrTruncate() is a separate step that brings the result to
 * a fixed frame count.
 */
#include "Sonavex/ASR/Cohere/CohereLogMel.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Sonavex/Shared/LogMelFeatures.h"
#include "Sonavex/Shared/MelBandNormalization.h"

namespace sonavex {

namespace {

// Doubles from 2 until the window fits: 400 samples give 512, and 512 stays 512.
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

// Runs in the first member initialiser, so a bad hop is refused before the analysis is built and
// before any frame count divides by it.
const CohereMelSpectrogram::Config& withHop(const CohereMelSpectrogram::Config& config) {
    if (config.hopLength < 1) {
        throw std::invalid_argument("the mel hop must be at least 1 sample, not " +
                                    std::to_string(config.hopLength));
    }
    return config;
}

AudioMelSpectrogram analysisFor(const CohereMelSpectrogram::Config& config, std::size_t nFFT) {
    AudioMelSpectrogram::Configuration configuration;
    configuration.sampleRate = config.sampleRate;
    configuration.nMels = config.nMels;
    configuration.nFFT = static_cast<std::int64_t>(nFFT);
    configuration.hopLength = config.hopLength;
    // A window of no samples is, like one of one sample, the single zero of its transform.
    configuration.winLength = std::max(config.winLength, 1);
    configuration.preemph = config.preemph;
    configuration.logFloor = config.logZeroGuard;
    configuration.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    configuration.windowPeriodic = false;
    configuration.fMin = config.fMin;
    configuration.fMax = config.fMax;
    configuration.magnitudePower = config.magPower;
    try {
        return AudioMelSpectrogram(configuration);
    } catch (const AudioMelSpectrogramError& error) {
        // Only this case is reworded; other analysis errors pass through unchanged.
        if (error.errorCase() == AudioMelSpectrogramError::Case::unsupportedFFTSize) {
            throw std::runtime_error("vDSP.FFT setup failed for n=" + std::to_string(nFFT));
        }
        throw;
    }
}

}  // namespace

// The analysis keeps scratch between calls, so calls take turns with it.
struct CohereMelSpectrogram::Analysis {
    std::mutex mutex;
    AudioMelSpectrogram spectrogram;
};

// The members are initialised in declaration order, config_, then nFFT_, then analysis_, which
// reads both; reordering them in the class would break this.
CohereMelSpectrogram::CohereMelSpectrogram(Config config)
    : config_(withHop(config)),
      nFFT_(fftSize(config.winLength)),
      analysis_(new Analysis{{}, analysisFor(config_, nFFT_)}) {
    const auto& window = analysis_->spectrogram.getHannWindow();
    paddedWindow_.assign(nFFT_, 0.0f);
    // A 400-sample window in a 512-point transform starts at (512 - 400) / 2 = 56, leaving 56
    // zeros on each side.
    std::copy(window.begin(), window.end(),
              paddedWindow_.begin() + static_cast<std::ptrdiff_t>((nFFT_ - window.size()) / 2));
}

// Defaulted here, not in the header, because unique_ptr needs the complete Analysis type to
// destroy it.
CohereMelSpectrogram::CohereMelSpectrogram(CohereMelSpectrogram&&) noexcept = default;
CohereMelSpectrogram::~CohereMelSpectrogram() = default;

const std::vector<std::vector<float>>& CohereMelSpectrogram::melFilter() const {
    return analysis_->spectrogram.getFilterbank();
}

std::int64_t CohereMelSpectrogram::validFrameCount(std::int64_t samples) const {
    return std::max<std::int64_t>(0, samples) / config_.hopLength;
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(std::span<const float> audio) const {
    const auto count = static_cast<std::int64_t>(audio.size());
    const auto fft = static_cast<std::int64_t>(nFFT_);
    // With 16000 samples, a 512-point transform and a hop of 160, this gives 16000 / 160 + 1 = 101
    // frames, of which 100 are valid. Empty audio gives one zero frame there and 0 valid.
    const std::int64_t frames =
        std::max<std::int64_t>(0, (count + 2 * (fft / 2) - fft) / config_.hopLength + 1);
    const std::int64_t valid = std::min(validFrameCount(count), frames);

    Output output;
    output.validFrames = validFrameCount(count);
    output.mel.assign(melFilter().size(), std::vector<float>(static_cast<std::size_t>(frames)));
    if (valid < 1) {
        return output;
    }
    // Only the frames that hold audio are analysed: the ones after them stay zero.
    AudioMelSpectrogram::FlatFeatures features;
    {
        // The lock covers only the shared analysis; the normalisation below works on this call's
        // own data.
        const std::lock_guard lock(analysis_->mutex);
        features = analysis_->spectrogram.computeFlatTransposed(
            audio, 0.0f, AudioMelSpectrogram::PaddingMode::center, valid);
    }
    if (valid > 1) {
        // The spans view the output rows themselves, so the normalisation writes its results in
        // place.
        std::vector<std::span<float>> bands(output.mel.begin(), output.mel.end());
        normalizeMelBands(features.mel, valid, static_cast<double>(config_.cmvnEpsilon), bands);
    } else {
        // One frame keeps its plain values.
        for (std::size_t band = 0; band < output.mel.size(); ++band) {
            // A lone frame equals its own mean, so normalising would flatten each band to 0. With
            // one frame the flat features hold one value per band, so the band is the index.
            output.mel[band][0] = features.mel[band];
        }
    }
    return output;
}

// For 101 frames with 100 valid, a fixed count of 80 cuts the rows and returns length 80, while
// 200 appends zeros and returns 100. A negative fixed count acts as 0 and leaves empty rows.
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
