#include "Sonavex/Shared/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/SampleCodec.h"
#include "Platform/Audio/SampleRateConverter.h"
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
constexpr std::uint32_t drainFrames = 4096;
constexpr std::int64_t minimumFilePieceFrames = 4096;
// A file's header only claims its length: a FLAC header of a few bytes may announce 2^36
// frames that never follow. Room for the samples is reserved up front for this many frames at
// most (a gibibyte of mono samples, hours of audio); the samples that really arrive decide
// beyond that.
constexpr std::int64_t maximumReservedFrames = std::int64_t{1} << 28;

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

// Appends the buffer's first channel, whatever its sample format.
void appendFirstChannel(std::vector<float>& result, const PCMBuffer& buffer) {
    const auto frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    const auto start = result.size();
    result.resize(start + frames);
    float* destination = result.data() + start;
    platform::audio::decodeFrames(buffer, 0, frames, {&destination, 1});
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
    return convertBuffer(buffer, targetFormat_);
}

std::vector<float> AudioConverter::convertBuffer(const PCMBuffer& buffer,
                                                 const AudioFormat& format) const {
    const auto& inputFormat = buffer.format();
    if (inputFormat.channelCount() > 2) {
        return linearResample(buffer, format);
    }
    auto converter = SampleRateConverter::make(inputFormat, format);
    if (!converter) {
        throw AudioConverterError::failedToCreateConverter();
    }
    converter->setSampleRateConverterAlgorithm(
        platform::audio::SampleRateConverterAlgorithm::mastering);
    converter->setSampleRateConverterQuality(SampleRateConverter::maximumQuality);

    const double capacity =
        std::ceil(format.sampleRate() / inputFormat.sampleRate() * buffer.frameLength());
    auto output = requireBuffer(format, framesFromDouble(capacity));
    std::vector<float> result;
    result.reserve(output.frameCapacity());

    OnceOnlyInput input(buffer);
    const auto inputCallback = [&input](std::uint32_t packets) { return input(packets); };
    const auto first = converter->convert(output, inputCallback);
    if (first.status == ConverterOutputStatus::error) {
        throw AudioConverterError::conversionFailed(first.error);
    }
    appendFirstChannel(result, output);

    // Only a drain conversion ends the stream: the first one may stop with the tail still
    // inside the resampler.
    ConverterOutputStatus status = ConverterOutputStatus::haveData;
    do {
        auto drain = requireBuffer(format, drainFrames);
        const auto conversion = converter->convert(drain, inputCallback);
        if (conversion.status == ConverterOutputStatus::error) {
            throw AudioConverterError::conversionFailed(conversion.error);
        }
        appendFirstChannel(result, drain);
        status = conversion.status;
    } while (status != ConverterOutputStatus::endOfStream);

    if (debug_) {
        const double ratio =
            static_cast<double>(result.size()) / static_cast<double>(buffer.frameLength());
        logger_.debug("Audio conversion: " + std::to_string(buffer.frameLength()) + " samples → " +
                      std::to_string(result.size()) +
                      " samples, ratio: " + platform::text::shortestDecimal(ratio));
    }
    return result;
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

std::vector<float> AudioConverter::extractMonoFloat32(const PCMBuffer& buffer) const {
    if (buffer.frameLength() == 0) {
        return {};
    }
    const auto& format = buffer.format();
    if (format.channelCount() == 1 && format.commonFormat() == CommonFormat::float32 &&
        !format.isInterleaved()) {
        return extractFloatArray(buffer);
    }
    const auto monoFormat = requireMonoFloatFormat(format.sampleRate());
    auto converter = SampleRateConverter::make(format, monoFormat);
    if (!converter) {
        throw AudioConverterError::failedToCreateConverter();
    }
    auto output = requireBuffer(monoFormat, buffer.frameCapacity());
    OnceOnlyInput input(buffer);
    const auto conversion =
        converter->convert(output, [&input](std::uint32_t packets) { return input(packets); });
    if (conversion.status == ConverterOutputStatus::error) {
        throw AudioConverterError::conversionFailed(conversion.error);
    }
    return extractFloatArray(output);
}

std::vector<float> AudioConverter::resample(std::span<const float> samples,
                                            double sampleRate) const {
    if (samples.empty()) {
        return {};
    }
    if (sampleRate == targetFormat_.sampleRate()) {
        return {samples.begin(), samples.end()};
    }
    return resampleWithAVAudio(samples, sampleRate, targetFormat_.sampleRate());
}

std::vector<float> AudioConverter::resampleWithAVAudio(std::span<const float> samples,
                                                       double sourceRate,
                                                       double destinationRate) const {
    const auto sourceFormat = requireMonoFloatFormat(sourceRate);
    auto buffer = requireBuffer(sourceFormat, static_cast<std::int64_t>(samples.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer.floatChannelData(0));
    return convertBuffer(buffer, requireMonoFloatFormat(destinationRate));
}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
    auto file = platform::audio::AudioFile::open(path);
    return resampleAudioFile(file);
}

std::vector<float> AudioConverter::resampleAudioFile(platform::audio::AudioFile& file) const {
    const auto& format = file.processingFormat();
    const auto fileRate = static_cast<std::int64_t>(format.sampleRate());
    const std::int64_t pieceFrames = std::max(minimumFilePieceFrames, fileRate);

    std::vector<float> collected;
    collected.reserve(static_cast<std::size_t>(
        std::clamp<std::int64_t>(file.length(), 0, maximumReservedFrames)));
    while (file.framePosition() < file.length()) {
        const auto piece = std::min(file.length() - file.framePosition(), pieceFrames);
        auto buffer = requireBuffer(format, piece);
        try {
            file.read(buffer);
        } catch (const platform::audio::AudioFileError&) {
            if (collected.empty()) {
                throw;
            }
            break;
        }
        if (buffer.frameLength() == 0) {
            break;
        }
        const auto mono = extractMonoFloat32(buffer);
        collected.insert(collected.end(), mono.begin(), mono.end());
    }
    if (collected.empty()) {
        return {};
    }
    if (format.sampleRate() != targetFormat_.sampleRate()) {
        return resampleWithAVAudio(collected, format.sampleRate(), targetFormat_.sampleRate());
    }
    return collected;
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
    return convertBuffer(extractAVAudioPCMBuffer(sampleBuffer), targetFormat_);
}

}  // namespace sonavex
