/*
 * Turns audio into log-mel features: frames are windowed, transformed, weighted into mel bands and
 * put through a logarithm. The computing calls meet in computeBlocks, which does this a block of
 * frames at a time and hands each block to a callback that lays the values out by band or by
 * frame. Construction checks the configuration, then builds the window, filterbank and workspace.
 * The flat calls share the member workspace, so two of them must not run at once on one object;
 * compute makes its own.
 */
#include "Sonavex/Shared/LogMelFeatures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Platform/DSP/Transpose.h"
#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorElementaryFunctions.h"
#include "Platform/DSP/VectorLogarithm.h"

namespace sonavex {

namespace {

// The Slaney mel scale in single precision: linear below 1 kHz, logarithmic above.
constexpr float hertzPerMel = 200.0f / 3.0f;
constexpr float minLogHertz = 1000.0f;
// 1000 / (200/3) = 15 mel, where the linear and the logarithmic part meet.
constexpr float minLogMel = minLogHertz / hertzPerMel;
// 27 mel cover a factor of 6.4 in frequency, so 6,400 Hz lies at 15 + 27 = 42 mel.
const float logStep = std::log(6.4f) / 27.0f;

float hertzToMel(float hertz) {
    if (hertz < minLogHertz) {
        return hertz / hertzPerMel;
    }
    return minLogMel + std::log(hertz / minLogHertz) / logStep;
}

// The inverse of hertzToMel, branch for branch: 7.5 mel gives 500 Hz, and 42 mel gives 6,400 Hz up
// to rounding.
float melToHertz(float mel) {
    if (mel < minLogMel) {
        return hertzPerMel * mel;
    }
    return minLogHertz * std::exp((mel - minLogMel) * logStep);
}

// Hands its argument back so that it can wrap the first use of the configuration in an
// initializer. The checks run in order and the first failure is thrown. Later code divides by the
// hop and the FFT size and centres the window in the frame, so it relies on these limits.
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

// The narrowest band the filterbank divides by.
constexpr float narrowestHertz = 1e-10f;

// Frames that go through the transform, the filterbank and the logarithm together: the
// per-bin products then run across frames, in vector registers, while the block stays in the
// processor's cache.
constexpr std::size_t framesPerBlock = 32;

// The spectrum of a real signal is symmetric, so nFFT/2 + 1 bins hold all of it: 512 gives 257.
std::size_t binCount(std::int64_t nFFT) {
    return static_cast<std::size_t>(nFFT / 2 + 1);
}

// Weights of nMels rows of nFFT/2 + 1 values each, else invalidMelBandCount.
std::vector<std::vector<float>> checkedFilterbank(
    std::vector<std::vector<float>> weights,
    const AudioMelSpectrogram::Configuration& configuration) {
    const auto bins = binCount(configuration.nFFT);
    if (static_cast<std::int64_t>(weights.size()) != configuration.nMels ||
        std::any_of(weights.begin(), weights.end(),
                    [&](const std::vector<float>& row) { return row.size() != bins; })) {
        throw AudioMelSpectrogramError::invalidMelBandCount(configuration.nMels);
    }
    return weights;
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram() : AudioMelSpectrogram(Configuration{}) {}

// The checks run as an argument of createMelFilterbank, hence before its body divides by nFFT or
// sizes its edges from nMels. Without an fMax the bands reach up to half the sample rate: 8,000 Hz
// at 16,000.
AudioMelSpectrogram::AudioMelSpectrogram(const Configuration& configuration)
    : AudioMelSpectrogram(
          configuration,
          createMelFilterbank(
              validated(configuration).nFFT, configuration.nMels, configuration.sampleRate,
              configuration.fMin,
              configuration.fMax.value_or(static_cast<float>(configuration.sampleRate) * 0.5f))) {}

// Checks the configuration itself, because a caller may bring weights of its own. Members
// initialise in declaration order, whatever the order written here: the window needs winLength_,
// filterbank_ needs melFilterbank_, and makeWorkspace reads nFFT_, nMels_, winLength_ and
// magnitudePower_, so these must be declared before what uses them. A padTo below 2 becomes 1,
// which leaves frame counts unrounded.
AudioMelSpectrogram::AudioMelSpectrogram(const Configuration& configuration,
                                         std::vector<std::vector<float>> filterbankWeights)
    : nFFT_(validated(configuration).nFFT),
      hopLength_(configuration.hopLength),
      winLength_(configuration.winLength),
      preemph_(configuration.preemph),
      logFloor_(configuration.logFloor),
      logFloorMode_(configuration.logFloorMode),
      magnitudePower_(configuration.magnitudePower),
      nMels_(configuration.nMels),
      padTo_(configuration.padTo < 2 ? 1 : configuration.padTo),
      hannWindow_(createHannWindow(winLength_, configuration.windowPeriodic)),
      melFilterbank_(checkedFilterbank(std::move(filterbankWeights), configuration)),
      filterbank_(melFilterbank_),
      workspace_(makeWorkspace()) {}

AudioMelSpectrogram::BlockWorkspace AudioMelSpectrogram::makeWorkspace() const {
    auto transform =
        platform::dsp::RealDFTBatch::forward(static_cast<std::size_t>(nFFT_), framesPerBlock);
    // The transform comes back empty for a size it cannot handle, which only shows here, after the
    // range checks have passed.
    if (!transform) {
        throw AudioMelSpectrogramError::unsupportedFFTSize(nFFT_);
    }
    const std::size_t energies = static_cast<std::size_t>(nMels_) * transform->frameCount();
    // Two bin-by-frame buffers are needed only when the power is not 2: one for the prepared
    // magnitudes, one that stays zero and stands in for the imaginary parts.
    const std::size_t raised =
        magnitudePower_ != 2.0f ? transform->binCount() * transform->frameCount() : 0;
    return {std::move(*transform), std::vector<float>(energies),
            std::vector<float>(static_cast<std::size_t>(winLength_)), std::vector<float>(raised),
            std::vector<float>(raised)};
}

// A periodic window divides by its length, a symmetric one by length - 1, so that its last value
// returns to zero. Length 4 periodic gives 0, 0.5, 1, 0.5; length 5 symmetric gives 0, 0.5, 1,
// 0.5, 0.
std::vector<float> AudioMelSpectrogram::createHannWindow(std::int64_t length, bool periodic) {
    if (length <= 0) {
        return {};
    }
    // A symmetric window of one sample would divide by zero below.
    if (length == 1) {
        return {0.0f};
    }
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    const float divisor = static_cast<float>(periodic ? length : length - 1);
    std::vector<float> window(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < window.size(); ++i) {
        window[i] = 0.5f * (1.0f - std::cos(static_cast<float>(i) * twoPi / divisor));
    }
    return window;
}

// Places nMels + 2 edges at equal steps on the mel scale and converts them back to hertz. Triangle
// i rises from edge i to edge i + 1 and falls to edge i + 2, so neighbours overlap by half. Rows
// are bands, columns are bins.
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
        // The bin's centre frequency: bin 32 of a 512-point transform at 16,000 Hz lies at 1,000
        // Hz.
        binHertz[k] =
            (static_cast<float>(k) * static_cast<float>(sampleRate)) / static_cast<float>(nFFT);
    }

