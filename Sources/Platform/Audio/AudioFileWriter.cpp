/*
 * Turns planar float32 buffers into a WAV file through libsndfile. Creation checks the settings,
 * opens the file and bundles the handle with the processing format into a state object, which the
 * writer owns and passes on when moved. Each write interleaves one buffer into a scratch vector
 * kept in that state and hands it to the library as float, which converts it to the encoding
 * chosen at creation. Closing empties the handle, and an empty handle is how later calls know the
 * file is finished.
 */
#include "Platform/Audio/AudioFileWriter.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/SndfileSupport.h"

namespace platform::audio {
namespace {

int sndfileFormat(WAVSampleEncoding encoding) {
    return SF_FORMAT_WAV |
           (encoding == WAVSampleEncoding::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
}

}  // namespace

// The interleaved vector is scratch space that lives across writes, so buffers of similar size
// reuse its memory instead of allocating each time.
struct AudioFileWriter::State {
    std::filesystem::path path;
    SndfilePointer file;
    AudioFormat processingFormat;
    std::vector<float> interleaved;
};

AudioFileWriter AudioFileWriter::createWAV(const std::filesystem::path& path,
                                           const WAVSettings& settings) {
    const double rate = settings.sampleRate;
    // The rate ends up in an int, so it must be finite, whole and in int range before the cast
    // below; 44100.5 is refused, not truncated to 44100.
    if (!std::isfinite(rate) || rate < 1 || rate > INT_MAX || std::trunc(rate) != rate) {
        throw AudioFileError(AudioFileErrorCode::cannotOpen,
                             "Cannot write a WAV file at " + quoted(path) +
                                 ": the sample rate must be a positive whole number",
                             path);
    }
    const auto format =
        AudioFormat::make(CommonFormat::float32, rate, settings.channelCount, false);
    // The rate has already passed, so an empty format here means a channel count of 0; the second
    // test keeps the cast to int from overflowing.
    if (!format || settings.channelCount > INT_MAX) {
        throw AudioFileError(
            AudioFileErrorCode::cannotOpen,
            "Cannot write a WAV file at " + quoted(path) +
                ": the channel count must be a positive number a WAV header can hold",
            path);
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(settings.channelCount);
    info.format = sndfileFormat(settings.encoding);
    SndfilePointer file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        // With no handle to ask, libsndfile reports the last failed open through a null pointer.
        throw AudioFileError(
            AudioFileErrorCode::cannotOpen,
            "Cannot create the WAV file at " + quoted(path) + ": " + sf_strerror(nullptr), path);
    }
    // Out-of-range floats clip at full scale rather than wrapping around.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return AudioFileWriter(std::make_unique<State>(State{path, std::move(file), *format, {}}));
}

AudioFileWriter::AudioFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;
// Defined here, where State is complete, because the unique_ptr needs the full type to delete it.
AudioFileWriter::~AudioFileWriter() = default;

const AudioFormat& AudioFileWriter::processingFormat() const {
    return state_->processingFormat;
}

void AudioFileWriter::write(const PCMBuffer& buffer) {
    auto& state = *state_;
    if (!state.file) {
        throw AudioFileError(AudioFileErrorCode::writeFailed,
                             "The WAV file at " + quoted(state.path) + " is already closed",
                             state.path);
    }
    // Equality covers sample type, rate, channel count and layout, so past this point every
    // channel has a float plane and floatChannelData does not return null.
    if (!(buffer.format() == state.processingFormat)) {
        throw AudioFileError(AudioFileErrorCode::formatMismatch,
                             "Cannot write a buffer of format " + buffer.format().description() +
                                 " to the WAV file at " + quoted(state.path) + "; it takes " +
                                 state.processingFormat.description(),
                             state.path);
    }
    const auto frames = buffer.frameLength();
    const auto channels = state.processingFormat.channelCount();
    state.interleaved.resize(std::size_t{frames} * channels);
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        const float* source = buffer.floatChannelData(channel);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            // Sample index is frame times channels plus channel: in stereo, frame 3 of channel 1
            // lands at 3 * 2 + 1 = 7. Widening to size_t first keeps the product from wrapping at
            // 32 bits.
            state.interleaved[std::size_t{frame} * channels + channel] = source[frame];
        }
    }
    // The call counts frames, not samples, so its result compares directly with the frame length;
    // a short count means failure, and an empty buffer passes as 0 equal to 0.
    if (sf_writef_float(state.file.get(), state.interleaved.data(), frames) != frames) {
        throw AudioFileError(AudioFileErrorCode::writeFailed,
                             "Writing the WAV file at " + quoted(state.path) +
                                 " failed: " + sf_strerror(state.file.get()),
                             state.path);
    }
}

void AudioFileWriter::close() {
    auto& state = *state_;
    if (!state.file) {
        return;
    }
    // Releasing first leaves the handle empty whatever the outcome, so it cannot be closed twice
    // and a repeated close returns quietly. The handle is gone afterwards, hence the message built
    // from the status number.
    const int status = sf_close(state.file.release());
    if (status != 0) {
        throw AudioFileError(
            AudioFileErrorCode::writeFailed,
            "Closing the WAV file at " + quoted(state.path) + " failed: " + sf_error_number(status),
            state.path);
    }
}

}  // namespace platform::audio
