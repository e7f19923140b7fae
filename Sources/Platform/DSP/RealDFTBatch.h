#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace platform::dsp {

// Forward discrete Fourier transforms of a batch of real frames of one fixed length, without
// scaling: X[k] = sum over n of x[n] * exp(-2 pi i k n / N) for the bins k = 0 ... N/2 (the
// other bins of a real frame are their conjugates). Made once, executed many times.
//
// The frames are written straight into the setup's input and keep their values between
// executions, so a caller that changes only part of a frame writes only that part. The
// spectra come out bin-major, bin k of frame b at real()[k * frameCount() + b] (and likewise
// imag()), so that a consumer runs across the frames of one bin in vector registers.
//
// The setup owns its buffers, so one setup serves one execution at a time; give each thread
// its own setup. Every frame's spectrum depends on that frame only, exactly: the same frame
// in the same slot gives the same bits whatever the other frames hold.
class RealDFTBatch {
  public:
    // A setup for at least `frames` frames of `length` values, or nothing when the length or
    // the count cannot be transformed (0, or too large for the transform library).
    static std::optional<RealDFTBatch> forward(std::size_t length, std::size_t frames);

    RealDFTBatch(RealDFTBatch&&) noexcept;
    RealDFTBatch& operator=(RealDFTBatch&&) noexcept;
    ~RealDFTBatch();

    std::size_t length() const;
    // The frames of one execution: the count asked for, rounded up to a multiple of eight so
    // that each bin's row fills whole vector registers. Frames past the caller's own are
    // transformed along; they start as zeros.
    std::size_t frameCount() const;
    // length() / 2 + 1.
    std::size_t binCount() const;

    // The `length()` input values of frame `index`. Throws std::out_of_range past frameCount().
    std::span<float> frame(std::size_t index);

    // Transforms every frame; the input is left unchanged.
    void execute();

    // binCount() rows of frameCount() values each, valid until the next execution.
    std::span<const float> real() const;
    std::span<const float> imag() const;

  private:
    struct Plan;
    explicit RealDFTBatch(std::unique_ptr<Plan> plan);

    std::unique_ptr<Plan> plan_;
};

}  // namespace platform::dsp
