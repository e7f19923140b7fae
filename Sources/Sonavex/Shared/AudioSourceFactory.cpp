/*
 * Converts an audio file to mono float samples in a temporary file and maps that file as a sample
 * source. Both public overloads lead to create, which opens the audio, makes the temporary file
 * and the converter, lets streamConvert fill the file, and then maps it. streamConvert pulls input
 * through a callback and passes every converted piece to the file and to the energy meter alike.
 * Failures while opening, converting or mapping reach the caller as AudioSourceError.
 */
#include "Sonavex/Shared/AudioSourceFactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/System/MappedFile.h"
#include "Platform/System/TemporaryFileGuard.h"
#include "Platform/System/TemporaryFiles.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/AudioSourceError.h"

namespace sonavex {

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::ConverterInput;
using platform::audio::ConverterInputStatus;
using platform::audio::ConverterOutputStatus;
using platform::audio::PCMBuffer;
using platform::audio::SampleRateConverter;

namespace {

// Frames read from the file for one request of the converter, about a third of a second at 48 kHz.
constexpr std::uint32_t inputPieceFrames = 16384;
// Lower limit for the output buffer's capacity, which matters when the target rate is far below
// the source rate.
constexpr std::int64_t minimumOutputFrames = 1024;

std::string rateText(double rate) {
    return platform::text::shortestDecimal(rate);
}

}  // namespace

std::filesystem::path AudioSourceFactory::makeTemporaryURL() {
    return platform::system::uniqueTemporaryPath("sonavex-streaming-", ".raw");
}

AudioSourceFactory::DiskBackedSource AudioSourceFactory::makeDiskBackedSource(
    const std::filesystem::path& url, int targetSampleRate) const {
    return create([&url] { return AudioFile::open(url); }, targetSampleRate);
}

AudioSourceFactory::DiskBackedSource AudioSourceFactory::makeDiskBackedSource(
    AudioFile audioFile, int targetSampleRate) const {
    // Moves the parameter out, so this function may be called only once; create calls it once.
    return create([&audioFile] { return std::move(audioFile); }, targetSampleRate);
}

// Opening is passed in as a function so that it runs inside the try block and the timing below: a
// file that cannot be opened is reported like any other failure, and its opening counts towards
// loadDuration.
AudioSourceFactory::DiskBackedSource AudioSourceFactory::create(
    const std::function<AudioFile()>& openFile, int targetSampleRate) const {
    const auto started = std::chrono::steady_clock::now();
    try {
        auto audioFile = openFile();
        const AudioFormat& inputFormat = audioFile.processingFormat();
        const auto targetFormat =
            AudioFormat::make(CommonFormat::float32, targetSampleRate, 1, false);
        if (!targetFormat) {
            throw AudioSourceError::processingFailed("Invalid target sample rate " +
                                                     std::to_string(targetSampleRate) + " Hz");
        }

        const auto temporaryURL = makeTemporaryURL();
        // It holds the recording's audio: for the user alone while it lasts.
        if (!platform::files::createFile(temporaryURL, {},
                                         platform::files::FileProtection::ownerOnly)) {
            throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " +
                                                     temporaryURL.string());
        }
        // Set up only once the file exists. Until keep() is called, leaving this function by an
        // exception removes the file.
        platform::system::TemporaryFileGuard guard(temporaryURL);
        auto handle = platform::files::FileHandle::forWriting(temporaryURL);

        auto converter = SampleRateConverter::make(inputFormat, *targetFormat);
        if (!converter) {
            throw AudioSourceError::processingFailed("Unsupported audio format " +
                                                     inputFormat.description() +
                                                     "; failed to create converter");
        }
        logger.debug("Streaming conversion " + rateText(inputFormat.sampleRate()) + "Hz×" +
                     std::to_string(inputFormat.channelCount()) + "ch → " +
                     rateText(targetFormat->sampleRate()) + "Hz×" +
                     std::to_string(targetFormat->channelCount()) + "ch");

        std::int64_t written = 0;
        FrameEnergyMeter meter(ASRConstants::samplesPerEncoderFrame);
        // An AudioSourceError passes through the outer handlers without being logged, so a failed
        // conversion is logged here before it travels on.
        try {
            written = streamConvert(audioFile, *converter, handle, meter);
        } catch (const std::exception& error) {
            logger.error(std::string("Streaming conversion failed before file mapping: ") +
                         error.what());
            throw;
        }
        // Writing ends here, before the size is read and the file is mapped.
        handle.close();

        if (const auto fileSize = platform::files::attributesOfItem(temporaryURL).size) {
            logger.debug("Streaming audio temp file size=" + std::to_string(*fileSize) + " bytes");
        }
        logger.debug("Streaming audio total samples=" + std::to_string(written));

        // Built while the guard still holds the file, so a failure to map it or to finish the
        // meter leaves nothing behind. The meter's result is shared with the source, which spares
        // callers a pass over the samples.
        DiskBackedAudioSampleSource source(platform::system::MappedFile::map(temporaryURL),
                                           temporaryURL,
                                           std::make_shared<FrameEnergy>(meter.finish()));
        // A difference is only logged: the source goes by its own count, not by the number of
        // samples written.
        if (source.sampleCount() != written) {
            logger.warning(
                "Mapped sample count mismatch (reported=" + std::to_string(source.sampleCount()) +
                ", tracked=" + std::to_string(written) + "); continuing");
        }
        // From here on the file must stay, because the returned source reads from it.
        guard.keep();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        return {std::move(source), elapsed.count()};
    } catch (const AudioSourceError&) {
        throw;
    } catch (const std::exception& error) {
        const std::string message =
            std::string("Streaming audio source creation failed: ") + error.what();
        logger.error(message);
        throw AudioSourceError::processingFailed(message);
    }
}

