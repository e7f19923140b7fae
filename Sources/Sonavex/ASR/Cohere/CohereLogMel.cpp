#include "Sonavex/ASR/Cohere/CohereLogMel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Platform/DSP/RealDFTBatch.h"
#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"

namespace sonavex {

namespace {

// Frames transformed together.
constexpr std::size_t batchFrames = 64;
constexpr float twoPi = 6.2831855f;

float hzToMel(float hz) {
    return hz < 1000.0f ? hz / 66.666664f : 15.0f + std::log(hz / 1000.0f) / 0.068751775f;
}

float melToHz(float mel) {
    return mel >= 15.0f ? 1000.0f * std::exp((mel - 15.0f) * 0.068751775f) : mel * 66.666664f;
}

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

// The sum of term(value) in double precision over four running totals, so that each addition
// need not wait for the one before it.
template <typename Term>
double sumOver(std::span<const float> values, Term term) {
    std::array<double, 4> totals{};
    std::size_t i = 0;
    for (; i + totals.size() <= values.size(); i += totals.size()) {
        for (std::size_t lane = 0; lane < totals.size(); ++lane) {
            totals[lane] += term(values[i + lane]);
        }
    }
    for (; i < values.size(); ++i) {
        totals[0] += term(values[i]);
    }
    return (totals[0] + totals[1]) + (totals[2] + totals[3]);
}

platform::dsp::RealDFTBatch transform(std::size_t nFFT) {
    auto batch = platform::dsp::RealDFTBatch::forward(nFFT, batchFrames);
    if (!batch) {
        throw std::runtime_error("vDSP.FFT setup failed for n=" + std::to_string(nFFT));
    }
    return std::move(*batch);
}

}  // namespace

// What one call transforms and filters with.
struct CohereMelSpectrogram::Workspace {
    platform::dsp::RealDFTBatch transform;
    // Filter-major, transform.frameCount() values per band.
    std::vector<float> energies;
    // For a power other than 2: each magnitude raised to half the power, beside zero imaginary
    // parts, so that the power filter bank sums the magnitudes raised to the whole power.
    std::vector<float> raised;
    std::vector<float> zeros;
};

struct CohereMelSpectrogram::IdleWorkspaces {
    std::mutex mutex;
    std::vector<std::unique_ptr<Workspace>> workspaces;
};

CohereMelSpectrogram::CohereMelSpectrogram(Config config)
    : config_(config),
      nFFT_(fftSize(config.winLength)),
      melFilter_(slaneyMelFilter(config.sampleRate, nFFT_, config.nMels, config.fMin, config.fMax)),
      filterbank_(melFilter_),
      idle_(std::make_shared<IdleWorkspaces>()) {
    if (config.hopLength < 1) {
        throw std::invalid_argument("the mel hop must be at least 1 sample, not " +
                                    std::to_string(config.hopLength));
    }
    const auto window = hannWindow(config.winLength);
    const std::size_t length = std::min(window.size(), nFFT_);
    windowBegin_ = (nFFT_ - length) / 2;
    windowEnd_ = windowBegin_ + length;
    paddedWindow_.assign(nFFT_, 0.0f);
    std::copy_n(window.begin(), length,
                paddedWindow_.begin() + static_cast<std::ptrdiff_t>(windowBegin_));
    returnWorkspace(takeWorkspace());
}

std::unique_ptr<CohereMelSpectrogram::Workspace> CohereMelSpectrogram::takeWorkspace() const {
    {
        const std::lock_guard lock(idle_->mutex);
        if (!idle_->workspaces.empty()) {
            auto workspace = std::move(idle_->workspaces.back());
            idle_->workspaces.pop_back();
            return workspace;
        }
    }
    auto dft = transform(nFFT_);
    const std::size_t frames = dft.frameCount();
    const std::size_t raised = config_.magPower != 2.0f ? dft.binCount() * frames : 0;
    return std::make_unique<Workspace>(
        Workspace{std::move(dft), std::vector<float>(melFilter_.size() * frames),
                  std::vector<float>(raised), std::vector<float>(raised)});
}

void CohereMelSpectrogram::returnWorkspace(std::unique_ptr<Workspace> workspace) const {
    const std::lock_guard lock(idle_->mutex);
    idle_->workspaces.push_back(std::move(workspace));
}

void CohereMelSpectrogram::logMelEnergies(Workspace& workspace) const {
    const auto& dft = workspace.transform;
    const std::size_t frames = dft.frameCount();
    if (config_.magPower == 2.0f) {
        filterbank_.apply(dft.real(), dft.imag(), frames, workspace.energies);
    } else {
        const auto re = dft.real();
        const auto im = dft.imag();
        const float halfPower = config_.magPower / 2.0f;
        for (std::size_t i = 0; i < workspace.raised.size(); ++i) {
            workspace.raised[i] = std::pow(std::sqrt(re[i] * re[i] + im[i] * im[i]), halfPower);
        }
        filterbank_.apply(workspace.raised, workspace.zeros, frames, workspace.energies);
    }
    platform::dsp::logarithmAfterAdding(workspace.energies, config_.logZeroGuard,
                                        workspace.energies);
}

std::vector<float> CohereMelSpectrogram::hannWindow(int length) {
    if (length <= 0) {
        return {};
    }
    if (length == 1) {
        return {0.0f};
    }
    std::vector<float> window(static_cast<std::size_t>(length));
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
    const std::size_t bins = nFFT / 2 + 1;
    std::vector<float> frequencies(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        frequencies[k] =
            static_cast<float>(sampleRate) * static_cast<float>(k) / static_cast<float>(nFFT);
    }
    const float melMin = hzToMel(fMin);
    const float melMax = hzToMel(fMax);
    const int points = std::max(nMels, 0) + 2;
    std::vector<float> hz(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        hz[static_cast<std::size_t>(i)] = melToHz(
            melMin + static_cast<float>(i) * (melMax - melMin) / static_cast<float>(nMels + 1));
    }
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
    const std::int64_t half = fft / 2;
    const std::int64_t hop = config_.hopLength;

    // Pre-emphasis from the input samples, with the zeros of the padding around.
    std::vector<float> padded(static_cast<std::size_t>(count + 2 * half), 0.0f);
    const auto emphasised = std::span(padded).subspan(static_cast<std::size_t>(half));
    if (config_.preemph != 0.0f && count >= 2) {
        // x[i] − p × x[i − 1], rounded as written.
        emphasised[0] = audio[0];
        platform::dsp::multiplyAdd(audio.first(audio.size() - 1), -config_.preemph,
                                   audio.subspan(1), emphasised.subspan(1));
    } else {
        std::ranges::copy(audio, emphasised.begin());
    }
    const auto length = static_cast<std::int64_t>(padded.size());
    const std::int64_t frames = std::max<std::int64_t>(0, (length - fft) / hop + 1);
    const std::int64_t valid = std::min(validFrameCount(count), frames);

    Output output;
    output.validFrames = validFrameCount(count);
    output.mel.assign(melFilter_.size(), std::vector<float>(static_cast<std::size_t>(frames), 0));
    auto workspace = takeWorkspace();
    auto& dft = workspace->transform;
    const std::size_t stride = dft.frameCount();
    const std::size_t windowLength = windowEnd_ - windowBegin_;
    const std::span<const float> window(paddedWindow_.data() + windowBegin_, windowLength);
    for (std::int64_t first = 0; first < valid; first += static_cast<std::int64_t>(batchFrames)) {
        const auto inBatch = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(batchFrames), valid - first));
        for (std::size_t f = 0; f < inBatch; ++f) {
            // A frame before `frames` lies inside the padded samples; outside the window's
            // span a frame is never written and keeps its zeros.
            const auto start = static_cast<std::size_t>(first) + f;
            const std::span<const float> samples(
                padded.data() + start * static_cast<std::size_t>(hop) + windowBegin_, windowLength);
            platform::dsp::multiply(samples, window, dft.frame(f).subspan(windowBegin_));
        }
        dft.execute();
        logMelEnergies(*workspace);
        for (std::size_t b = 0; b < melFilter_.size(); ++b) {
            std::copy_n(workspace->energies.begin() + static_cast<std::ptrdiff_t>(b * stride),
                        inBatch, output.mel[b].begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
    returnWorkspace(std::move(workspace));

    // Frames past the valid ones hold only padding: they stay zero. The valid ones are
    // normalised per band when there are more than one.
    if (valid > 1) {
        for (auto& row : output.mel) {
            // Sums in double precision: a band that never changes has exactly its value as
            // mean, and normalises to exactly 0.
            const auto values = std::span(row).first(static_cast<std::size_t>(valid));
            const auto mean = static_cast<float>(
                sumOver(values, [](float value) { return static_cast<double>(value); }) /
                static_cast<double>(valid));
            const double squares = sumOver(values, [mean](float value) {
                const auto difference = static_cast<double>(value - mean);
                return difference * difference;
            });
            float deviation =
                static_cast<float>(std::sqrt(squares / static_cast<double>(valid - 1)));
            if (!std::isfinite(deviation)) {
                deviation = 0.0f;
            }
            platform::dsp::subtractThenDivide(values, mean, deviation + config_.cmvnEpsilon);
        }
    }
    return output;
}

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
