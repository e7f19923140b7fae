/*
 * Scores audio for silence chunk by chunk, then hands the joined probabilities to the window vote.
 * For each chunk the preprocessor turns scaled samples into feature frames, which are padded to a
 * length the scorer accepts, and one score per real frame is kept. Chunks overlap by two frames,
 * and the repeated ones are dropped when joining. Model outputs have their shapes checked before
 * their values are read.
 */
#include "Sonavex/VAD/Fsmn/FsmnVadManager.h"

#include <algorithm>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/VAD/Fsmn/FsmnVadDecision.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Brings samples in the range -1 to 1 to the 16-bit integer scale the preprocessor expects.
constexpr float waveformScale = 32768.0f;
// The probabilities a later chunk repeats from the one before.
constexpr std::size_t overlapFrames = 2;

// A [1, frames, width] array, or the processing error naming the output and its shape.
void requireFrames(const MLMultiArray& array, const char* what, std::int64_t minimumFrames,
                   std::int64_t minimumWidth) {
    const MLShape& shape = array.shape();
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < minimumFrames || shape[2] < minimumWidth) {
        throw ASRError::processingFailed(std::string("FSMN-VAD ") + what + " has the shape " +
                                         platform::ml::formatShape(shape));
    }
}

}  // namespace

FsmnVadManager::FsmnVadManager(FsmnVadModels models) : models_(std::move(models)) {}

std::unique_ptr<FsmnVadManager> FsmnVadManager::load(
    const DownloadProgressHandler& progressHandler) {
    return std::make_unique<FsmnVadManager>(FsmnVadModels::downloadAndLoad(progressHandler));
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(const std::filesystem::path& audioURL) {
    // Reading and converting the file happens before the actor is entered; only the overload
    // called next runs on the executor.
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return detect(samples);
}

std::vector<FsmnVadSegment> FsmnVadManager::detect(std::span<const float> audio) {
    return executor_.isolated([&] { return decideFsmnVadSegments(silenceProbabilities(audio)); });
}

// Returns one probability per frame for the whole audio. Each next start is computed from the
// frames collected so far, so `collected` must hold no repeated frames when that happens.
std::vector<float> FsmnVadManager::silenceProbabilities(std::span<const float> audio) {
    const auto length = static_cast<std::int64_t>(audio.size());
    std::vector<float> collected;
    std::int64_t start = 0;
    bool first = true;
    while (start < length) {
        const std::int64_t end = std::min(start + chunkSamples, length);
        const auto chunk = chunkSilence(
            audio.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        if (first) {
            // No frames from the first chunk means an empty result, which the vote turns into no
            // segments.
            if (chunk.empty()) {
                return collected;
            }
            collected = chunk;
            first = false;
        } else if (chunk.size() <= overlapFrames) {
            // Only the audio's last chunk may add nothing: anywhere else the frames after it
            // would be lost.
            if (end < length) {
                throw ASRError::processingFailed("FSMN-VAD chunk at sample " +
                                                 std::to_string(start) + " added no frame");
            }
            return collected;
        } else {
            // The first two frames were already scored at the end of the chunk before, so only
            // those after them are new.
            collected.insert(collected.end(), chunk.begin() + overlapFrames, chunk.end());
        }
        // This chunk reached the end of the audio; going on would score its tail again.
        if (start + chunkSamples >= length) {
            break;
        }
        // With 3050 frames collected the next chunk starts at 3048 * 160 = 487680, so its first
        // two frames repeat frames 3048 and 3049.
        const std::int64_t next = (static_cast<std::int64_t>(collected.size()) -
                                   static_cast<std::int64_t>(overlapFrames)) *
                                  samplesPerFrame;
        // Guarantees that the loop ends: two collected frames, for example, would give a next
        // start of 0 and score the same chunk forever.
        if (next <= start) {
            throw ASRError::processingFailed(
                "FSMN-VAD chunks stopped advancing: the chunk at sample " + std::to_string(start) +
                " would be followed by one at " + std::to_string(next));
        }
        start = next;
    }
    return collected;
}

// Runs both models on one chunk and returns one silence probability per frame of real audio, or
// nothing when the preprocessor yields no frame.
std::vector<float> FsmnVadManager::chunkSilence(std::span<const float> chunk) {
    const auto samples = static_cast<std::int64_t>(chunk.size());
    auto waveform = MLMultiArray::make({1, samples}, MLMultiArrayDataType::float32);
    std::transform(chunk.begin(), chunk.end(), waveform->data<float>(),
                   [](float sample) { return sample * waveformScale; });
    const auto preprocessed =
        models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(
            {{"waveform", MLFeatureValue::fromMultiArray(waveform)}}));
    const auto features = multiArrayOutput(*preprocessed, "features");
    if (!features) {
        throw ASRError::processingFailed("FSMN-VAD preprocessor produced no `features`");
    }
    // A minimum of zero frames is deliberate: an empty output is valid here and is handled just
    // below, before any padding.
    requireFrames(*features, "features", 0, featureWidth);
    const std::int64_t frames = features->shape()[1];
    if (frames == 0) {
        return {};
    }
    // Takes the first length that fits, which is the smallest only because the list ascends: 600
    // frames are padded to 1024.
    const auto padded = std::find_if(std::begin(paddedFrameCounts), std::end(paddedFrameCounts),
                                     [&](std::int64_t count) { return count >= frames; });
    if (padded == std::end(paddedFrameCounts)) {
        throw ASRError::processingFailed("FSMN-VAD preprocessor produced " +
                                         std::to_string(frames) +
                                         " frames, more than the scorer's 3072");
    }

    // The frames' values in order, then zero frames up to the scorer's length.
    auto feats = MLMultiArray::make({1, *padded, featureWidth}, MLMultiArrayDataType::float32);
    float* destination = feats->data<float>();
    // The block copy reads raw storage, so it needs float32 values, no gaps between elements and
    // exactly 400 values per frame.
    if (features->dataType() == MLMultiArrayDataType::float32 && features->isContiguous() &&
        features->shape()[2] == featureWidth) {
        std::copy_n(features->data<float>(), frames * featureWidth, destination);
    } else {
        for (std::int64_t i = 0; i < frames * featureWidth; ++i) {
            destination[i] = static_cast<float>(features->value(i));
        }
    }
    const auto scored = models_.scorer->prediction(platform::ml::MLDictionaryFeatureProvider(
        {{"feats", MLFeatureValue::fromMultiArray(feats)}}));
    const auto scores = multiArrayOutput(*scored, "scores");
    if (!scores) {
        throw ASRError::processingFailed("FSMN-VAD scorer produced no `scores`");
    }
    // The scorer also sees the padding, so it may return more frames than `frames`; fewer would
    // make the loop below read past the scores.
    requireFrames(*scores, "scores", frames, 1);

    // The first score of each frame, through the array's strides.
    std::vector<float> silence(static_cast<std::size_t>(frames));
    // A frame may carry several scores, so consecutive frames are a stride apart: with a packed
    // [1, 1024, 5] output the stride is 5 and frame 3 is read at offset 15.
    const std::int64_t frameStride = scores->strides()[1];
    for (std::int64_t t = 0; t < frames; ++t) {
        silence[static_cast<std::size_t>(t)] =
            scores->dataType() == MLMultiArrayDataType::float32
                ? scores->data<float>()[t * frameStride]
                : static_cast<float>(scores->valueAtStorageOffset(t * frameStride));
    }
    return silence;
}

}  // namespace sonavex
