#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace platform::dsp {

// A bank of filters over the bins of complex spectra, applied to their power: energy = sum over
// bins of weight * (real^2 + imag^2). Each filter's weights are nonzero over one run of
// adjacent bins (the triangles of a mel filterbank span a few bins each), and only that run is
// summed, so the cost follows the number of nonzero weights rather than filters times bins.
class PowerFilterbank {
  public:
    // One row of per-bin weights per filter. Throws std::invalid_argument when the rows differ
    // in length.
    explicit PowerFilterbank(const std::vector<std::vector<float>>& weights);

    std::size_t filterCount() const { return firstBins_.size(); }
    // The length of the rows.
    std::size_t binCount() const { return binCount_; }

    // Energies of `frames` spectra held bin-major (bin k of frame b at real[k * frames + b] and
    // imag[k * frames + b]), written filter-major (filter m of frame b at
    // energies[m * frames + b]). Each energy sums its bins in ascending order with the same
    // operations for every frame, so a frame's energies do not depend on its neighbours or its
    // place in the batch. Throws std::invalid_argument when an array is too short.
    void apply(std::span<const float> real, std::span<const float> imag, std::size_t frames,
               std::span<float> energies) const;

  private:
    std::size_t binCount_ = 0;
    // Filter m's run of nonzero weights: binCounts_[m] bins from firstBins_[m], their weights
    // from weights_[firstWeights_[m]].
    std::vector<std::size_t> firstBins_;
    std::vector<std::size_t> binCounts_;
    std::vector<std::size_t> firstWeights_;
    std::vector<float> weights_;
};

}  // namespace platform::dsp
