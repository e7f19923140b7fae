#include "Platform/Audio/AudioFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/SndfileSupport.h"

namespace platform::audio {
namespace {

// Serves the decoder's reads from a byte source and remembers why a read failed, since
// the decoder itself only sees a short read. The store is asked only for bytes it holds, and
// not again once it has failed until the failure is reported: a header that claims far more
// than the file holds makes the decoder read on past the end many thousand times. While a
// failure is pending the file stands at its end, wherever the decoder seeks: some of its
// chunk loops stop only at the length, and would otherwise go round forever on reads that
// answer nothing.
struct VirtualFile {
    std::unique_ptr<ByteSource> source;
    sf_count_t position = 0;
    std::optional<std::string> readFailure;
    // Where the failed read began, to go on from once the failure has been reported.
    sf_count_t failedAt = 0;

    static VirtualFile& from(void* user) { return *static_cast<VirtualFile*>(user); }

    sf_count_t end() const { return static_cast<sf_count_t>(source->size()); }

    // The pending failure, if any; reading goes on from where it failed.
    std::optional<std::string> takeReadFailure() {
        if (readFailure) {
            position = failedAt;
        }
        return std::exchange(readFailure, std::nullopt);
    }

    static sf_count_t length(void* user) { return from(user).end(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        auto& file = from(user);
        if (file.readFailure) {
            return file.position;
        }
        const sf_count_t base = whence == SEEK_CUR   ? file.position
                                : whence == SEEK_END ? file.end()
                                                     : 0;
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    }
    static sf_count_t read(void* destination, sf_count_t count, void* user) {
        auto& file = from(user);
        const auto size = file.source->size();
        const auto position = static_cast<std::uint64_t>(file.position);
        if (file.readFailure || count <= 0 || position >= size) {
            return 0;
        }
        const auto wanted =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(count), size - position);
        try {
            const auto copied = file.source->read(
                position, {static_cast<std::byte*>(destination), static_cast<std::size_t>(wanted)});
            file.position += static_cast<sf_count_t>(copied);
            return static_cast<sf_count_t>(copied);
        } catch (const std::exception& error) {
            file.readFailure = error.what();
            file.failedAt = file.position;
            file.position = file.end();
            return 0;
        }
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return from(user).position; }
};

// libsndfile's code for a header that leaves its format incomplete: no positive sample
// rate, no channel or a negative length.
constexpr int incompleteFormatError = 24;

// Why the decoder refused to open a file, in words a reader can act on.
AudioFileError openFailure(const std::filesystem::path& path,
                           const std::optional<std::string>& readFailure) {
    const std::string prefix = "Cannot open the audio file at " + quoted(path) + ": ";
    if (readFailure) {
        return {AudioFileErrorCode::readFailed, prefix + *readFailure, path};
    }
    if (sf_error(nullptr) == incompleteFormatError) {
        return {AudioFileErrorCode::invalidHeader,
                prefix + "its header gives no valid sample rate, channel count or length", path};
    }
    return {AudioFileErrorCode::cannotOpen, prefix + sf_strerror(nullptr), path};
}

// Refuses headers the rest of the system cannot work with: a rate of 0 would divide by
// zero in every duration and ratio, a rate of a few hertz would turn a small file into an
// enormous one at any usual rate, and an unknown length cannot be reserved or read to.
AudioFormat validatedProcessingFormat(const SF_INFO& info, const std::filesystem::path& path) {
    if (info.samplerate <= 0) {
        throw AudioFileError(AudioFileErrorCode::invalidHeader,
                             "The audio file at " + quoted(path) + " gives a sample rate of " +
                                 std::to_string(info.samplerate) + " Hz in its header",
                             path);
    }
    if (info.samplerate < AudioFile::minimumSampleRate) {
        throw AudioFileError(
            AudioFileErrorCode::unsupportedFormat,
            "The audio file at " + quoted(path) + " gives a sample rate of " +
                std::to_string(info.samplerate) + " Hz in its header; rates below " +
                std::to_string(AudioFile::minimumSampleRate) + " Hz are not supported",
            path);
    }
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
        throw AudioFileError(
            AudioFileErrorCode::invalidHeader,
            "The audio file at " + quoted(path) + " does not state a finite length", path);
    }
    const auto format = info.channels > 0
                            ? AudioFormat::make(CommonFormat::float32, info.samplerate,
                                                static_cast<std::uint32_t>(info.channels), false)
                            : std::nullopt;
    if (!format) {
        throw AudioFileError(AudioFileErrorCode::invalidHeader,
                             "The audio file at " + quoted(path) + " has no audio channel", path);
    }
    return *format;
}

}  // namespace

