#include "Sonavex/Shared/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/SampleCodec.h"
#include "Platform/Audio/SampleRateConverter.h"
#include "Platform/System/HostFacts.h"
#include "Platform/System/HugePages.h"
#include "Platform/Text/NumberFormatting.h"

namespace sonavex {

using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::ConverterInput;
using platform::audio::ConverterInputStatus;
using platform::audio::ConverterOutputStatus;
using platform::audio::PCMBuffer;
using platform::audio::SampleRateConverter;

namespace {

constexpr double defaultSampleRate = 16000;
constexpr std::int64_t minimumFilePieceFrames = 4096;
// Converted audio passes through one buffer of this many frames on its way into the result,
// and arrays are handed to the converter in slices of this many frames: small enough to stay
// in the cache, large enough that the per-call costs vanish.
constexpr std::uint32_t outputChunkFrames = 16384;
constexpr std::uint32_t inputSliceFrames = 16384;
constexpr std::uint32_t minimumChunkFrames = 4096;
// Room reserved beyond the length the rates predict, for the resampler's rounding, so that
// its last samples never make the result move.
constexpr std::int64_t resamplerSlack = 64;
// More frames than any codec packs into a byte: FLAC's constant blocks come nearest, at about
// 6,500 frames to the byte. A header claiming more than its file's bytes could hold at this
// rate lies about its length.
constexpr double mostFramesPerByte = 8192;

std::optional<AudioFormat> monoFloatFormat(double sampleRate) {
    return AudioFormat::make(CommonFormat::float32, sampleRate, 1, false);
}

AudioFormat requireMonoFloatFormat(double sampleRate) {
    auto format = monoFloatFormat(sampleRate);
    if (!format) {
        throw AudioConverterError::failedToCreateSourceFormat();
    }
    return *format;
}

// Audio in memory is held to the rates a file may give.
void requireSupportedRate(double sampleRate) {
    if (sampleRate > 0 && sampleRate < platform::audio::AudioFile::minimumSampleRate) {
        throw AudioConverterError::unsupportedSampleRate(sampleRate);
    }
}

PCMBuffer requireBuffer(const AudioFormat& format, std::int64_t frameCapacity) {
    auto buffer = PCMBuffer::make(format, frameCapacity);
    if (!buffer) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    return std::move(*buffer);
}

// A frame count computed in double precision; values no buffer can hold (beyond 32 bits,
// not finite) map to -1, which buffer creation refuses.
std::int64_t framesFromDouble(double frames) {
    constexpr double limit = 4294967295.0;
    return std::isfinite(frames) && frames >= 0 && frames <= limit
               ? static_cast<std::int64_t>(frames)
               : -1;
}

// Makes room in the result for `wanted` samples, backed by huge pages where the system has
// them, so that writing a long result faults its memory in a few large steps. False, with the
// result as it was, when the system refuses the room.
bool reserveIfGranted(std::vector<float>& result, double wanted) {
    if (!(wanted <= static_cast<double>(result.max_size()))) {
        return false;
    }
    try {
        result.reserve(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    platform::system::adviseHugePages(result.data(), result.capacity() * sizeof(float));
    return true;
}

// As reserveIfGranted; memory that cannot be had fails like a conversion buffer that cannot
// be created.
void reserve(std::vector<float>& result, double wanted) {
    if (!reserveIfGranted(result, wanted)) {
        throw AudioConverterError::failedToCreateBuffer();
    }
}

// Appends the buffer's first channel, whatever its sample format.
void appendFirstChannel(std::vector<float>& result, const PCMBuffer& buffer) {
    const auto frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    if (const float* samples = buffer.floatChannelData(0)) {
        result.insert(result.end(), samples, samples + frames);
        return;
    }
    const auto start = result.size();
    result.resize(start + frames);
    float* destination = result.data() + start;
    platform::audio::decodeFrames(buffer, 0, frames, {&destination, 1});
}

// A converter with the band-limited resampler at its best: the steepest filter at the
// highest quality.
SampleRateConverter makeResampler(const AudioFormat& input, const AudioFormat& output) {
    auto converter = SampleRateConverter::make(input, output);
    if (!converter) {
        throw AudioConverterError::failedToCreateConverter();
    }
    converter->setSampleRateConverterAlgorithm(
        platform::audio::SampleRateConverterAlgorithm::mastering);
    converter->setSampleRateConverterQuality(SampleRateConverter::maximumQuality);
    return std::move(*converter);
}

// Runs the converter until it reports the end of its stream (tail included) and appends the
// first channel of all it makes to the result. Everything passes through the one output
// buffer, so no buffer the size of the whole result is ever made, filled or copied. After
// each piece of output, `capacityFor(needed, capacity)` gives the capacity the result should
// have now that it must hold `needed` samples; it is given at least that.
template <typename CapacityFor>
void convertToEnd(SampleRateConverter& converter, const SampleRateConverter::InputCallback& input,
                  PCMBuffer& output, std::vector<float>& result, const CapacityFor& capacityFor) {
    while (true) {
        const auto conversion = converter.convert(output, input);
        if (conversion.status == ConverterOutputStatus::error) {
            throw AudioConverterError::conversionFailed(conversion.error);
        }
        const std::size_t needed = result.size() + output.frameLength();
        const double wanted =
            std::max(static_cast<double>(needed), capacityFor(needed, result.capacity()));
        if (wanted > static_cast<double>(result.capacity())) {
            reserve(result, wanted);
        }
        appendFirstChannel(result, output);
        if (conversion.status == ConverterOutputStatus::endOfStream) {
            return;
        }
    }
}

// Grows an array the ordinary way, doubling whenever it is full.
double doubledWhenFull(std::size_t needed, std::size_t capacity) {
    return needed > capacity ? 2.0 * static_cast<double>(needed) : static_cast<double>(capacity);
}

// The conversion of a stream whose every frame is already at hand, appended to the result:
// its whole expected share (the rates' share of the frames, rounded up) is reserved at once,
// and a stream whose result no 32-bit frame count could hold is refused like the buffer it
// would need. The output buffer is made when there is none of the converter's output format
// and of the size the stream calls for, and kept for the caller's next conversion.
void convertWhole(SampleRateConverter& converter, const SampleRateConverter::InputCallback& input,
                  std::uint32_t inputFrames, std::optional<PCMBuffer>& output,
                  std::vector<float>& result) {
    const double capacity = std::ceil(converter.outputFormat().sampleRate() /
                                      converter.inputFormat().sampleRate() * inputFrames);
    const std::int64_t capacityFrames = framesFromDouble(capacity);
    if (capacityFrames < 0) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    const double wanted = static_cast<double>(result.size()) + capacity + resamplerSlack;
    if (wanted > static_cast<double>(result.capacity())) {
        reserve(result, wanted);
    }
    const auto chunkFrames = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
        capacityFrames + resamplerSlack, minimumChunkFrames, outputChunkFrames));
    if (!output || !(output->format() == converter.outputFormat()) ||
        output->frameCapacity() < chunkFrames) {
        output.reset();
        output = requireBuffer(converter.outputFormat(), chunkFrames);
    }
    convertToEnd(converter, input, *output, result, doubledWhenFull);
}

std::vector<float> convertWhole(SampleRateConverter& converter,
                                const SampleRateConverter::InputCallback& input,
                                std::uint32_t inputFrames) {
    std::optional<PCMBuffer> output;
    std::vector<float> result;
    convertWhole(converter, input, inputFrames, output, result);
    return result;
}

// Hands the whole input over on the first request and reports the end of the stream on
// every later one. The converter asks on the calling thread, so the flag needs no lock.
class OnceOnlyInput {
  public:
    explicit OnceOnlyInput(const PCMBuffer& buffer) : buffer_(buffer) {}

