/*
 * Turns a recording into a voice prompt and moves such prompts to and from disk. The file form of
 * cloneVoice loads and resamples the audio, then hands it to the sample form, which checks the
 * length, pads or cuts the samples for the encoder and keeps just the frames that cover real
 * audio. Shape and finiteness are checked before re-projection, so an encoder output that fails
 * them ends in an error instead of a voice. saveVoice and loadVoice use headerless float data, so
 * the frame count is recovered from the file's size.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioningExtraction.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsVoiceCloner {

namespace {

// saveVoice and loadVoice copy floats byte for byte with memcpy, so the host's byte order becomes
// the file's.
static_assert(std::endian::native == std::endian::little,
              "voice files are copied as little-endian values");

namespace ml = platform::ml;

constexpr std::int64_t frameWidth = PocketTtsConstants::embeddingDim;
constexpr std::int64_t voiceFrameBytes = frameWidth * 4;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsVoiceCloner");
    return instance;
}

std::vector<float> loadAudio(const std::filesystem::path& file) {
    const auto format = platform::audio::AudioFormat::make(
        platform::audio::CommonFormat::float32, static_cast<double>(sampleRate), 1, false);
    if (!format) {
        throw PocketTTSError::processingFailed("Failed to create target audio format");
    }
    try {
        std::vector<float> samples = AudioConverter(*format, false).resampleAudioFile(file);
        // Thrown inside the try, so the handler below catches it too and puts the "Failed to load
        // audio file: " prefix before it.
        if (samples.empty()) {
            throw PocketTTSError::processingFailed("Audio file contains no samples");
        }
        return samples;
    } catch (const std::exception& error) {
        throw PocketTTSError::processingFailed(std::string("Failed to load audio file: ") +
                                               error.what());
    }
}

// "audio" [1, 1, 240000]: the first `used` samples, silence after them, written in one pass.
std::shared_ptr<ml::MLMultiArray> encoderInput(std::span<const float> samples, std::int64_t used) {
    // Left uninitialized because the copy and the fill together write every element. This needs
    // used to be at most samples.size() and encoderInputSamples, which the min in cloneVoice
    // ensures.
    auto storage = std::make_unique_for_overwrite<float[]>(encoderInputSamples);
    std::copy_n(samples.begin(), used, storage.get());
    std::fill(storage.get() + used, storage.get() + encoderInputSamples, 0.0F);
    auto input = ml::MLMultiArray::wrapping(storage.get(), {1, 1, encoderInputSamples},
                                            ml::MLMultiArrayDataType::float32,
                                            {encoderInputSamples, encoderInputSamples, 1},
                                            [](void* data) { delete[] static_cast<float*>(data); });
    // From here on the array's deleter frees the buffer; without the release it would be freed
    // twice. Until then the unique_ptr keeps ownership.
    storage.release();
    return input;
}

// The prediction's "conditioning" array once it is known to be [batch ≥ 1, F ≥ 1, 1024], so that
// reading frames of batch 0 stays inside it.
std::shared_ptr<ml::MLMultiArray> conditioningOutput(const ml::MLFeatureProvider& outputs) {
    auto conditioning = multiArrayOutput(outputs, "conditioning");
    if (!conditioning) {
        throw PocketTTSError::processingFailed("Failed to get conditioning output from encoder");
    }
    const ml::MLShape& shape = conditioning->shape();
    // The rank is tested first, so the dimensions are read only when there are three.
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < 1) {
        throw PocketTTSError::processingFailed("Encoder conditioning has shape " +
                                               ml::formatShape(shape) + ", expected [1, frames, " +
                                               std::to_string(frameWidth) + "]");
    }
    if (shape[2] != frameWidth) {
        throw PocketTTSError::processingFailed("Encoder conditioning frames hold " +
                                               std::to_string(shape[2]) + " values, expected " +
                                               std::to_string(frameWidth));
    }
    return conditioning;
}

void requireFinite(const std::vector<float>& conditioning) {
    const auto bad = std::find_if(conditioning.begin(), conditioning.end(),
                                  [](float value) { return !std::isfinite(value); });
    if (bad != conditioning.end()) {
        // Dividing the flat index by the frame width gives the frame, counted from 0: with 1,024
        // values per frame, index 2,500 lies in frame 2.
        throw PocketTTSError::processingFailed(
            "Encoder conditioning holds a value that is not finite in frame " +
            std::to_string((bad - conditioning.begin()) / frameWidth));
    }
}

}  // namespace

PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile, const ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection) {
    const std::vector<float> samples = loadAudio(audioFile);
    return cloneVoice(std::span<const float>(samples), encoder, projection);
}

PocketTtsVoiceData cloneVoice(std::span<const float> samples, const ml::MLModel& encoder,
                              const std::optional<SpeakerProjection>& projection) {
    const double duration = static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
    // 24,000 samples make exactly 1.0 s and pass; an empty span is 0 s and is refused before the
    // encoder runs.
    if (duration < minDurationSeconds) {
        throw PocketTTSError::processingFailed(
            "Audio too short for voice cloning: " + platform::text::fixedDecimal(duration, 1) +
            "s (minimum " + platform::text::fixedDecimal(minDurationSeconds, 1) + "s required)");
    }
    // A 12 s recording has 288,000 samples, of which the first 240,000 are used; one under 10 s is
    // used whole and padded in encoderInput.
    const auto used = std::min(static_cast<std::int64_t>(samples.size()), encoderInputSamples);
    logger().info("Encoding " + std::to_string(used) + " samples (" +
                  platform::text::fixedDecimal(duration, 1) + "s) padded/truncated to " +
                  std::to_string(encoderInputSamples));

    const auto outputs = encoder.prediction(ml::MLDictionaryFeatureProvider(
        {{"audio", ml::MLFeatureValue::fromMultiArray(encoderInput(samples, used))}}));

    const auto conditioning = conditioningOutput(*outputs);
    const std::int64_t produced = conditioning->shape()[1];
    // Rounded up so that a partly filled last frame is kept: 24,000 samples give (24,000 + 1,919)
    // / 1,920 = 13 frames, 240,000 give 125. The cap at produced keeps the count within the
    // encoder's output.
    const std::int64_t frames = std::min((used + frameSize - 1) / frameSize, produced);
    logger().info("Encoded to " + std::to_string(produced) + " frames, using " +
                  std::to_string(frames));

    std::vector<float> prompt = extractConditioning(*conditioning, frames, frameWidth);
    // Checked before the projection, so the frame named in the error is the encoder's own.
    requireFinite(prompt);
    if (projection) {
        prompt = reproject(prompt, frames, *projection);
    }
    return {std::move(prompt), frames, std::nullopt};
}

void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file) {
    // The prompt is written without a header; the file's size alone tells loadVoice how many
    // frames there are.
    std::string bytes(voice.audioPrompt.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), voice.audioPrompt.data(), bytes.size());
    platform::files::writeAtomically(file, bytes, platform::files::FileProtection::ownerOnly);
    logger().info("Saved voice to " + file.filename().string() + " (" +
                  std::to_string(bytes.size() / 1024) + " KB)");
}

PocketTtsVoiceData loadVoice(const std::filesystem::path& file) {
    const std::string bytes = platform::files::readContents(file);
    const auto byteCount = static_cast<std::int64_t>(bytes.size());
    // Integer division drops up to 3 trailing bytes: 8,195 bytes give 2,048 values, hence 2
    // frames. A file under 4 bytes gives 0 values and is refused below.
    const std::int64_t values = byteCount / 4;
    if (values == 0 || values % frameWidth != 0) {
        throw PocketTTSError::processingFailed(
            "Invalid voice file size: " + std::to_string(byteCount) +
            " bytes (not divisible by embedding dim " + std::to_string(frameWidth) + ")");
    }
    // The same leftover bytes fall away here, so frames times frameWidth equals values.
    const std::int64_t frames = byteCount / voiceFrameBytes;
    if (frames > maxVoiceFrames) {
        throw PocketTTSError::processingFailed("Voice file too large: " + std::to_string(frames) +
                                               " frames (max " + std::to_string(maxVoiceFrames) +
                                               ")");
    }
    std::vector<float> prompt(static_cast<std::size_t>(values));
    // Copies just the whole values, so trailing bytes stay behind.
    std::memcpy(prompt.data(), bytes.data(), prompt.size() * sizeof(float));
    logger().info("Loaded voice from " + file.filename().string() + ": " + std::to_string(frames) +
                  " frames (" + std::to_string(byteCount / 1024) + " KB)");
    return {std::move(prompt), frames, std::nullopt};
}

}  // namespace sonavex::PocketTtsVoiceCloner
