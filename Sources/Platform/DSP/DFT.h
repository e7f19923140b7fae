#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace platform::dsp {

// A forward complex discrete Fourier transform of one fixed length, without scaling:
// X[k] = sum over n of x[n] * exp(-2 pi i k n / N). Made once, executed many times.
//
// The setup owns its work buffers, so one setup serves one execution at a time; give each
// thread its own setup.
class DFT {
  public:
    // A setup for the length, or nothing when the length cannot be transformed (0, or too
    // large for the transform library).
    static std::optional<DFT> forward(std::size_t length);

    DFT(DFT&&) noexcept;
    DFT& operator=(DFT&&) noexcept;
    ~DFT();

    std::size_t length() const;

    // Transforms `length()` values given as split real and imaginary parts. The inputs are
    // left unchanged and may be the same arrays as the outputs; the two outputs must be
    // distinct. Throws std::invalid_argument when an array holds fewer than `length()` values.
    void execute(std::span<const float> realIn, std::span<const float> imagIn,
                 std::span<float> realOut, std::span<float> imagOut);

  private:
    struct Plan;
    explicit DFT(std::unique_ptr<Plan> plan);

    std::unique_ptr<Plan> plan_;
};

}  // namespace platform::dsp