    ConverterInput operator()(std::uint32_t) {
        if (std::exchange(consumed_, true)) {
            return {ConverterInputStatus::endOfStream, nullptr};
        }
        return {ConverterInputStatus::haveData, &buffer_};
    }

  private:
    const PCMBuffer& buffer_;
    bool consumed_ = false;
};

// Hands a mono array over a slice at a time through one small buffer, rather than copying
// the whole array into a buffer of its own first.
class ArraySlices {
  public:
    ArraySlices(std::span<const float> samples, const AudioFormat& format)
        : samples_(samples),
          slice_(requireBuffer(format, std::min<std::size_t>(samples.size(), inputSliceFrames))) {}

    ConverterInput operator()(std::uint32_t) {
        if (offset_ == samples_.size()) {
            return {ConverterInputStatus::endOfStream, nullptr};
        }
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::size_t>(samples_.size() - offset_, slice_.frameCapacity()));
        std::copy_n(samples_.data() + offset_, frames, slice_.floatChannelData(0));
        slice_.setFrameLength(frames);
        offset_ += frames;
        return {ConverterInputStatus::haveData, &slice_};
    }

  private:
    std::span<const float> samples_;
    PCMBuffer slice_;
    std::size_t offset_ = 0;
};

// Reads a file piece by piece into one buffer and hands each piece over as it is read. A
// failed read ends the stream; when it came before any frame was read it is kept, for the
// caller to throw once the converter has returned.
class FilePieces {
  public:
    FilePieces(platform::audio::AudioFile& file, std::int64_t pieceFrames)
        : file_(file),
          piece_(requireBuffer(file.processingFormat(),
                               std::clamp<std::int64_t>(file.length(), 0, pieceFrames))) {}

