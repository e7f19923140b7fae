#include "Sonavex/Shared/LogMelFeatures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"

namespace sonavex {

namespace {

// The Slaney mel scale in single precision: linear below 1 kHz, logarithmic above.
constexpr float hertzPerMel = 200.0f / 3.0f;
constexpr float minLogHertz = 1000.0f;
constexpr float minLogMel = minLogHertz / hertzPerMel;
const float logStep = std::log(6.4f) / 27.0f;

float hertzToMel(float hertz) {
    if (hertz < minLogHertz) {
        return hertz / hertzPerMel;
    }
    return minLogMel + std::log(hertz / minLogHertz) / logStep;
}

float melToHertz(float mel) {
    if (mel < minLogMel) {
        return hertzPerMel * mel;
    }
    return minLogHertz * std::exp((mel - minLogMel) * logStep);
}

const AudioMelSpectrogram::Configuration& validated(
    const AudioMelSpectrogram::Configuration& configuration) {
    if (configuration.sampleRate < 1) {
        throw AudioMelSpectrogramError::invalidSampleRate(configuration.sampleRate);
    }
    if (configuration.nMels < 1) {
        throw AudioMelSpectrogramError::invalidMelBandCount(configuration.nMels);
    }
    if (configuration.nFFT < 1) {
        throw AudioMelSpectrogramError::unsupportedFFTSize(configuration.nFFT);
    }
    if (configuration.hopLength < 1) {
        throw AudioMelSpectrogramError::invalidHopLength(configuration.hopLength);
    }
    if (configuration.winLength < 1 || configuration.winLength > configuration.nFFT) {
        throw AudioMelSpectrogramError::invalidWindowLength(configuration.winLength,
                                                            configuration.nFFT);
    }
    return configuration;
}

platform::dsp::DFT forwardDFT(std::int64_t length) {
    auto dft = platform::dsp::DFT::forward(static_cast<std::size_t>(length));
    if (!dft) {
        throw AudioMelSpectrogramError::unsupportedFFTSize(length);
    }
    return std::move(*dft);
}

// Frames that go through the filterbank and the logarithm together: the per-bin products then
// run across frames, in vector registers, while the block stays in the processor's cache.
constexpr std::size_t framesPerBlock = 32;

std::size_t binCount(std::int64_t nFFT) {
    return static_cast<std::size_t>(nFFT / 2 + 1);
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram() : AudioMelSpectrogram(Configuration{}) {}

AudioMelSpectrogram::AudioMelSpectrogram(const Configuration& configuration)
    : nFFT_(validated(configuration).nFFT),
      hopLength_(configuration.hopLength),
      winLength_(configuration.winLength),
      preemph_(configuration.preemph),
      logFloor_(configuration.logFloor),
      logFloorMode_(configuration.logFloorMode),
      nMels_(configuration.nMels),
      padTo_(configuration.padTo < 2 ? 1 : configuration.padTo),
      hannWindow_(createHannWindow(winLength_, configuration.windowPeriodic)),
      melFilterbank_(createMelFilterbank(nFFT_, nMels_, configuration.sampleRate, 0.0f,
                                         static_cast<float>(configuration.sampleRate) * 0.5f)),
      fftSetup_(forwardDFT(nFFT_)),
      realIn_(static_cast<std::size_t>(nFFT_)),
      imagIn_(static_cast<std::size_t>(nFFT_)),
      realOut_(static_cast<std::size_t>(nFFT_)),
      imagOut_(static_cast<std::size_t>(nFFT_)),
      powerSpectrum_(binCount(nFFT_)),
      powerBlock_(binCount(nFFT_) * framesPerBlock),
      energyBlock_(static_cast<std::size_t>(nMels_) * framesPerBlock) {
    for (const std::vector<float>& row : melFilterbank_) {
        const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0; });
        Band band;
        if (first != row.end()) {
            band.firstBin = static_cast<std::size_t>(first - row.begin());
            band.binCount = static_cast<std::size_t>(last.base() - first);
        }
        melBands_.push_back(band);
    }
}

std::vector<float> AudioMelSpectrogram::createHannWindow(std::int64_t length, bool periodic) {
    if (length <= 0) {
        return {};
    }
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    const float divisor = static_cast<float>(periodic ? length : length - 1);
    std::vector<float> window(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < window.size(); ++i) {
        window[i] = 0.5f * (1.0f - std::cos(static_cast<float>(i) * twoPi / divisor));
    }
    return window;
}

std::vector<std::vector<float>> AudioMelSpectrogram::createMelFilterbank(std::int64_t nFFT,
                                                                         std::int64_t nMels,
                                                                         std::int64_t sampleRate,
                                                                         float fMin, float fMax) {
    const float melMin = hertzToMel(fMin);
    const float melMax = hertzToMel(fMax);
    std::vector<float> edges(static_cast<std::size_t>(nMels + 2));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const float mel =
            melMin + ((melMax - melMin) * static_cast<float>(i)) / static_cast<float>(nMels + 1);
        edges[i] = melToHertz(mel);
    }
    std::vector<float> binHertz(binCount(nFFT));
    for (std::size_t k = 0; k < binHertz.size(); ++k) {
        binHertz[k] =
            (static_cast<float>(k) * static_cast<float>(sampleRate)) / static_cast<float>(nFFT);
    }