    std::vector<std::vector<float>> filterbank(static_cast<std::size_t>(nMels),
                                               std::vector<float>(binHertz.size(), 0.0f));
    for (std::size_t i = 0; i < filterbank.size(); ++i) {
        const float left = edges[i];
        const float center = edges[i + 1];
        const float right = edges[i + 2];
        // Edges can coincide after rounding or when fMin equals fMax; the lower limit keeps the
        // slopes from dividing by zero.
        const float rising = std::max(center - left, narrowestHertz);
        const float falling = std::max(right - center, narrowestHertz);
        // Area normalisation: every triangle carries the same energy whatever its width.
        const float width = right - left;
        // 2e10 is 2 divided by the narrowest width. Edges at 100, 200 and 300 Hz give a scale of 2
        // / 200 = 0.01, so a bin at 150 Hz weighs 0.005 and one at 200 Hz the full 0.01.
        const float scale = width > narrowestHertz ? 2.0f / width : 2e10f;
        for (std::size_t k = 0; k < binHertz.size(); ++k) {
            const float hertz = binHertz[k];
            // The centre belongs to the falling side alone, where it gets the full scale. A
            // triangle that falls between two bins keeps a row of zeros.
            if (left <= hertz && hertz < center) {
                filterbank[i][k] = scale * (hertz - left) / rising;
            } else if (center <= hertz && hertz <= right) {
                filterbank[i][k] = scale * (right - hertz) / falling;
            }
        }
    }
    return filterbank;
}

// Writes the winLength_ windowed samples of frame `t` to `windowed`. `edge` is scratch space of
// winLength_ values, used only when the window does not lie wholly inside the audio.
void AudioMelSpectrogram::windowFrame(const Framing& framing, std::int64_t t, float* windowed,
                                      std::vector<float>& edge) const {
    const auto sampleCount = static_cast<std::int64_t>(framing.audio.size());
    const auto window = static_cast<std::size_t>(winLength_);
    // The audio index of the window's first sample; pre-emphasis reads one sample before it.
    const std::int64_t first = t * hopLength_ + framing.firstSample - framing.padding;
    // Pre-emphasis at audio index 0 needs the sample before the audio, so a window starting there
    // takes the slower path, which knows `lastAudioSample`.
    const std::int64_t needed = framing.preemphasis == 0.0f ? first : first - 1;
    const float* audio = framing.audio.data();
    if (needed >= 0 && first + winLength_ <= sampleCount) {
        // Every frame but the few at the ends: straight from the caller's audio.
        const auto start = static_cast<std::size_t>(first);
        if (framing.preemphasis == 0.0f) {
            platform::dsp::multiply({audio + start, window}, hannWindow_, {windowed, window});
        } else {
            // Computes (sample - preemphasis * previous sample) * window; the first input is the
            // same stretch of audio shifted back by one.
            platform::dsp::multiplyAddMultiply({audio + start - 1, window}, -framing.preemphasis,
                                               {audio + start, window}, hannWindow_,
                                               {windowed, window});
        }
        return;
    }
    // A window over the padding, the start of the audio or past its end: its framed samples
    // one by one, each rounded as in the vector path.
    for (std::size_t j = 0; j < window; ++j) {
        const std::int64_t i = first + static_cast<std::int64_t>(j);
        float sample = 0.0f;
        // Padding is silence and gets no pre-emphasis: the first position past the end stays 0,
        // although a real sample comes before it.
        if (i >= 0 && i < sampleCount) {
            const auto index = static_cast<std::size_t>(i);
            sample = audio[index];
            if (framing.preemphasis != 0.0f) {
                // `lastAudioSample` stands for the sample before the audio, so a recording handed
                // over in pieces can keep its pre-emphasis unbroken across the joins.
                const float previous = index == 0 ? framing.lastAudioSample : audio[index - 1];
                sample = previous * -framing.preemphasis + sample;
            }
        }
        edge[j] = sample;
    }
    // Every window position is written, zeros included, so nothing of an earlier block's frame
    // remains.
    platform::dsp::multiply(edge, hannWindow_, {windowed, window});
}

// Runs `frameCount` frames through the whole chain and calls `place` with the block's first frame,
// its count of real frames and the energies. Those are stored by band with a stride of the full
// block width: band m of frame b is at m * width + b, even in a short last block. Blocks come in
// ascending order, which appendFrameMajor relies on.
template <typename Place>
void AudioMelSpectrogram::computeBlocks(BlockWorkspace& workspace, const Framing& framing,
                                        std::int64_t frameCount, Place&& place) const {
    platform::dsp::RealDFTBatch& transform = workspace.transform;
    const auto blockWidth = static_cast<std::int64_t>(transform.frameCount());
    for (std::int64_t blockStart = 0; blockStart < frameCount; blockStart += blockWidth) {
        // With a block width of 32, 70 frames run as 32, 32 and 6.
        const auto blockFrames =
            static_cast<std::size_t>(std::min(blockWidth, frameCount - blockStart));
        for (std::size_t b = 0; b < blockFrames; ++b) {
            // Outside the window a frame is never written and keeps its zeros.
            windowFrame(framing, blockStart + static_cast<std::int64_t>(b),
                        transform.frame(b).data() + framing.windowPosition, workspace.edge);
        }
        // Frames past blockFrames in the last block still hold earlier frames; they are
        // transformed along and never placed. No frame's values depend on another's.
        transform.execute();
        filterBlock(workspace);
        // Overwrites the energies in place; the next filterBlock call fills them anew.
        applyLogarithm(workspace.energies);
        place(static_cast<std::size_t>(blockStart), blockFrames, std::as_const(workspace.energies));
    }
}

// Frames start at multiples of the hop with no padding in front. framingFor is not used, so the
// configured pre-emphasis does not reach this path.
AudioMelSpectrogram::Features AudioMelSpectrogram::compute(std::span<const float> audio) const {
    const auto sampleCount = static_cast<std::int64_t>(audio.size());
    // With a 400-sample window and hop 160, 16,000 samples give 98 frames. Integer division rounds
    // toward zero, so 300 samples still give one frame, filled up with zeros, while 240 give none.
    const std::int64_t frameCount = (sampleCount - winLength_) / hopLength_ + 1;
    if (audio.empty() || frameCount < 1) {
        return {};
    }
    // A workspace of its own, so that this path may run beside a flat call on another thread.
    BlockWorkspace workspace = makeWorkspace();
    const std::size_t blockWidth = workspace.transform.frameCount();
    Features features;
    features.melLength = frameCount;
    features.mel.assign(1, std::vector<std::vector<float>>(
                               static_cast<std::size_t>(nMels_),
                               std::vector<float>(static_cast<std::size_t>(frameCount))));
    std::vector<std::vector<float>>& bands = features.mel[0];
    computeBlocks(workspace, {.audio = audio}, frameCount,
                  [&](std::size_t first, std::size_t count, const std::vector<float>& energies) {
                      for (std::size_t m = 0; m < bands.size(); ++m) {
                          std::copy_n(
                              energies.begin() + static_cast<std::ptrdiff_t>(m * blockWidth), count,
                              bands[m].begin() + static_cast<std::ptrdiff_t>(first));
                      }
                  });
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

// Computes the frames in either layout. The result holds numFrames frames, of which the first
// melLength come from the audio and the rest are padding.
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
        // A count from the caller replaces the computed one, even beyond the audio's end, where
        // windowFrame supplies zeros.
        frameCount = *expectedFrameCount;
    }
    if (frameCount < 1) {
        return emptyFlatFeatures();
    }
    // Rounds up to a multiple of padTo_: 101 frames with a padTo_ of 16 become (101 + 15) / 16 *
    // 16 = 112.
    const std::int64_t numFrames = (frameCount + padTo_ - 1) / padTo_ * padTo_;
    const Framing framing = framingFor(audio, lastAudioSample, paddingMode);
    const auto bands = static_cast<std::size_t>(nMels_);
    const std::size_t blockWidth = workspace_.transform.frameCount();
    const std::size_t total = bands * static_cast<std::size_t>(numFrames);

