#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Audio/SampleBuffer.h"
#include "Platform/Audio/SampleRateConverter.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverterError.h"

namespace sonavex {

// Turns buffers, sample buffers, files and arrays into the samples the engine's models
// take: by default 16 kHz mono float32. Every result is the first channel of the
// converted audio as one float array. Each call converts its input as one complete stream
// (flushing the resampler's tail), keeps no state, and may run on any thread at once; a
// live stream's buffers may keep their resampler's set-up in a BufferStream of their own.
class AudioConverter {
  public:
    // What a live stream of buffers, each converted on its own, keeps from one buffer to the
    // next: the resampler made for the last input format and the buffer it writes into, which
    // the next buffer of that format resets rather than makes again, and the room of the
    // converted samples. One per stream, used by one thread at a time.
    class BufferStream {
      private:
        friend class AudioConverter;
        std::optional<platform::audio::SampleRateConverter> resampler_;
        std::optional<platform::audio::PCMBuffer> output_;
        std::vector<float> samples_;
    };

    // The default target is float32, 16,000 Hz, one channel, non-interleaved.
    explicit AudioConverter(std::optional<platform::audio::AudioFormat> targetFormat = std::nullopt,
                            bool debug = false);
    // Targets float32 mono non-interleaved at the rate; a rate that makes no valid format
    // throws failedToCreateSourceFormat.
    explicit AudioConverter(double sampleRate, bool debug = false);

    const platform::audio::AudioFormat& targetFormat() const { return targetFormat_; }

    // The file's audio, mono, at the target rate. Errors of opening the file (among them a
    // header rate below AudioFile::minimumSampleRate), and of reading it before any sample
    // arrived, pass through unchanged; a read that fails later ends the reading and what was
    // read is converted. The file streams through one resampler in pieces of about a second,
    // so the result is the only memory that grows with the file. The length the header claims
    // is reserved at once when it is less than half the machine's memory, so that the result
    // is written once and never moves (unwritten room takes no memory); otherwise it never
    // reserves more than twice what the frames read so far yield. It keeps no more than twice
    // its length in room.
    std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;
    std::vector<float> resampleAudioFile(platform::audio::AudioFile& file) const;
    // Audio in memory that needs converting is held to the files' bound: a positive rate below
    // AudioFile::minimumSampleRate throws unsupportedSampleRate before anything is converted.
    std::vector<float> resampleBuffer(const platform::audio::PCMBuffer& buffer) const;
    // The samples of resampleBuffer(buffer), the buffer converted as a complete stream of its
    // own (its tail flushed, nothing of the buffer before carried over), with what can be kept
    // kept in `stream`: once two buffers of a format have been converted, the next ones of that
    // format allocate nothing. The resampler is reset for each buffer, which keeps its filter
    // where the rates allow (SampleRateConverter::reset), and works in the small blocks of a
    // live input: the same filter, the samples differing from resampleBuffer's by float
    // rounding only. They stay valid until the stream converts again; a buffer already in the
    // target format is not copied, and its samples are the buffer's own, valid while it lives.
    // Fails as resampleBuffer does.
    std::span<const float> resampleBuffer(const platform::audio::PCMBuffer& buffer,
                                          BufferStream& stream) const;
    // Mono samples at the given rate, resampled to the target rate.
    std::vector<float> resample(std::span<const float> samples, double sampleRate) const;
    std::vector<float> resampleSampleBuffer(
        const platform::audio::SampleBuffer& sampleBuffer) const;
    // The sample buffer's audio as a PCM buffer in the sample buffer's own format.
    platform::audio::PCMBuffer extractAVAudioPCMBuffer(
        const platform::audio::SampleBuffer& sampleBuffer) const;

    // Buffers of this format are taken as they are, with nothing to convert.
    bool isTargetFormat(const platform::audio::AudioFormat& format) const;

  private:
    std::vector<float> convertBuffer(const platform::audio::PCMBuffer& buffer,
                                     const platform::audio::AudioFormat& format) const;
    std::vector<float> linearResample(const platform::audio::PCMBuffer& buffer,
                                      const platform::audio::AudioFormat& format) const;
    std::vector<float> resampleWithAVAudio(std::span<const float> samples, double sourceRate,
                                           double destinationRate) const;
    void logConversion(std::int64_t inputFrames, std::size_t outputSamples) const;
    static std::vector<float> extractFloatArray(const platform::audio::PCMBuffer& buffer);

    AppLogger logger_{"AudioConverter"};
    platform::audio::AudioFormat targetFormat_;
    bool debug_;
};

}  // namespace sonavex
