#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Sonavex/Shared/FrameEnergy.h"

namespace sonavex {

// Random access to a recording's mono float samples, so that long audio can be processed
// window by window.
class AudioSampleSource {
  public:
    virtual ~AudioSampleSource() = default;

    virtual std::int64_t sampleCount() const = 0;
    // Copies up to count samples from the offset on (a negative offset counts as 0) into
    // the destination, which has room for count floats. Positions past the end of the
    // recording are left as they were: the caller pads a short window itself.
    virtual void copySamples(float* destination, std::int64_t offset, std::int64_t count) const = 0;
    // The energy of the recording's frames when the source measured it as it was made, so
    // that a caller needs no pass over the samples for it; null otherwise.
    virtual const FrameEnergy* measuredFrameEnergy() const { return nullptr; }

  protected:
    // The copy both kinds of source share, over sampleCount floats stored at samples; gives
    // how many samples it copied, from max(offset, 0) on.
    static std::int64_t copyWindow(const std::byte* samples, std::int64_t sampleCount,
                                   float* destination, std::int64_t offset, std::int64_t count);
};

// Samples held in memory.
class ArrayAudioSampleSource final : public AudioSampleSource {
  public:
    explicit ArrayAudioSampleSource(std::vector<float> samplesInMemory)
        : samples(std::move(samplesInMemory)) {}

    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples.size()); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

    std::vector<float> samples;
};

}  // namespace sonavex