    ConverterInput operator()(std::uint32_t) {
        const std::int64_t remaining = ended_ ? 0 : file_.length() - file_.framePosition();
        if (remaining <= 0) {
            ended_ = true;
            return {ConverterInputStatus::endOfStream, nullptr};
        }
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, piece_.frameCapacity()));
        try {
            file_.read(piece_, frames);
        } catch (const platform::audio::AudioFileError&) {
            if (framesRead_ == 0) {
                failure_ = std::current_exception();
            }
            piece_.setFrameLength(0);
        }
        if (piece_.frameLength() == 0) {
            ended_ = true;
            return {ConverterInputStatus::endOfStream, nullptr};
        }
        framesRead_ += piece_.frameLength();
        return {ConverterInputStatus::haveData, &piece_};
    }

    // Frames read so far: the frames the file has really shown to hold.
    std::int64_t framesRead() const { return framesRead_; }
    void rethrowFailureBeforeAnyFrame() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    platform::audio::AudioFile& file_;
    PCMBuffer piece_;
    std::int64_t framesRead_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;
};

}  // namespace

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat, bool debug)
    : targetFormat_(targetFormat.value_or(requireMonoFloatFormat(defaultSampleRate))),
      debug_(debug) {}

AudioConverter::AudioConverter(double sampleRate, bool debug)
    : targetFormat_(requireMonoFloatFormat(sampleRate)), debug_(debug) {}

bool AudioConverter::isTargetFormat(const AudioFormat& format) const {
    return format.sampleRate() == targetFormat_.sampleRate() &&
           format.channelCount() == targetFormat_.channelCount() &&
           format.commonFormat() == targetFormat_.commonFormat() &&
           format.isInterleaved() == targetFormat_.isInterleaved();
}

std::vector<float> AudioConverter::extractFloatArray(const PCMBuffer& buffer) {
    const float* samples = buffer.floatChannelData(0);
    if (samples == nullptr || buffer.frameLength() == 0) {
        return {};
    }
    return {samples, samples + buffer.frameLength()};
}

std::vector<float> AudioConverter::resampleBuffer(const PCMBuffer& buffer) const {
    if (isTargetFormat(buffer.format())) {
        return extractFloatArray(buffer);
    }
    requireSupportedRate(buffer.format().sampleRate());
    return convertBuffer(buffer, targetFormat_);
}

std::span<const float> AudioConverter::resampleBuffer(const PCMBuffer& buffer,
                                                      BufferStream& stream) const {
    const auto& inputFormat = buffer.format();
    if (isTargetFormat(inputFormat)) {
        const float* first = buffer.floatChannelData(0);
        return first ? std::span<const float>(first, buffer.frameLength())
                     : std::span<const float>();
    }
    auto& samples = stream.samples_;
    samples.clear();
    requireSupportedRate(inputFormat.sampleRate());
    if (inputFormat.channelCount() > 2) {
        samples = linearResample(buffer, targetFormat_);
        return samples;
    }
    auto& resampler = stream.resampler_;
    if (resampler && resampler->inputFormat() == inputFormat) {
        resampler->reset();
    } else {
        resampler.reset();
        resampler = makeResampler(inputFormat, targetFormat_);
        resampler->setLowLatency(true);
    }
    OnceOnlyInput input(buffer);
    convertWhole(
        *resampler, [&input](std::uint32_t packets) { return input(packets); },
        buffer.frameLength(), stream.output_, samples);
    logConversion(buffer.frameLength(), samples.size());
    return samples;
}

