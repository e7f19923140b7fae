#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace platform::audio {

// How a resampler filters: quality runs from SampleRateConverter::minimumQuality to its
// maximumQuality; steep asks for the steepest anti-aliasing filter; lowLatency for small
// blocks (the same filter, less delay).
struct ResamplerSettings {
    double inputRate = 0;
    double outputRate = 0;
    unsigned channels = 1;
    int quality = 0;
    bool steep = false;
    bool lowLatency = false;
};

// A resampler that cannot be made or fails while resampling.
struct ResamplerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The band-limited resampler of planar float32 channels, one stream after another: every
// stream, the first and each after a restart(), comes out exactly, sample for sample, as it
// would from a resampler made afresh for it.
//
// Making a resampler designs its filter, which costs far more than resampling a short stream.
// When the input rate is a whole multiple of the output rate, the first restart finds where
// in a running resampler's input a stream can start so that it meets exactly the arithmetic of
// a new one (whole blocks of its filter, the same decimation phase, nothing of the stream
// before within its reach), checks that on two probe streams against new resamplers, and from
// then on places each stream there, behind zeros, with the filter kept. Otherwise, or when the
// check fails, each restart makes the resampler's state afresh, filter included.
//
// Used by one thread at a time. Once streams no longer than those seen before have run,
// resampling and restarting allocate nothing.
class RestartableResampler {
  public:
    // Throws ResamplerError when the settings make no resampler.
    explicit RestartableResampler(const ResamplerSettings& settings);
    RestartableResampler(RestartableResampler&&) noexcept;
    RestartableResampler& operator=(RestartableResampler&&) noexcept;
    ~RestartableResampler();

    // Takes every frame of the input (one array per channel) and writes up to `room` frames
    // of output; answers the frames written. Throws ResamplerError.
    std::size_t process(const float* const* input, std::size_t frames, float* const* output,
                        std::size_t room);
    // Once the stream's input has ended: writes up to `room` frames of what remains, its
    // filtered tail included; fewer than `room` means the stream is complete. Throws
    // ResamplerError.
    std::size_t flush(float* const* output, std::size_t room);
    // Starts the next stream, with nothing of the earlier one left. Throws ResamplerError.
    void restart();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
