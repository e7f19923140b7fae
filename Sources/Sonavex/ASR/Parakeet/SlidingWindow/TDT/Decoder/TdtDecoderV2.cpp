/*
 * Overrides the blank id in its own copy of the configuration.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV2.h"

namespace sonavex {

TdtDecoderV2::TdtDecoderV2(const ASRConfig& config) : config(config) {
    this->config.tdtConfig.blankId = blankId;
}

}  // namespace sonavex
