/*
 * Runs one window of audio through the segmentation model and turns its class scores into a 0/1
 * mask per frame and local speaker. getSegments builds the input array, runs the prediction,
 * checks the output's shape, reads the scores into a flat buffer and decodes them row by row
 * through the powerset functions. The shape check has to come before the decoding, because the
 * frame and class counts taken from the shape size the buffers. The raw model output is handed
 * back beside the decoded mask.
 */
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"

#include <algorithm>
#include <string>

#include "Platform/ML/MLFloatReader.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// A [batch ≥ 1, frames ≥ 1, classes ≤ 7] output, or the processing error naming its shape:
// a larger class would index past the powerset table.
void requireSegmentsShape(const MLShape& shape) {
    // The rank is tested first, so the short-circuit keeps the later terms from indexing a
    // dimension that does not exist.
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < 1 || shape[2] > powersetClassCount) {
        throw DiarizerError::processingFailed(
            "Segmentation model output segments has the unsupported shape " +
            platform::ml::formatShape(shape));
    }
}

}  // namespace

SegmentationProcessor::SegmentationProcessor()
    : memoryOptimizer_(std::make_shared<const ANEMemoryOptimizer>()) {}

SegmentationProcessor::Segments SegmentationProcessor::getSegments(
    std::span<const float> audioChunk, const platform::ml::MLModel& segmentationModel,
    std::int64_t chunkSize) const {
    // Rejected before the window length becomes a dimension of the input array.
    if (chunkSize <= 0) {
        throw DiarizerError::processingFailed(
            "Segmentation window of " + std::to_string(chunkSize) + " samples is not positive");
    }
    auto audio =
        memoryOptimizer_->createAlignedArray({1, 1, chunkSize}, MLMultiArrayDataType::float32);
    // The array has the full window length whatever the slice holds, so a shorter slice needs its
    // tail zeroed to keep leftover memory out of the prediction.
    memoryOptimizer_->optimizedCopy(audioChunk, *audio, 0, true);
    const ZeroCopyDiarizerFeatureProvider input({{"audio", MLFeatureValue::fromMultiArray(audio)}});
    prefetchToNeuralEngine(*audio);
    auto output = segmentationModel.prediction(input);

    const auto segments = multiArrayOutput(*output, "segments");
    if (!segments) {
        throw DiarizerError::processingFailed("Missing segments output from segmentation model");
    }
    requireSegmentsShape(segments->shape());
    const std::int64_t frames = segments->shape()[1];
    const auto classes = static_cast<std::size_t>(segments->shape()[2]);
    const platform::ml::MLFloatReader reader(*segments, "segments");

    // One row of class scores per frame, packed without gaps; the decoding loop relies on this
    // layout.
    std::vector<float> scores(static_cast<std::size_t>(frames) * classes);
    reader.readRows({0, 0, 0}, 1, frames, scores);

    DecodedSegmentation segmentation;
    segmentation.values.resize(static_cast<std::size_t>(frames * localSpeakerCount));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // With 7 classes, frame 2 reads scores 14 to 20; its mask then goes to values 6 to 8, as
        // each frame takes three places in the result.
        const auto row = std::span<const float>(scores).subspan(
            static_cast<std::size_t>(frame) * classes, classes);
        const auto& speakers = powersetSpeakers(winningPowersetClass(row));
        std::copy(speakers.begin(), speakers.end(),
                  segmentation.values.begin() + frame * localSpeakerCount);
    }
    return {std::move(segmentation), std::move(output)};
}

}  // namespace sonavex
