#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Platform/Coding/JSON.h"
#include "Platform/DSP/Blas.h"
#include "Platform/DSP/VectorElementaryFunctions.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"

namespace sonavex {
namespace {

constexpr int harmonics = 9;
constexpr float sampleRate = 24000.0F;
constexpr float voicedThreshold = 10.0F;
constexpr float sineAmplitude = 0.1F;
constexpr float voicedFloor = 0.003F;
constexpr float unvoicedFloor = 0.033333335F;
constexpr float floorScale = 0.01F;
// One step below the single-precision value nearest to 2π, as the models were trained with.
const float phaseFactor = std::bit_cast<float>(std::uint32_t{0x40C90FDA});
constexpr float upsamplingStep = 1.0F / 300.0F;
constexpr int edge = 10;
constexpr float magnitudeFloor = 1e-14F;

bool allFinite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(),
                       [](float value) { return std::isfinite(value); });
}

// Frames worked on together: their samples stay in cache through all nine harmonics. Their
// 4800 samples are a whole number of the vector routines' widest step, so every sample takes the
// same path through them as in one pass over the whole buffer, and gets the same value.
constexpr std::size_t framesPerBlock = 16;
constexpr std::size_t blockSamples = framesPerBlock * RovizeRudV3NativeSource::samplesPerF0;
// Frames whose 300-step phase sums run side by side rather than one after another.
constexpr std::size_t sideBySide = 16;

// The phase reached at the end of each F0 frame, for each harmonic in turn (the frames of
// harmonic 1, then of harmonic 2, ...).
void computeFramePhases(std::span<const float> f0, std::span<float> phases) {
    const std::size_t count = f0.size();
    for (int harmonic = 1; harmonic <= harmonics; ++harmonic) {
        const std::span<float> ofHarmonic =
            phases.subspan(static_cast<std::size_t>(harmonic - 1) * count, count);
        for (std::size_t first = 0; first < count; first += sideBySide) {
            const std::size_t width = std::min(sideBySide, count - first);
            std::array<float, sideBySide> steps{};
            std::array<float, sideBySide> accumulated{};
            for (std::size_t lane = 0; lane < width; ++lane) {
                steps[lane] = (f0[first + lane] * static_cast<float>(harmonic)) / sampleRate;
            }
            for (int sample = 0; sample < RovizeRudV3NativeSource::samplesPerF0; ++sample) {
                for (std::size_t lane = 0; lane < sideBySide; ++lane) {
                    accumulated[lane] = steps[lane] + accumulated[lane];
                }
            }
            for (std::size_t lane = 0; lane < width; ++lane) {
                ofHarmonic[first + lane] = accumulated[lane] / 300.0F;
            }
        }
        double sum = 0;
        for (float& phase : ofHarmonic) {
            sum += static_cast<double>(phase);
            phase = (static_cast<float>(sum) * phaseFactor) * 300.0F;
        }
    }
}

// Samples whose centres lie between the same two frame centres (or past the first or last).
struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t lowerFrame = 0;
    std::size_t upperFrame = 0;
};

// For the samples from `firstSample` on: each one's fraction of the way from its lower frame's
// centre to its upper one's, and the stretches of samples that share those two frames.
void interpolationOf(std::size_t firstSample, std::span<float> fractions, std::size_t frameCount,
                     std::vector<Stretch>& stretches) {
    const auto last = static_cast<float>(frameCount - 1);
    stretches.clear();
    for (std::size_t offset = 0; offset < fractions.size(); ++offset) {
        float x = (static_cast<float>(firstSample + offset) + 0.5F) * upsamplingStep - 0.5F;
        x = std::max(std::min(x, last), 0.0F);
        const auto lower = static_cast<std::size_t>(x);
        fractions[offset] = x - static_cast<float>(lower);
        if (stretches.empty() || stretches.back().lowerFrame != lower) {
            stretches.push_back({offset, offset, lower, std::min(lower + 1, frameCount - 1)});
        }
        stretches.back().end = offset + 1;
    }
}

// Row j, column t of the frame matrix: sample j + 5t of the waveform with its first and last
// samples repeated ten times before and after it.
void fillFrameMatrix(std::span<const float> waveform, std::size_t frames, std::span<float> matrix) {
    const auto lastSample = static_cast<std::ptrdiff_t>(waveform.size()) - 1;
    for (std::size_t row = 0; row < RovizeRudV3NativeSource::frameLength; ++row) {
        float* out = matrix.data() + row * frames;
        for (std::size_t column = 0; column < frames; ++column) {
            const auto extended =
                static_cast<std::ptrdiff_t>(row + RovizeRudV3NativeSource::hop * column) - edge;
            out[column] = waveform[static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(extended, 0, lastSample))];
        }
    }
}

}  // namespace

RovizeRudV3NativeSource::RovizeRudV3NativeSource(Parameters parameters)
    : parameters_(std::move(parameters)) {
    const bool valid = parameters_.linearWeights.size() == harmonics &&
                       parameters_.realBasis.size() == bins * frameLength &&
                       parameters_.imagBasis.size() == bins * frameLength &&
                       allFinite(parameters_.linearWeights) && allFinite(parameters_.realBasis) &&
                       allFinite(parameters_.imagBasis) && std::isfinite(parameters_.linearBias);
    if (!valid) {
        throw RovizeRudV3Error::invalidInput("Invalid native source parameters");
    }
    basis_ = parameters_.realBasis;
    basis_.insert(basis_.end(), parameters_.imagBasis.begin(), parameters_.imagBasis.end());
}

