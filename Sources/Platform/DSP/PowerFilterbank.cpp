// Built at a higher optimisation level than the rest (see CMakeLists.txt); the kernel is
// cloned for processors with AVX2 and FMA and for any x86-64, chosen once when loaded.
#include "Platform/DSP/PowerFilterbank.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;
using lanes::width;

// One filter over eight frames starting at `frame`: the sum stays in a register across the
// filter's bins.
[[gnu::always_inline]] inline void filterEightFrames(const float* __restrict real,
                                                     const float* __restrict imag,
                                                     std::size_t frames, std::size_t frame,
                                                     std::size_t firstBin, std::size_t binCount,
                                                     const float* __restrict weights,
                                                     Float8& energy) {
    energy = Float8{};
    for (std::size_t j = 0; j < binCount; ++j) {
        // Bins are the outer dimension, so the eight lanes are neighbouring frames of one bin:
        // with 20 frames, bin 3 from frame 8 starts at 3 * 20 + 8 = 68.
        const std::size_t offset = (firstBin + j) * frames + frame;
        Float8 re, im;
        lanes::load(re, real + offset);
        lanes::load(im, imag + offset);
        energy += weights[j] * (re * re + im * im);
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void applyFilters(
    const std::size_t* __restrict firstBins, const std::size_t* __restrict binCounts,
    const std::size_t* __restrict firstWeights, std::size_t filterCount,
    const float* __restrict weights, const float* __restrict real, const float* __restrict imag,
    std::size_t frames, float* __restrict energies) {
    // Rounds down to a multiple of eight: 20 frames give 16 here and leave 4 for the padded path.
    const std::size_t whole = frames / width * width;
    for (std::size_t m = 0; m < filterCount; ++m) {
        float* out = energies + m * frames;
        const float* filterWeights = weights + firstWeights[m];
        for (std::size_t b = 0; b < whole; b += width) {
            Float8 energy;
            filterEightFrames(real, imag, frames, b, firstBins[m], binCounts[m], filterWeights,
                              energy);
            lanes::store(out + b, energy);
        }
        if (whole == frames) {
            continue;
        }
        // The last few frames go through the same vector operations on zero-padded copies, so
        // that they round exactly as they would in a full group of eight.
        const std::size_t rest = frames - whole;
        // Each bin overwrites only the first `rest` lanes, so the others stay zero for the whole
        // filter. Loading eight values straight from the spectra would read into the next bin's
        // frames, or past the end of the array at the last bin.
        float paddedReal[width] = {};
        float paddedImag[width] = {};
        Float8 sum{};
        for (std::size_t j = 0; j < binCounts[m]; ++j) {
            const std::size_t offset = (firstBins[m] + j) * frames + whole;
            std::copy_n(real + offset, rest, paddedReal);
            std::copy_n(imag + offset, rest, paddedImag);
            Float8 re, im;
            lanes::load(re, paddedReal);
            lanes::load(im, paddedImag);
            sum += filterWeights[j] * (re * re + im * im);
        }
        // Storing all eight lanes directly at `out + whole` would spill into the next filter's
        // energies, or past the end for the last filter, so only `rest` values are copied over.
        float result[width];
        lanes::store(result, sum);
        std::copy_n(result, rest, out + whole);
    }
}

}  // namespace

// Keeps each row from its first to its last nonzero weight. Zeros inside that run are stored too:
// the row 0, 0.5, 1, 0, 0.25, 0 becomes first bin 1, count 4 and the weights 0.5, 1, 0, 0.25.
PowerFilterbank::PowerFilterbank(const std::vector<std::vector<float>>& weights)
    : binCount_(weights.empty() ? 0 : weights.front().size()) {
    for (const std::vector<float>& row : weights) {
        if (row.size() != binCount_) {
            throw std::invalid_argument("filterbank rows differ in length");
        }
        const auto nonzero = [](float weight) { return weight != 0.0f; };
        const auto first = std::find_if(row.begin(), row.end(), nonzero);
        // The base of a reverse iterator points one past the element it refers to, so `first` and
        // `last` bound a half-open range. In a row of zeros `first` is the end and `last` the
        // beginning, which is why that case is handled separately below.
        const auto last = std::find_if(row.rbegin(), row.rend(), nonzero).base();
        // Must be recorded before this row's weights are appended, as it marks where they begin.
        // Rows of zeros push an entry as well, so that the three index vectors stay aligned by
        // filter.
        firstWeights_.push_back(weights_.size());
        if (first == row.end()) {
            firstBins_.push_back(0);
            binCounts_.push_back(0);
        } else {
            firstBins_.push_back(static_cast<std::size_t>(first - row.begin()));
            binCounts_.push_back(static_cast<std::size_t>(last - first));
            weights_.insert(weights_.end(), first, last);
        }
    }
}

void PowerFilterbank::apply(std::span<const float> real, std::span<const float> imag,
                            std::size_t frames, std::span<float> energies) const {
    // Dividing the sizes avoids the overflow that bins times frames could cause, and gives the
    // same answer: 4 bins of 10 frames need 40 values, and 39 / 10 = 3 is below 4, so it throws.
    // The maximum with 1 prevents a division by zero when there are no frames.
    if (real.size() / std::max<std::size_t>(frames, 1) < binCount_ ||
        imag.size() / std::max<std::size_t>(frames, 1) < binCount_ ||
        energies.size() / std::max<std::size_t>(frames, 1) < filterCount()) {
        throw std::invalid_argument("filterbank arrays are shorter than bins or filters times " +
                                    std::to_string(frames) + " frames");
    }
    if (frames == 0) {
        return;
    }
    applyFilters(firstBins_.data(), binCounts_.data(), firstWeights_.data(), filterCount(),
                 weights_.data(), real.data(), imag.data(), frames, energies.data());
}

}  // namespace platform::dsp
