#include "Sonavex/Diarizer/Sortformer/SortformerFeatureLoader.h"

#include <algorithm>

#include "Sonavex/Shared/ContextWindowPlanner.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config,
                                                 std::span<const float> audio) {
    config.validate();
    // The diarizer's own front end: the default analysis (512-point FFT, hop 160, symmetric
    // 400-sample Hann window, 128 bands, pre-emphasis 0.97, log(x + 2^-24)).
    AudioMelSpectrogram melSpectrogram;
    auto features =
        melSpectrogram.computeFlatTransposed(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    featSeq = std::move(features.mel);
    featLength = features.melLength;
    featSeqLength = static_cast<std::int64_t>(featSeq.size()) / melFeatures;
    lc = std::int64_t{config.chunkLeftContext} * SortformerConfig::subsamplingFactor;
    rc = std::int64_t{config.chunkRightContext} * SortformerConfig::subsamplingFactor;
    chunkLen = std::int64_t{config.chunkLen} * SortformerConfig::subsamplingFactor;
    numChunks = std::max<std::int64_t>(0, (featLength - rc) / chunkLen);
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
    const ContextWindowPlanner planner(chunkLen, lc, rc);
    const auto window = planner.window(startFeat, featLength);
    if (!window || !planner.hasWholeRightContext(*window)) {
        return std::nullopt;
    }
    Chunk chunk;
    chunk.leftOffset = window->leftContext();
    chunk.chunk.assign(featSeq.begin() + window->first * melFeatures,
                       featSeq.begin() + window->end * melFeatures);
    chunk.chunkLength =
        std::max<std::int64_t>(0, std::min(window->length(), featSeqLength - window->first));
    chunk.rightOffset = rc;
    startFeat = window->coreEnd;
    return chunk;
}

}  // namespace sonavex
