#include "Sonavex/Diarizer/Sortformer/SortformerFeatureLoader.h"

#include <algorithm>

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
    endFeat = std::min(featLength, startFeat + chunkLen);
    if (startFeat >= endFeat) {
        return std::nullopt;
    }
    // The last chunk takes the right context there is, and leaves nothing after it.
    const bool last = featLength < endFeat + rc;
    Chunk chunk;
    chunk.leftOffset = std::min(startFeat, lc);
    chunk.rightOffset = last ? featLength - endFeat : rc;
    const std::int64_t first = startFeat - chunk.leftOffset;
    const std::int64_t end = endFeat + chunk.rightOffset;
    chunk.chunk.assign(featSeq.begin() + first * melFeatures, featSeq.begin() + end * melFeatures);
    chunk.chunkLength = std::max<std::int64_t>(
        0, std::min(end - first, featSeqLength - startFeat + chunk.leftOffset));
    startFeat = last ? featLength : endFeat;
    return chunk;
}

}  // namespace sonavex