    FlatFeatures features;
    features.melLength = frameCount;
    features.numFrames = numFrames;
    if (layout == Layout::bandMajor) {
        // Sized up front and zero-filled, because a block writes into every band's row; the
        // padding frames at the end of each row keep those zeros.
        features.mel.resize(total);
        computeBlocks(
            workspace_, framing, frameCount,
            [&](std::size_t first, std::size_t count, const std::vector<float>& energies) {
                for (std::size_t m = 0; m < bands; ++m) {
                    std::copy_n(
                        energies.data() + m * blockWidth, count,
                        features.mel.data() + m * static_cast<std::size_t>(numFrames) + first);
                }
            });
        return features;
    }
    // The frames past melLength are zeros.
    features.mel.reserve(total);
    appendFrameMajor(framing, frameCount, features.mel);
    features.mel.resize(total);
    return features;
}

// Adds frames behind what `frames` already holds, without rounding to padTo_, so successive calls
// can build one long sequence. With no audio or no frames asked for, `frames` is left as it is.
void AudioMelSpectrogram::appendFlatTransposed(std::span<const float> audio, float lastAudioSample,
                                               PaddingMode paddingMode, std::int64_t frameCount,
                                               std::vector<float>& frames) {
    if (audio.empty() || frameCount < 1) {
        return;
    }
    appendFrameMajor(framingFor(audio, lastAudioSample, paddingMode), frameCount, frames);
}

