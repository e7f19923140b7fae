/*
 * Sets up, clears and partly copies the state that carries a stream from one chunk to the next.
 * Embeddings, frame counts and probabilities belong together, so each operation handles them as a
 * group.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerStreamingState.h"

namespace sonavex {

SortformerStreamingState::SortformerStreamingState(const SortformerConfig& config) {
    config.validate();
    constexpr std::int64_t dims = SortformerConfig::preEncoderDims;
    // Room for a full cache plus one update period, as frames are appended before the cache is
    // compressed.
    spkcache.reserve(static_cast<std::size_t>(
        (std::int64_t{config.spkcacheLen} + config.spkcacheUpdatePeriod) * dims));
    fifo.reserve(static_cast<std::size_t>((std::int64_t{config.fifoLen} + config.chunkLen) * dims));
    meanSilenceEmbedding.assign(static_cast<std::size_t>(dims), 0.0f);
}

void SortformerStreamingState::cleanup() {
    spkcache = {};
    spkcacheLength = 0;
    spkcachePreds.reset();
    fifo = {};
    fifoLength = 0;
    fifoPreds.reset();
    meanSilenceEmbedding = {};
    silenceFrameCount = 0;
}

void SortformerStreamingState::copyParts(const SortformerStreamingState& from,
                                         SortformerStreamingState& to, std::uint32_t parts) {
    if ((parts & fifoPart) != 0) {
        to.fifo = from.fifo;
        to.fifoLength = from.fifoLength;
        to.fifoPreds = from.fifoPreds;
    }
    // The silence mean and its count travel with the cache, whose compression uses that mean.
    // Parts not requested stay untouched.
    if ((parts & cachePart) != 0) {
        to.spkcache = from.spkcache;
        to.spkcacheLength = from.spkcacheLength;
        to.spkcachePreds = from.spkcachePreds;
        to.meanSilenceEmbedding = from.meanSilenceEmbedding;
        to.silenceFrameCount = from.silenceFrameCount;
    }
}

}  // namespace sonavex
