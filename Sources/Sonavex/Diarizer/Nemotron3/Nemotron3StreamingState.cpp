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

}  // namespace sonavex