std::vector<float> AudioConverter::convertBuffer(const PCMBuffer& buffer,
                                                 const AudioFormat& format) const {
    const auto& inputFormat = buffer.format();
    if (inputFormat.channelCount() > 2) {
        return linearResample(buffer, format);
    }
    auto converter = makeResampler(inputFormat, format);
    OnceOnlyInput input(buffer);
    auto result = convertWhole(
        converter, [&input](std::uint32_t packets) { return input(packets); },
        buffer.frameLength());
    logConversion(buffer.frameLength(), result.size());
    return result;
}

void AudioConverter::logConversion(std::int64_t inputFrames, std::size_t outputSamples) const {
    if (!debug_) {
        return;
    }
    const double ratio = static_cast<double>(outputSamples) / static_cast<double>(inputFrames);
    logger_.debug("Audio conversion: " + std::to_string(inputFrames) + " samples → " +
                  std::to_string(outputSamples) +
                  " samples, ratio: " + platform::text::shortestDecimal(ratio));
}

std::vector<float> AudioConverter::linearResample(const PCMBuffer& buffer,
                                                  const AudioFormat& format) const {
    if (buffer.floatChannelData(0) == nullptr) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    const std::uint32_t channels = buffer.format().channelCount();
    const std::uint32_t frames = buffer.frameLength();
    const float scale = 1.0f / static_cast<float>(channels);
    std::vector<float> mono(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            sum += buffer.floatChannelData(channel)[frame];
        }
        mono[frame] = scale * sum;
    }

    const double inputRate = buffer.format().sampleRate();
    const double outputRate = format.sampleRate();
    if (inputRate == outputRate) {
        return mono;
    }
    const double ratio = inputRate / outputRate;
    const auto outputCount = static_cast<std::size_t>(frames / ratio);
    std::vector<float> result(outputCount);
    for (std::size_t index = 0; index < outputCount; ++index) {
        const double position = ratio * static_cast<double>(index);
        const auto base = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(base));
        if (base + 1 < frames) {
            result[index] = (1 - fraction) * mono[base] + mono[base + 1] * fraction;
        } else if (base < frames) {
            result[index] = mono[base];
        }
    }
    if (debug_) {
        logger_.debug("Manual resampling: " + std::to_string(channels) + " channels → mono, " +
                      platform::text::shortestDecimal(inputRate) + "Hz → " +
                      platform::text::shortestDecimal(outputRate) + "Hz");
    }
    return result;
}

std::vector<float> AudioConverter::resample(std::span<const float> samples,
                                            double sampleRate) const {
    if (samples.empty()) {
        return {};
    }
    if (sampleRate == targetFormat_.sampleRate()) {
        return {samples.begin(), samples.end()};
    }
    requireSupportedRate(sampleRate);
    return resampleWithAVAudio(samples, sampleRate, targetFormat_.sampleRate());
}

std::vector<float> AudioConverter::resampleWithAVAudio(std::span<const float> samples,
                                                       double sourceRate,
                                                       double destinationRate) const {
    const auto sourceFormat = requireMonoFloatFormat(sourceRate);
    if (framesFromDouble(static_cast<double>(samples.size())) < 0) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    const auto frames = static_cast<std::uint32_t>(samples.size());
    auto converter = makeResampler(sourceFormat, requireMonoFloatFormat(destinationRate));
    ArraySlices input(samples, sourceFormat);
    auto result = convertWhole(
        converter, [&input](std::uint32_t packets) { return input(packets); }, frames);
    logConversion(frames, result.size());
    return result;
}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
    auto file = platform::audio::AudioFile::open(path);
    return resampleAudioFile(file);
}