// Runs the whole file through the converter with one input and one output buffer, both reused for
// each piece, so memory use does not grow with the recording. Returns the number of samples
// written.
std::int64_t AudioSourceFactory::streamConvert(AudioFile& audioFile, SampleRateConverter& converter,
                                               platform::files::FileHandle& handle,
                                               FrameEnergyMeter& meter) const {
    auto input = PCMBuffer::make(audioFile.processingFormat(), inputPieceFrames);
    if (!input) {
        throw AudioSourceError::failedToAllocateBuffer("Input", inputPieceFrames);
    }
    // Room for what one input piece yields, rounded up: from 48,000 Hz to 16,000 Hz, 16384 frames
    // give 5461.33, so 5462. From 384,000 Hz it would be 683, which the minimum raises to 1024.
    const double outputFrames = std::ceil(converter.outputFormat().sampleRate() * inputPieceFrames /
                                          audioFile.processingFormat().sampleRate());
    // Whole-number rates from 1 Hz to 2^31 Hz keep this well inside 64 bits.
    const auto requestedOutput = static_cast<std::int64_t>(outputFrames);
    auto output =
        PCMBuffer::make(converter.outputFormat(), std::max(minimumOutputFrames, requestedOutput));
    if (!output) {
        throw AudioSourceError::failedToAllocateBuffer("Output", requestedOutput);
    }

    // The converter asks for input on this thread, inside convert(), so these need no lock.
    bool endOfInput = false;
    // Carries a read failure out of the callback, which reports it to the converter as the end of
    // the stream; the loop below turns it into an exception.
    std::optional<std::string> readError;
    const auto inputCallback = [&](std::uint32_t) -> ConverterInput {
        if (endOfInput) {
            return {ConverterInputStatus::endOfStream, nullptr};
        }
        // The clamp keeps the cast in range and the request within the buffer. A file of 40,000
        // frames, read in full each time, comes in pieces of 16384, 16384 and 7232; the next
        // request finds 0 left and ends the stream.
        const std::int64_t remaining = audioFile.length() - audioFile.framePosition();
        const auto frames =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(remaining, 0, inputPieceFrames));
        // Clears the previous piece's length, so that a skipped or empty read counts as the end
        // and old samples are not delivered again.
        input->setFrameLength(0);
        if (frames > 0) {
            try {
                audioFile.read(*input, frames);
            } catch (const std::exception& error) {
                readError = error.what();
                input->setFrameLength(0);
            }
        }
        if (input->frameLength() > 0) {
            return {ConverterInputStatus::haveData, &*input};
        }
        // Remembered so that later requests get the same answer without touching the file again.
        endOfInput = true;
        return {ConverterInputStatus::endOfStream, nullptr};
    };

    std::int64_t total = 0;
    while (true) {
        output->setFrameLength(0);
        const auto conversion = converter.convert(*output, inputCallback);
        if (conversion.status == ConverterOutputStatus::error) {
            throw AudioSourceError::processingFailed("Audio conversion failed: " +
                                                     conversion.error.value_or("Unknown error"));
        }
        // Checked before the output is used, because a failed read looks like a normal end to the
        // converter and would otherwise pass off a shortened recording as complete.
        if (readError) {
            throw AudioSourceError::processingFailed("Failed while reading audio: " + *readError);
        }
        if (const auto frames = output->frameLength(); frames > 0) {
            const float* samples = output->floatChannelData(0);
            if (samples == nullptr) {
                throw AudioSourceError::processingFailed("Missing channel data during conversion");
            }
            // Bare floats in the machine's own byte order, without a header, so the file's size is
            // the sample count times sizeof(float).
            handle.write({reinterpret_cast<const char*>(samples), frames * sizeof(float)});
            meter.add({samples, frames});
            total += frames;
        }
        // Tested after the write, since the last round can bring samples together with the end
        // status. Any other status that is not an error goes round again, even if no samples came.
        if (conversion.status == ConverterOutputStatus::endOfStream) {
            return total;
        }
    }
}

}  // namespace sonavex