RovizeRudV3NativeSource RovizeRudV3NativeSource::load(const std::filesystem::path& parametersURL) {
    const auto root = platform::json::Value::parse(platform::files::readContents(parametersURL));
    return RovizeRudV3NativeSource(Parameters{
        root.at("linear_weights").get<std::vector<float>>(),
        root.at("linear_bias").get<float>(),
        root.at("real_basis").get<std::vector<float>>(),
        root.at("imag_basis").get<std::vector<float>>(),
    });
}

std::vector<float> RovizeRudV3NativeSource::waveform(std::span<const float> f0) const {
    Workspace workspace;
    waveform(f0, workspace);
    return std::move(workspace.waveform);
}

std::span<const float> RovizeRudV3NativeSource::waveform(std::span<const float> f0,
                                                         Workspace& workspace) const {
    if (f0.empty() || f0.size() > maxF0Values || !allFinite(f0)) {
        throw RovizeRudV3Error::invalidInput("Expected 1...4000 finite F0 frames");
    }
    const std::size_t count = f0.size();
    workspace.framePhases.resize(harmonics * count);
    computeFramePhases(f0, workspace.framePhases);
    workspace.waveform.resize(count * samplesPerF0);

    // Block by block, every harmonic's sines are added to the bias in harmonic order.
    std::array<float, blockSamples> fractions{};
    std::array<float, blockSamples> sines{};
    std::vector<Stretch> stretches;
    stretches.reserve(framesPerBlock + 1);
    for (std::size_t firstFrame = 0; firstFrame < count; firstFrame += framesPerBlock) {
        const std::size_t frames = std::min(framesPerBlock, count - firstFrame);
        const std::size_t length = frames * samplesPerF0;
        const std::size_t firstSample = firstFrame * samplesPerF0;
        const std::span<float> output(workspace.waveform.data() + firstSample, length);
        std::fill(output.begin(), output.end(), parameters_.linearBias);
        interpolationOf(firstSample, std::span(fractions).first(length), count, stretches);
        for (int harmonic = 1; harmonic <= harmonics; ++harmonic) {
            const float* phases =
                workspace.framePhases.data() + static_cast<std::size_t>(harmonic - 1) * count;
            for (const Stretch& stretch : stretches) {
                const float lower = phases[stretch.lowerFrame];
                const float upper = phases[stretch.upperFrame];
                for (std::size_t sample = stretch.begin; sample < stretch.end; ++sample) {
                    const float f = fractions[sample];
                    sines[sample] = (1.0F - f) * lower + f * upper;
                }
            }
            const std::span<float> blockSines = std::span(sines).first(length);
            platform::dsp::sine(blockSines, blockSines);
            const float weight = parameters_.linearWeights[static_cast<std::size_t>(harmonic - 1)];
            for (std::size_t frame = 0; frame < frames; ++frame) {
                const float voiced = f0[firstFrame + frame] > voicedThreshold ? 1.0F : 0.0F;
                const float floor =
                    (voiced * voicedFloor + (1.0F - voiced) * unvoicedFloor) * floorScale;
                const std::size_t start = frame * samplesPerF0;
                for (std::size_t sample = start; sample < start + samplesPerF0; ++sample) {
                    output[sample] = output[sample] +
                                     weight * (floor + voiced * (sines[sample] * sineAmplitude));
                }
            }
        }
        platform::dsp::hyperbolicTangent(output, output);
    }
    return workspace.waveform;
}

std::vector<float> RovizeRudV3NativeSource::spectrum(std::span<const float> waveform) const {
    Workspace workspace;
    spectrum(waveform, workspace);
    return std::move(workspace.spectrum);
}

std::span<const float> RovizeRudV3NativeSource::spectrum(std::span<const float> waveform,
                                                         Workspace& workspace) const {
    if (waveform.empty() || !allFinite(waveform)) {
        throw RovizeRudV3Error::invalidInput("Expected finite nonempty waveform");
    }
    const std::size_t frames = waveform.size() / hop + 1;
    workspace.frameMatrix.resize(frameLength * frames);
    fillFrameMatrix(waveform, frames, workspace.frameMatrix);
    std::vector<float>& result = workspace.spectrum;
    result.resize(2 * bins * frames);
    const int columns = static_cast<int>(frames);
    platform::dsp::blas::sgemm(platform::dsp::blas::Transpose::none,
                               platform::dsp::blas::Transpose::none, 2 * bins, columns, frameLength,
                               1.0F, basis_.data(), frameLength, workspace.frameMatrix.data(),
                               columns, 0.0F, result.data(), columns);
    // Bins 0 and 10 have no imaginary part.
    std::fill_n(result.begin() + bins * frames, frames, 0.0F);
    std::fill_n(result.begin() + (2 * bins - 1) * frames, frames, 0.0F);

    // Bin by bin, the real row becomes the magnitude and the imaginary row the phase.
    std::vector<float>& squared = workspace.squared;
    squared.resize(frames);
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const std::span<float> real(result.data() + bin * frames, frames);
        const std::span<float> imag(result.data() + (bins + bin) * frames, frames);
        for (std::size_t index = 0; index < frames; ++index) {
            squared[index] =
                (imag[index] * imag[index] + real[index] * real[index]) + magnitudeFloor;
        }
        platform::dsp::arcTangent2(imag, real, imag);
        platform::dsp::squareRoot(std::span(squared).first(frames), real);
    }
    return result;
}

}  // namespace sonavex