AudioMelSpectrogram::Framing AudioMelSpectrogram::framingFor(std::span<const float> audio,
                                                             float lastAudioSample,
                                                             PaddingMode paddingMode) const {
    // The frame spans padded samples t*hop ... t*hop + nFFT - 1 with the window centred in it.
    const std::int64_t windowOffset = (nFFT_ - winLength_) / 2;
    // The same offset is used twice: `firstSample` moves the reading position in the audio,
    // `windowPosition` the writing position in the frame. A 400-sample window in 512 points gives
    // 56 for both.
    return {.audio = audio,
            .lastAudioSample = lastAudioSample,
            .preemphasis = preemph_,
            .padding = paddingMode == PaddingMode::center ? nFFT_ / 2 : 0,
            .firstSample = windowOffset,
            .windowPosition = static_cast<std::size_t>(windowOffset)};
}

void AudioMelSpectrogram::appendFrameMajor(const Framing& framing, std::int64_t frameCount,
                                           std::vector<float>& frames) {
    const auto bands = static_cast<std::size_t>(nMels_);
    const std::size_t blockWidth = workspace_.transform.frameCount();
    // The output grows block by block, so each value is written once.
    computeBlocks(workspace_, framing, frameCount,
                  [&](std::size_t, std::size_t count, const std::vector<float>& energies) {
                      const std::size_t end = frames.size();
                      frames.resize(end + count * bands);
                      // Turns rows of bands into rows of frames. The source stride is the full
                      // block width, so the unused columns of a short last block are left behind.
                      platform::dsp::transpose(energies, bands, count, blockWidth,
                                               std::span(frames).subspan(end), bands);
                  });
}