    std::vector<std::vector<float>> filterbank(static_cast<std::size_t>(nMels),
                                               std::vector<float>(binHertz.size(), 0.0f));
    for (std::size_t i = 0; i < filterbank.size(); ++i) {
        const float left = edges[i];
        const float center = edges[i + 1];
        const float right = edges[i + 2];
        // Area normalisation: every triangle carries the same energy whatever its width.
        const float scale = 2.0f / (right - left);
        for (std::size_t k = 0; k < binHertz.size(); ++k) {
            const float hertz = binHertz[k];
            if (left <= hertz && hertz < center) {
                filterbank[i][k] = scale * (hertz - left) / (center - left);
            } else if (center <= hertz && hertz <= right) {
                filterbank[i][k] = scale * (right - hertz) / (right - center);
            }
        }
    }
    return filterbank;
}

AudioMelSpectrogram::Features AudioMelSpectrogram::compute(std::span<const float> audio) const {
    const auto sampleCount = static_cast<std::int64_t>(audio.size());
    const std::int64_t frameCount = (sampleCount - winLength_) / hopLength_ + 1;
    if (audio.empty() || frameCount < 1) {
        return {};
    }
    // A transform of its own, so that this path may run beside a flat call on another thread.
    platform::dsp::DFT dft = forwardDFT(nFFT_);
    const auto frames = static_cast<std::size_t>(frameCount);
    const auto fftSize = static_cast<std::size_t>(nFFT_);
    Features features;
    features.melLength = frameCount;
    features.mel.assign(1, std::vector<std::vector<float>>(static_cast<std::size_t>(nMels_),
                                                           std::vector<float>(frames)));
    const std::vector<float> zeros(fftSize, 0.0f);
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t start = t * static_cast<std::size_t>(hopLength_);
        std::vector<float> frame(fftSize, 0.0f);
        for (std::size_t j = 0; j < hannWindow_.size() && start + j < audio.size(); ++j) {
            frame[j] = audio[start + j] * hannWindow_[j];
        }
        std::vector<float> real(fftSize), imag(fftSize);
        dft.execute(frame, zeros, real, imag);
        std::vector<float> power(binCount(nFFT_));
        platform::dsp::squaredMagnitudes(std::span(real).first(power.size()),
                                         std::span(imag).first(power.size()), power);
        std::vector<float> energies(static_cast<std::size_t>(nMels_));
        applyMelFilterbank<1>(power.data(), energies.data());
        applyLogarithm(energies);
        for (std::size_t m = 0; m < energies.size(); ++m) {
            features.mel[0][m][t] = energies[m];
        }
    }
    return features;
}

AudioMelSpectrogram::FlatFeatures AudioMelSpectrogram::computeFlat(std::span<const float> audio,
                                                                   float lastAudioSample) {
    return computeFlatFrames(audio, lastAudioSample, PaddingMode::center, std::nullopt,
                             Layout::bandMajor);
}

AudioMelSpectrogram::FlatFeatures AudioMelSpectrogram::computeFlatTransposed(
    std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
    std::optional<std::int64_t> expectedFrameCount) {
    return computeFlatFrames(audio, lastAudioSample, paddingMode, expectedFrameCount,
                             Layout::frameMajor);
}

