#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// The phase reached at the end of each F0 frame for one harmonic.
std::vector<float> framePhases(std::span<const float> f0, int harmonic) {
    std::vector<float> phases(f0.size());
    double sum = 0;
    for (std::size_t frame = 0; frame < f0.size(); ++frame) {
        const float step = (f0[frame] * static_cast<float>(harmonic)) / sampleRate;
        float accumulated = 0;
        for (int sample = 0; sample < RovizeRudV3NativeSource::samplesPerF0; ++sample) {
            accumulated = step + accumulated;
        }
        sum += static_cast<double>(accumulated / 300.0F);
        phases[frame] = (static_cast<float>(sum) * phaseFactor) * 300.0F;
    }
    return phases;
}

// The frame phases interpolated to every sample, each sample taken at its centre.
void samplePhases(std::span<const float> frames, std::span<float> phases) {
    const auto last = static_cast<float>(frames.size() - 1);
    const int lastIndex = static_cast<int>(frames.size()) - 1;
    for (std::size_t sample = 0; sample < phases.size(); ++sample) {
        float x = (static_cast<float>(sample) + 0.5F) * upsamplingStep - 0.5F;
        x = std::max(std::min(x, last), 0.0F);
        const int i = static_cast<int>(x);
        const int j = std::min(i + 1, lastIndex);
        const float f = x - static_cast<float>(i);
        phases[sample] = (1.0F - f) * frames[i] + f * frames[j];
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
    if (f0.empty() || f0.size() > maxF0Values || !allFinite(f0)) {
        throw RovizeRudV3Error::invalidInput("Expected 1...4000 finite F0 frames");
    }
    const std::size_t count = f0.size() * samplesPerF0;
    std::vector<float> output(count, parameters_.linearBias);
    std::vector<float> sines(count);
    for (int harmonic = 1; harmonic <= harmonics; ++harmonic) {
        samplePhases(framePhases(f0, harmonic), sines);
        platform::dsp::sine(sines, sines);
        const float weight = parameters_.linearWeights[static_cast<std::size_t>(harmonic - 1)];
        for (std::size_t frame = 0; frame < f0.size(); ++frame) {
            const float voiced = f0[frame] > voicedThreshold ? 1.0F : 0.0F;
            const float floor =
                (voiced * voicedFloor + (1.0F - voiced) * unvoicedFloor) * floorScale;
            const std::size_t start = frame * samplesPerF0;
            for (std::size_t sample = start; sample < start + samplesPerF0; ++sample) {
                output[sample] =
                    output[sample] + weight * (floor + voiced * (sines[sample] * sineAmplitude));
            }
        }
    }
    platform::dsp::hyperbolicTangent(output, output);
    return output;
}

std::vector<float> RovizeRudV3NativeSource::spectrum(std::span<const float> waveform) const {
    if (waveform.empty() || !allFinite(waveform)) {
        throw RovizeRudV3Error::invalidInput("Expected finite nonempty waveform");
    }
    const std::size_t samples = waveform.size();
    std::vector<float> extended(samples + 2 * edge);
    std::fill_n(extended.begin(), edge, waveform.front());
    std::copy(waveform.begin(), waveform.end(), extended.begin() + edge);
    std::fill_n(extended.end() - edge, edge, waveform.back());

    // Column t of the frame matrix holds extended samples 5t ... 5t + 19.
    const std::size_t frames = samples / hop + 1;
    std::vector<float> frameMatrix(frameLength * frames);
    for (std::size_t row = 0; row < frameLength; ++row) {
        for (std::size_t column = 0; column < frames; ++column) {
            frameMatrix[row * frames + column] = extended[row + hop * column];
        }
    }
    std::vector<float> basis(parameters_.realBasis);
    basis.insert(basis.end(), parameters_.imagBasis.begin(), parameters_.imagBasis.end());
    std::vector<float> result(2 * bins * frames);
    const int columns = static_cast<int>(frames);
    platform::dsp::blas::sgemm(platform::dsp::blas::Transpose::none,
                               platform::dsp::blas::Transpose::none, 2 * bins, columns, frameLength,
                               1.0F, basis.data(), frameLength, frameMatrix.data(), columns, 0.0F,
                               result.data(), columns);
    // Bins 0 and 10 have no imaginary part.
    std::fill_n(result.begin() + bins * frames, frames, 0.0F);
    std::fill_n(result.begin() + (2 * bins - 1) * frames, frames, 0.0F);

    // Bin by bin, the real row becomes the magnitude and the imaginary row the phase.
    std::vector<float> squared(frames);
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const std::span<float> real(result.data() + bin * frames, frames);
        const std::span<float> imag(result.data() + (bins + bin) * frames, frames);
        for (std::size_t index = 0; index < frames; ++index) {
            squared[index] =
                (imag[index] * imag[index] + real[index] * real[index]) + magnitudeFloor;
        }
        platform::dsp::arcTangent2(imag, real, imag);
        platform::dsp::squareRoot(squared, real);
    }
    return result;
}

}  // namespace sonavex
