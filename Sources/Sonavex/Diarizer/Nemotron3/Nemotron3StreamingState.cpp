/*
 * Allocates the diarizer's streaming buffers as zeros at full capacity and copies them between
 * states by part, so that a caller can copy only what an update changed.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingState.h"

namespace sonavex {

namespace {

std::vector<float> zeros(std::int64_t rows, std::int64_t width) {
    return std::vector<float>(static_cast<std::size_t>(rows * width), 0.0f);
}

}  // namespace

Nemotron3StreamingState::Nemotron3StreamingState(const Nemotron3Config& config)
    : spkcache(zeros(config.spkcacheLen, Nemotron3Config::preEncoderDims)),
      spkcachePreds(zeros(config.spkcacheLen, Nemotron3Config::numSpeakers)),
      fifo(zeros(config.fifoLen, Nemotron3Config::preEncoderDims)),
      fifoPreds(zeros(config.fifoLen, Nemotron3Config::numSpeakers)) {}

// The parts are bit flags, so fifoPart | cachePart (3) copies everything and 0 nothing. Lengths
// and spkcacheCompressed travel with their arrays, since rows are only meaningful together with
// them.
void Nemotron3StreamingState::copyParts(const Nemotron3StreamingState& from,
                                        Nemotron3StreamingState& to, std::uint32_t parts) {
    if ((parts & fifoPart) != 0) {
        to.fifo = from.fifo;
        to.fifoLength = from.fifoLength;
        to.fifoPreds = from.fifoPreds;
    }
    if ((parts & cachePart) != 0) {
        to.spkcache = from.spkcache;
        to.spkcacheLength = from.spkcacheLength;
        to.spkcachePreds = from.spkcachePreds;
        to.spkcacheCompressed = from.spkcacheCompressed;
    }
}

}  // namespace sonavex
