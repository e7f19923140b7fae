/*
 * Walks a recording's cores from front to back: the constructor clamps the frame counts to the
 * data held, then each next() asks the planner for the window at startFeat, copies its frames and
 * moves startFeat to that core's end.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3FeatureLoader.h"

#include <algorithm>

#include "Sonavex/Shared/ContextWindowPlanner.h"

namespace sonavex {

Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& config,
                                               std::vector<float> featSeq, std::int64_t featLength,
                                               std::int64_t featSeqLength)
    : lcMel(std::int64_t{config.chunkLeftContext} * Nemotron3Config::subsamplingFactor),
      rcMel(std::int64_t{config.chunkRightContext} * Nemotron3Config::subsamplingFactor),
      coreMel(std::int64_t{config.chunkLen} * Nemotron3Config::subsamplingFactor),
      capacityMel(config.chunkMelFrames()),
      featSeq(std::move(featSeq)) {
    // Read through this-> because the parameter of the same name has been moved from.
    const auto held = static_cast<std::int64_t>(this->featSeq.size()) / melFeatures;
    this->featSeqLength = std::clamp<std::int64_t>(featSeqLength, 0, held);
    this->featLength = std::clamp<std::int64_t>(featLength, 0, this->featSeqLength);
}

std::optional<Nemotron3Chunk> Nemotron3FeatureLoader::next() {
    const auto window = ContextWindowPlanner(coreMel, lcMel, rcMel).window(startFeat, featLength);
    if (!window) {
        return std::nullopt;
    }
    Nemotron3Chunk chunk;
    chunk.leftOffset = window->leftContext();
    chunk.rightOffset = window->rightContext();
    // Keeps the copy below within the frames held.
    chunk.length =
        std::max<std::int64_t>(0, std::min(window->length(), featSeqLength - window->first));

    // A short chunk is padded with zeros up to capacityMel frames, as happens where the
    // recording's edges cut the window.
    chunk.features.assign(
        static_cast<std::size_t>(std::max(capacityMel, chunk.length) * melFeatures), 0.0f);
    const auto from = featSeq.begin() + window->first * melFeatures;
    std::copy(from, from + chunk.length * melFeatures, chunk.features.begin());
    startFeat = window->coreEnd;
    return chunk;
}

}  // namespace sonavex
