#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace sonavex {

// The harmonic excitation the v3 source generator takes as "har", computed on the CPU: from
// the F0 curve (hertz, one value per 300 samples at 24 kHz) a tanh-squashed mix of nine sine
// harmonics over a voiced/unvoiced floor, then its 20-point short-time transform with hop 5 as
// 11 magnitude rows and 11 phase rows. All arithmetic is single precision in a fixed order,
// except the running frame phase, which is summed in double precision and rounded once per
// frame, so the same F0 always gives the same samples. Immutable; calls may run concurrently,
// each with a workspace of its own.
class RovizeRudV3NativeSource {
  public:
    // The buffers of a call, kept by a caller across calls so that each call reuses the memory
    // of the last instead of touching fresh pages (about 50 MB at 4000 F0 values). A workspace
    // serves one call at a time; its contents between calls mean nothing.
    struct Workspace {
        std::vector<float> waveform;
        std::vector<float> spectrum;
        std::vector<float> framePhases;
        std::vector<float> frameMatrix;
        std::vector<float> squared;
    };

    struct Parameters {
        std::vector<float> linearWeights;  // 9: the weight of harmonic k at k − 1
        float linearBias = 0;
        std::vector<float> realBasis;  // 11 × 20, row k the real part of bin k
        std::vector<float> imagBasis;  // 11 × 20, the imaginary part likewise
    };

    static constexpr int samplesPerF0 = 300;
    static constexpr int maxF0Values = 4000;
    static constexpr int bins = 11;
    static constexpr int frameLength = 20;
    static constexpr int hop = 5;

    // Throws RovizeRudV3Error invalidInput("Invalid native source parameters") unless the
    // counts are 9, 220 and 220 and every number is finite.
    explicit RovizeRudV3NativeSource(Parameters parameters);
    // Reads "native-source.json": an object with "linear_weights", "linear_bias", "real_basis"
    // and "imag_basis". The platform's file and JSON errors pass unchanged (a member missing
    // or of another type is a JSON error), then the parameters are checked as above.
    static RovizeRudV3NativeSource load(const std::filesystem::path& parametersURL);

    const Parameters& parameters() const { return parameters_; }

    // 300 samples per F0 value. Throws RovizeRudV3Error invalidInput("Expected 1...4000 finite
    // F0 frames") unless there are 1 to 4000 values, all finite.
    std::vector<float> waveform(std::span<const float> f0) const;
    // The same samples in the workspace's `waveform`, valid until its next use.
    std::span<const float> waveform(std::span<const float> f0, Workspace& workspace) const;

    // 22 rows of ⌊N / 5⌋ + 1 values for N samples, row-major: the magnitudes of bins 0 to 10,
    // then their phases. Throws RovizeRudV3Error invalidInput("Expected finite nonempty
    // waveform") for no samples or a sample that is not finite.
    std::vector<float> spectrum(std::span<const float> waveform) const;
    // The same values in the workspace's `spectrum`, valid until its next use. The waveform may
    // be the workspace's own.
    std::span<const float> spectrum(std::span<const float> waveform, Workspace& workspace) const;

  private:
    Parameters parameters_;
    // The 22 × 20 analysis basis: the real rows, then the imaginary rows.
    std::vector<float> basis_;
};

}  // namespace sonavex
