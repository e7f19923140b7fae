#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {

// What an input callback answers when the converter asks for more audio.
enum class ConverterInputStatus { haveData, noDataNow, endOfStream };

struct ConverterInput {
    ConverterInputStatus status = ConverterInputStatus::endOfStream;
    // With haveData: audio in the converter's input format. The converter reads it until it
    // asks for input again, so it must stay valid and unchanged until then, or until the
    // converter goes away.
    const PCMBuffer* buffer = nullptr;
};

// How a conversion call ended.
enum class ConverterOutputStatus {
    haveData,     // the output buffer is full; call again for more
    inputRanDry,  // the input answered noDataNow; the output holds what could be made
    endOfStream,  // the input has ended and everything, tail included, has been delivered
    error,
};

struct ConversionResult {
    ConverterOutputStatus status = ConverterOutputStatus::haveData;
    // Why the conversion failed; present only with the error status.
    std::optional<std::string> error;
};

enum class SampleRateConverterAlgorithm {
    normal,
    // The steepest anti-aliasing filter, for the cleanest band edge.
    mastering,
};

// Converts a stream of PCM audio between formats: sample type, interleaving, sample rate
// (band-limited resampling) and channel count (the first channels are kept, or, with
// down-mixing on and a mono output, all channels are mixed into one). Audio is pulled from
// an input callback as the output needs it; once the input reports its end, the resampler's
// filtered tail is delivered before endOfStream. A converter serves one stream at a time
// (reset() starts the next) and is used by one thread at a time. Once a conversion has run,
// and a reset where resets are used, further conversions of buffers no longer than those seen
// before allocate no memory of ours, so a converter can serve a real-time thread.
class SampleRateConverter {
  public:
    // Asked for input, on the calling thread inside convert(); the packet count is the
    // number of frames the converter expects to need, which the callback may ignore.
    using InputCallback = std::function<ConverterInput(std::uint32_t packetCount)>;

    static constexpr int minimumQuality = 0;
    static constexpr int lowQuality = 32;
    static constexpr int mediumQuality = 64;
    static constexpr int highQuality = 96;
    static constexpr int maximumQuality = 127;

    // Nothing when the output has more channels than the input (no up-mixing).
    static std::optional<SampleRateConverter> make(const AudioFormat& inputFormat,
                                                   const AudioFormat& outputFormat);

    SampleRateConverter(SampleRateConverter&&) noexcept;
    SampleRateConverter& operator=(SampleRateConverter&&) noexcept;
    ~SampleRateConverter();

    const AudioFormat& inputFormat() const;
    const AudioFormat& outputFormat() const;

    // Resampling settings; they take effect when the first conversion starts. The quality
    // runs from minimumQuality to maximumQuality (values outside are clamped); the maximum
    // selects the very-high-quality (28-bit) filter.
    SampleRateConverterAlgorithm sampleRateConverterAlgorithm() const;
    void setSampleRateConverterAlgorithm(SampleRateConverterAlgorithm algorithm);
    int sampleRateConverterQuality() const;
    void setSampleRateConverterQuality(int quality);

    // Off at first. When on and the output is mono, the output channel is the mean of all
    // the input's channels instead of its first channel; a multi-channel output keeps the
    // first channels either way. Takes effect with the next input buffer.
    bool downmix() const;
    void setDownmix(bool downmix);

    // Off at first. When on, the resampler works in small blocks, for a live input: from 48 to
    // 16 kHz its first output comes after about 37 ms of input instead of 75, and then every
    // 26 ms instead of every 69, for the same filter and about the same work. Takes effect
    // when the first conversion starts.
    bool lowLatency() const;
    void setLowLatency(bool lowLatency);

    // Drops whatever the converter holds of the stream so far (the resampler's history and
    // filtered tail, input not yet consumed, the end of the stream) and starts a new stream
    // with the same formats and settings: the next stream comes out sample for sample as from
    // a new converter. Where the input rate is a whole multiple of the output rate the
    // resampler keeps its filter, whose design costs far more than a short stream's
    // resampling; the first reset finds out how (RestartableResampler.h).
    void reset();

    // Fills the output buffer (which must be in the output format) from its first frame
    // and sets its frame length to the frames produced.
    ConversionResult convert(PCMBuffer& output, const InputCallback& input);

  private:
    struct State;
    explicit SampleRateConverter(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
