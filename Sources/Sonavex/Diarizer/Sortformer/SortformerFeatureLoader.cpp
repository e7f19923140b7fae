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
    // The chunks with a whole core and right context, then one for the frames after them.
    const std::int64_t whole = featLength >= rc ? (featLength - rc) / chunkLen : 0;
    numChunks = whole + (whole * chunkLen < featLength ? 1 : 0);
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
    const ContextWindowPlanner planner(chunkLen, lc, rc);
    const auto window = planner.window(startFeat, featLength);
    if (!window) {
        return std::nullopt;
    }
    // The last chunk takes the right context there is, and leaves nothing after it.
    const bool last = !planner.hasWholeRightContext(*window);
    Chunk chunk;
    chunk.leftOffset = window->leftContext();
    chunk.rightOffset = window->rightContext();
    chunk.chunk.assign(featSeq.begin() + window->first * melFeatures,
                       featSeq.begin() + window->end * melFeatures);
    chunk.chunkLength =
        std::max<std::int64_t>(0, std::min(window->length(), featSeqLength - window->first));
    startFeat = last ? window->end : window->coreEnd;
    return chunk;
}

}  // namespace sonavex