std::vector<float> AudioConverter::resampleAudioFile(platform::audio::AudioFile& file) const {
    const auto& format = file.processingFormat();
    const auto fileRate = static_cast<std::int64_t>(format.sampleRate());
    const auto outputFormat = requireMonoFloatFormat(targetFormat_.sampleRate());
    const bool resamples = format.sampleRate() != outputFormat.sampleRate();

    // One converter takes the whole file as one stream: the first channel straight out of
    // each piece read, resampled when the rates differ (and only copied when they agree).
    auto converter = makeResampler(format, outputFormat);
    FilePieces pieces(file, std::max(minimumFilePieceFrames, fileRate));
    const double ratio = outputFormat.sampleRate() / format.sampleRate();
    const double claimed =
        std::ceil(ratio * static_cast<double>(std::max<std::int64_t>(file.length(), 0))) +
        resamplerSlack;
    std::vector<float> result;
    // The whole length the header claims is reserved at once when the file's bytes could
    // hold it and the machine could too, so that the result is written once, straight into
    // its place, and never moves: reserving takes address space, and memory only as the
    // samples are written. Room a header claimed in vain is given back at the end. The header
    // may lie, so a system refusing the room (with address space limited, or no
    // overcommitting) refuses no file: the result then grows as below.
    const bool fileCouldHoldClaim = static_cast<double>(std::max<std::int64_t>(file.length(), 0)) <=
                                    mostFramesPerByte * static_cast<double>(file.byteCount());
    if (fileCouldHoldClaim &&
        claimed * sizeof(float) <=
            static_cast<double>(platform::system::hostFacts().physicalMemoryBytes) / 2) {
        reserveIfGranted(result, claimed);
    }
    // Otherwise the result grows with the frames really read: to twice what they can yield,
    // and to the whole length the header claims only once that is no more than twice. A
    // header claiming more than the file holds thus never makes the result reserve room it
    // cannot fill, and for one telling the truth the whole length is reserved when half of it
    // has been read: the result's last move copies at most half of it.
    const auto capacityFor = [&](std::size_t needed, std::size_t capacity) {
        const double proven =
            2 * std::ceil(ratio * static_cast<double>(pieces.framesRead())) + resamplerSlack;
        if (proven >= claimed && static_cast<double>(needed) <= claimed) {
            return claimed;
        }
        if (needed <= capacity) {
            return static_cast<double>(capacity);
        }
        return std::max(proven, doubledWhenFull(needed, capacity));
    };
    auto output = requireBuffer(converter.outputFormat(), outputChunkFrames);
    convertToEnd(
        converter, [&pieces](std::uint32_t packets) { return pieces(packets); }, output, result,
        capacityFor);
    pieces.rethrowFailureBeforeAnyFrame();
    if (result.capacity() > 2 * result.size() + static_cast<std::size_t>(resamplerSlack)) {
        result.shrink_to_fit();
    }
    if (resamples && pieces.framesRead() > 0) {
        logConversion(pieces.framesRead(), result.size());
    }
    return result;
}

platform::audio::PCMBuffer AudioConverter::extractAVAudioPCMBuffer(
    const platform::audio::SampleBuffer& sampleBuffer) const {
    const auto& description = sampleBuffer.formatDescription;
    if (!description || !description->streamDescription) {
        throw AudioConverterError::sampleBufferFormatMissing();
    }
    const auto format = platform::audio::makeFormat(*description->streamDescription);
    if (!format) {
        throw AudioConverterError::failedToCreateSourceFormat();
    }
    const std::int64_t frames = sampleBuffer.sampleCount;
    auto buffer = requireBuffer(*format, frames);
    buffer.setFrameLength(static_cast<std::uint32_t>(frames));
    if (frames > 0) {
        const auto status = sampleBuffer.copyPCMData(0, frames, buffer);
        if (status != platform::audio::SampleBufferStatus::noError) {
            throw AudioConverterError::sampleBufferCopyFailed(status);
        }
    }
    return buffer;
}

std::vector<float> AudioConverter::resampleSampleBuffer(
    const platform::audio::SampleBuffer& sampleBuffer) const {
    const auto buffer = extractAVAudioPCMBuffer(sampleBuffer);
    requireSupportedRate(buffer.format().sampleRate());
    return convertBuffer(buffer, targetFormat_);
}

}  // namespace sonavex