struct AudioFile::State {
    std::filesystem::path path;
    // Declared before the decoder handle so that it outlives it.
    std::unique_ptr<VirtualFile> virtualFile;
    SndfilePointer file;
    SF_INFO info;
    AudioFormat processingFormat;
    std::int64_t position = 0;
    std::vector<float> interleaved;
    std::uint64_t byteCount = 0;
};

AudioFile AudioFile::open(const std::filesystem::path& path) {
    SF_INFO info{};
    SndfilePointer file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        throw openFailure(path, std::nullopt);
    }
    const auto format = validatedProcessingFormat(info, path);
    std::error_code unknownSize;
    const auto size = std::filesystem::file_size(path, unknownSize);
    return AudioFile(std::make_unique<State>(
        State{path, nullptr, std::move(file), info, format, 0, {}, unknownSize ? 0 : size}));
}

AudioFile AudioFile::open(std::unique_ptr<ByteSource> source, const std::filesystem::path& name) {
    auto virtualFile = std::make_unique<VirtualFile>();
    virtualFile->source = std::move(source);
    SF_VIRTUAL_IO io{&VirtualFile::length, &VirtualFile::seek, &VirtualFile::read,
                     &VirtualFile::write, &VirtualFile::tell};
    SF_INFO info{};
    SndfilePointer file(sf_open_virtual(&io, SFM_READ, &info, virtualFile.get()));
    // A header the store failed to hand over whole is refused for that reason, even where the
    // decoder made do with what it had.
    if (!file || virtualFile->readFailure) {
        throw openFailure(name, virtualFile->readFailure);
    }
    const auto format = validatedProcessingFormat(info, name);
    const auto size = virtualFile->source->size();
    return AudioFile(std::make_unique<State>(
        State{name, std::move(virtualFile), std::move(file), info, format, 0, {}, size}));
}

AudioFile::AudioFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioFile::AudioFile(AudioFile&&) noexcept = default;
AudioFile& AudioFile::operator=(AudioFile&&) noexcept = default;
AudioFile::~AudioFile() = default;

const std::filesystem::path& AudioFile::path() const {
    return state_->path;
}
const AudioFormat& AudioFile::processingFormat() const {
    return state_->processingFormat;
}
std::int64_t AudioFile::length() const {
    return state_->info.frames;
}
std::uint64_t AudioFile::byteCount() const {
    return state_->byteCount;
}
std::int64_t AudioFile::framePosition() const {
    return state_->position;
}

void AudioFile::read(PCMBuffer& buffer, std::uint32_t frameCount) {
    auto& state = *state_;
    if (!(buffer.format() == state.processingFormat)) {
        throw AudioFileError(AudioFileErrorCode::formatMismatch,
                             "Cannot read the audio file at " + quoted(state.path) +
                                 " into a buffer of format " + buffer.format().description() +
                                 "; it reads as " + state.processingFormat.description(),
                             state.path);
    }
    const auto frames = std::min(frameCount, buffer.frameCapacity());
    const auto channels = state.processingFormat.channelCount();
    sf_count_t framesRead = 0;
    if (channels == 1) {
        framesRead = sf_readf_float(state.file.get(), buffer.floatChannelData(0), frames);
    } else {
        state.interleaved.resize(std::size_t{frames} * channels);
        framesRead = sf_readf_float(state.file.get(), state.interleaved.data(), frames);
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* destination = buffer.floatChannelData(channel);
            for (sf_count_t frame = 0; frame < framesRead; ++frame) {
                destination[frame] = state.interleaved[frame * channels + channel];
            }
        }
    }

    std::optional<std::string> failure;
    if (state.virtualFile && state.virtualFile->readFailure) {
        failure = state.virtualFile->takeReadFailure();
    } else if (sf_error(state.file.get()) != SF_ERR_NO_ERROR) {
        failure = sf_strerror(state.file.get());
    }
    if (failure) {
        buffer.setFrameLength(0);
        throw AudioFileError(
            AudioFileErrorCode::readFailed,
            "Reading the audio file at " + quoted(state.path) + " failed: " + *failure, state.path);
    }
    buffer.setFrameLength(static_cast<std::uint32_t>(framesRead));
    state.position += framesRead;
}

}  // namespace platform::audio