AudioMelSpectrogram::FlatFeatures AudioMelSpectrogram::computeFlatFrames(
    std::span<const float> audio, float lastAudioSample, PaddingMode paddingMode,
    std::optional<std::int64_t> expectedFrameCount, Layout layout) {
    if (audio.empty()) {
        return emptyFlatFeatures();
    }
    const auto sampleCount = static_cast<std::int64_t>(audio.size());
    const std::int64_t padding = paddingMode == PaddingMode::center ? nFFT_ / 2 : 0;
    // The centred count subtracts the window length, not the FFT size, so some lengths give one
    // frame more than a textbook centred STFT (16,050 samples: 102 frames); the models' feature
    // lengths follow this count.
    std::int64_t frameCount =
        paddingMode == PaddingMode::center
            ? (sampleCount + 2 * padding - winLength_) / hopLength_ + 1
            : std::max<std::int64_t>(0, (sampleCount - nFFT_) / hopLength_ + 1);
    if (expectedFrameCount) {
        frameCount = *expectedFrameCount;
    }
    if (frameCount < 1) {
        return emptyFlatFeatures();
    }
    const std::int64_t numFrames = (frameCount + padTo_ - 1) / padTo_ * padTo_;

    const std::vector<float> padded =
        preEmphasizedAndPadded(audio, lastAudioSample, static_cast<std::size_t>(padding));
    const auto paddedLength = static_cast<std::int64_t>(padded.size());
    const std::int64_t windowOffset = (nFFT_ - winLength_) / 2;
    const auto bands = static_cast<std::size_t>(nMels_);

    FlatFeatures features;
    features.melLength = frameCount;
    features.numFrames = numFrames;
    features.mel.assign(bands * static_cast<std::size_t>(numFrames), 0.0f);
    const std::size_t bins = powerSpectrum_.size();
    for (std::int64_t blockStart = 0; blockStart < frameCount;
         blockStart += static_cast<std::int64_t>(framesPerBlock)) {
        const auto blockFrames = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(framesPerBlock), frameCount - blockStart));
        for (std::size_t b = 0; b < blockFrames; ++b) {
            // The frame spans padded samples t*hop ... t*hop + nFFT - 1 with the window centred
            // in it; a frame past the end of the signal stays all zeros. Outside the window
            // realIn_ is never written, so only the window's part needs filling.
            const std::int64_t start =
                (blockStart + static_cast<std::int64_t>(b)) * hopLength_ + windowOffset;
            const auto copied = static_cast<std::size_t>(
                std::clamp<std::int64_t>(paddedLength - start, 0, winLength_));
            float* windowed = realIn_.data() + windowOffset;
            const float* samples = padded.data() + std::min(start, paddedLength);
            platform::dsp::multiply({samples, copied}, hannWindow_, {windowed, copied});
            std::fill(windowed + copied, windowed + winLength_, 0.0f);
            computePowerSpectrumInPlace();
            for (std::size_t k = 0; k < bins; ++k) {
                powerBlock_[k * framesPerBlock + b] = powerSpectrum_[k];
            }
        }
        // Columns past blockFrames in the last block hold earlier frames' spectra; their
        // energies are computed along and never placed.
        applyMelFilterbank<framesPerBlock>(powerBlock_.data(), energyBlock_.data());
        applyLogarithm(energyBlock_);

        const auto first = static_cast<std::size_t>(blockStart);
        for (std::size_t m = 0; m < bands; ++m) {
            const float* band = energyBlock_.data() + m * framesPerBlock;
            if (layout == Layout::bandMajor) {
                std::copy_n(band, blockFrames,
                            features.mel.data() + m * static_cast<std::size_t>(numFrames) + first);
            } else {
                for (std::size_t b = 0; b < blockFrames; ++b) {
                    features.mel[(first + b) * bands + m] = band[b];
                }
            }
        }
    }
    return features;
}

std::vector<float> AudioMelSpectrogram::preEmphasizedAndPadded(std::span<const float> audio,
                                                               float lastAudioSample,
                                                               std::size_t padding) const {
    std::vector<float> padded(audio.size() + 2 * padding, 0.0f);
    float* signal = padded.data() + padding;
    if (preemph_ == 0.0f) {
        std::copy(audio.begin(), audio.end(), signal);
        return padded;
    }
    signal[0] = audio[0] - preemph_ * lastAudioSample;
    platform::dsp::multiplyAdd(audio.first(audio.size() - 1), -preemph_, audio.subspan(1),
                               {signal + 1, audio.size() - 1});
    return padded;
}

void AudioMelSpectrogram::computePowerSpectrumInPlace() {
    fftSetup_.execute(realIn_, imagIn_, realOut_, imagOut_);
    // Power, the squared magnitude: the features are log-mel power, not amplitude.
    platform::dsp::squaredMagnitudes(std::span(realOut_).first(powerSpectrum_.size()),
                                     std::span(imagOut_).first(powerSpectrum_.size()),
                                     powerSpectrum_);
}

template <std::size_t Frames>
void AudioMelSpectrogram::applyMelFilterbank(const float* power, float* energies) const {
    // The product of the filterbank matrix with the power spectra, skipping the zero weights
    // outside each triangle: a few hundred products per frame instead of tens of thousands.
    // Each band sums its bins in ascending order, whatever the number of frames.
    for (std::size_t m = 0; m < melBands_.size(); ++m) {
        const Band& band = melBands_[m];
        const std::span<float> energy(energies + m * Frames, Frames);
        std::fill(energy.begin(), energy.end(), 0.0f);
        for (std::size_t k = band.firstBin; k < band.firstBin + band.binCount; ++k) {
            platform::dsp::multiplyAccumulate({power + k * Frames, Frames}, melFilterbank_[m][k],
                                              energy);
        }
    }
}

void AudioMelSpectrogram::applyLogarithm(std::span<float> energies) const {
    if (logFloorMode_ == LogFloorMode::additive) {
        platform::dsp::logarithmAfterAdding(energies, logFloor_, energies);
    } else {
        platform::dsp::logarithmWithFloor(energies, logFloor_, energies);
    }
}

AudioMelSpectrogram::FlatFeatures AudioMelSpectrogram::emptyFlatFeatures() const {
    return {std::vector<float>(static_cast<std::size_t>(nMels_), 0.0f), 0, 1};
}

}  // namespace sonavex
