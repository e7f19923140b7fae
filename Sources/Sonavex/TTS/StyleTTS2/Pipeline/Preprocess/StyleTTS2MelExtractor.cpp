/*
 * Turns audio samples into a normalised log-mel matrix. The constructor checks its sizes and
 * builds the window and filterbank tables; compute pads the audio, cuts it into overlapping
 * windowed frames, transforms them in blocks, reduces each spectrum to band energies and writes
 * their scaled logarithms. The tables stay constant afterwards, while padding, transform and
 * energy buffers belong to a single compute call.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Preprocess/StyleTTS2MelExtractor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Platform/DSP/RealDFTBatch.h"

namespace sonavex {

namespace {

// Frames transformed together; the batch rounds it up to whole vector registers.
constexpr std::size_t melFramesPerBlock = 32;

// Dividing by winLength, not winLength - 1, makes the window periodic. With winLength 4 and nFFT 8
// the offset is 2 and the result is 0, 0, 0, 0.5, 1, 0.5, 0, 0.
std::vector<float> hannWindowPadded(int winLength, int nFFT) {
    std::vector<float> window(static_cast<std::size_t>(nFFT), 0.0f);
    // When the difference is odd the extra zero falls at the end. compute derives windowStart by
    // the same formula, and the two must stay equal or part of the window is cut off.
    const int offset = (nFFT - winLength) / 2;
    const auto length = static_cast<float>(winLength);
    for (int i = 0; i < winLength; ++i) {
        window[static_cast<std::size_t>(offset + i)] =
            (1.0f - std::cos(static_cast<float>(i) * 6.283185f / length)) * 0.5f;
    }
    return window;
}

float htkMel(float hertz) {
    return 2595.0f * std::log10(1.0f + hertz / 700.0f);
}

// Inverse of htkMel; both must keep the same constants, or the band edges no longer run from fMin
// to fMax.
float htkHertz(float mel) {
    return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
}

std::vector<std::vector<float>> htkMelFilterbank(int nMels, int nFFT, int sampleRate, float fMin,
                                                 float fMax) {
    const std::size_t bins = static_cast<std::size_t>(nFFT) / 2 + 1;
    const float binWidth = static_cast<float>(sampleRate) / static_cast<float>(nFFT);
    const float melMin = htkMel(fMin);
    const float melMax = htkMel(fMax);
    // Band b uses points b, b + 1 and b + 2 as its lower edge, centre and upper edge, so nMels
    // bands need nMels + 2 points and each centre is the next band's lower edge. The points are
    // evenly spaced in mel, hence wider apart in hertz as they rise.
    std::vector<float> points(static_cast<std::size_t>(nMels) + 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float fraction = static_cast<float>(i) / static_cast<float>(nMels + 1);
        points[i] = htkHertz(melMin + (melMax - melMin) * fraction);
    }
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(nMels),
                                         std::vector<float>(bins, 0.0f));
    for (std::size_t b = 0; b < rows.size(); ++b) {
        const float lower = points[b];
        const float centre = points[b + 1];
        const float upper = points[b + 2];
        for (std::size_t k = 0; k < bins; ++k) {
            const float frequency = static_cast<float>(k) * binWidth;
            // A bin outside the triangle keeps its zero. A band narrower than the bin spacing can
            // hold no bin at all, and its row then stays zero.
            if (frequency < lower || frequency > upper) {
                continue;
            }
            float weight = 0.0f;
            // The weight climbs from 0 at the lower edge to 1 at the centre and falls back to 0 at
            // the upper edge: with edges 100, 200 and 400 Hz, both 150 Hz and 300 Hz get 0.5. The
            // width tests avoid dividing by zero when two points coincide.
            if (frequency <= centre) {
                weight = centre - lower > 0.0f ? (frequency - lower) / (centre - lower) : 0.0f;
            } else {
                weight = upper - centre > 0.0f ? (upper - frequency) / (upper - centre) : 0.0f;
            }
            rows[b][k] = std::max(weight, 0.0f);
        }
    }
    return rows;
}

// The audio mirrored `pad` samples out on each side without repeating its edge samples, the
// mirror index held inside the audio when the audio is shorter than the padding.
std::vector<float> reflectPad(std::span<const float> audio, std::size_t pad) {
    const std::size_t n = audio.size();
    if (n == 0) {
        return std::vector<float>(2 * pad, 0.0f);
    }
    // For audio 1, 2, 3, 4 and a pad of 2 the result is 3, 2, 1, 2, 3, 4, 3, 2.
    std::vector<float> padded(n + 2 * pad);
    for (std::size_t k = 0; k < pad; ++k) {
        padded[k] = audio[std::min(n - 1, pad - k)];
    }
    std::copy(audio.begin(), audio.end(), padded.begin() + static_cast<std::ptrdiff_t>(pad));
    for (std::size_t t = 0; t < pad; ++t) {
        // The size is compared before subtracting because the index is unsigned and would wrap;
        // past the start of short audio the first sample is used.
        padded[pad + n + t] = audio[n >= 2 + t ? n - 2 - t : 0];
    }
    return padded;
}

}  // namespace

// The arguments are checked inside the initialisers, so a bad size throws before its table is
// built. Members are initialised in declaration order, so filterbankRows_ must stay declared ahead
// of filterbank_, which is made from it. The bands run from 0 Hz to half of filterSampleRate.
StyleTTS2MelExtractor::StyleTTS2MelExtractor(int nFFT, int winLength, int hopLength, int nMels,
                                             int filterSampleRate, float mean, float std,
                                             float logEpsilon)
    : nFFT_(nFFT),
      winLength_(winLength),
      hopLength_(hopLength),
      nMels_(nMels),
      mean_(mean),
      std_(std),
      logEps_(logEpsilon),
      window_((nFFT > 0 && winLength > 0 && winLength <= nFFT)
                  ? hannWindowPadded(winLength, nFFT)
                  : throw std::invalid_argument("the mel window must hold 1 to nFFT samples")),
      filterbankRows_(hopLength > 0 && nMels > 0 && filterSampleRate > 0
                          ? htkMelFilterbank(nMels, nFFT, filterSampleRate, 0.0f,
                                             static_cast<float>(filterSampleRate) / 2.0f)
                          : throw std::invalid_argument(
                                "the mel hop, band count and sample rate must be positive")),
      filterbank_(filterbankRows_) {}

StyleTTS2MelExtractor::Mel StyleTTS2MelExtractor::compute(std::span<const float> audio) const {
    const auto fftSize = static_cast<std::size_t>(nFFT_);
    const std::vector<float> padded = reflectPad(audio, fftSize / 2);
    // Without this test the unsigned subtraction below would wrap. It applies to empty audio with
    // an odd nFFT: 5 pads to 4 samples.
    if (padded.size() < fftSize) {
        return {};
    }
    // With nFFT 2048 and hop 300, 24000 samples pad to 26048 and give 24000 / 300 + 1 = 81 frames.
    // A tail shorter than a hop makes no frame.
    const std::size_t frames = (padded.size() - fftSize) / static_cast<std::size_t>(hopLength_) + 1;
    Mel result{std::vector<float>(static_cast<std::size_t>(nMels_) * frames), 0};
    result.frames = static_cast<std::int64_t>(frames);

    // Only the window's span of each frame is written: the zeros around it stay from the start.
    const std::size_t windowStart = (fftSize - static_cast<std::size_t>(winLength_)) / 2;
    const std::size_t windowEnd = windowStart + static_cast<std::size_t>(winLength_);
    auto transform =
        platform::dsp::RealDFTBatch::forward(fftSize, std::min(frames, melFramesPerBlock));
    if (!transform) {
        throw std::invalid_argument("no transform of length " + std::to_string(fftSize));
    }
    // The batch may hold more frames than asked for, so buffer sizes and strides below follow its
    // own count and not melFramesPerBlock.
    const std::size_t block = transform->frameCount();
    std::vector<float> energies(static_cast<std::size_t>(nMels_) * block);
    for (std::size_t first = 0; first < frames; first += block) {
        // The last block may be partly filled: 81 frames in blocks of 32 go as 32, 32 and 17.
        // Slots past count are neither written nor read back.
        const std::size_t count = std::min(block, frames - first);
        for (std::size_t b = 0; b < count; ++b) {
            const float* samples =
                padded.data() + (first + b) * static_cast<std::size_t>(hopLength_);
            float* frame = transform->frame(b).data();
            for (std::size_t j = windowStart; j < windowEnd; ++j) {
                frame[j] = samples[j] * window_[j];
            }
        }
        transform->execute();
        filterbank_.apply(transform->real(), transform->imag(), block, energies);
        for (std::size_t band = 0; band < static_cast<std::size_t>(nMels_); ++band) {
            const float* bandEnergies = energies.data() + band * block;
            // Energies have a row stride of block, the result one of frames. Frame 40 of band 2
            // among 81 frames lands at 2 x 81 + 40 = 202.
            float* out = result.mel.data() + band * frames + first;
            for (std::size_t b = 0; b < count; ++b) {
                // A positive logEps_ keeps the logarithm finite for a silent band.
                out[b] = (std::log(bandEnergies[b] + logEps_) - mean_) / std_;
            }
        }
    }
    return result;
}

}  // namespace sonavex