// The filterbank squares its inputs (real² + imag²) before weighting them. For a power other than
// 2 it is therefore given a value whose square is the wanted power of the magnitude, with zeros as
// the imaginary part.
void AudioMelSpectrogram::filterBlock(BlockWorkspace& workspace) const {
    const platform::dsp::RealDFTBatch& transform = workspace.transform;
    if (magnitudePower_ == 2.0f) {
        filterbank_.apply(transform.real(), transform.imag(), transform.frameCount(),
                          workspace.energies);
        return;
    }
    const auto real = transform.real();
    const auto imag = transform.imag();
    if (magnitudePower_ == 1.0f) {
        // The magnitudes themselves: the fourth root of the power, in vector registers.
        platform::dsp::squaredMagnitudes(real, imag, workspace.raised);
        platform::dsp::squareRoot(workspace.raised, workspace.raised);
        platform::dsp::squareRoot(workspace.raised, workspace.raised);
        filterbank_.apply(workspace.raised, workspace.zeros, transform.frameCount(),
                          workspace.energies);
        return;
    }
    // For a power of 3, a bin of 3 + 4i has magnitude 5; 5^1.5 is about 11.18, which the
    // filterbank squares to 125 = 5^3.
    const float halfPower = magnitudePower_ / 2.0f;
    for (std::size_t i = 0; i < workspace.raised.size(); ++i) {
        workspace.raised[i] = std::pow(std::sqrt(real[i] * real[i] + imag[i] * imag[i]), halfPower);
    }
    filterbank_.apply(workspace.raised, workspace.zeros, transform.frameCount(),
                      workspace.energies);
}

// Works in place over the whole block, unused frames included. In additive mode a band without
// energy comes out as log(logFloor_).
void AudioMelSpectrogram::applyLogarithm(std::span<float> energies) const {
    if (logFloorMode_ == LogFloorMode::additive) {
        platform::dsp::logarithmAfterAdding(energies, logFloor_, energies);
    } else {
        platform::dsp::logarithmWithFloor(energies, logFloor_, energies);
    }
}

// One frame of zeros with a melLength of 0: the buffer still has a full frame's shape, and the
// length tells that none of it is audio.
AudioMelSpectrogram::FlatFeatures AudioMelSpectrogram::emptyFlatFeatures() const {
    return {std::vector<float>(static_cast<std::size_t>(nMels_), 0.0f), 0, 1};
}

}  // namespace sonavex
