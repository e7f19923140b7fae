#pragma once

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// The decoder settings of the English v2 family, whose blank token is 1024. Decoding with it
// is the same greedy decoding under this configuration, without a language or vocabulary, so
// neither the script filter nor the English blocklist applies.
struct TdtDecoderV2 {
    static constexpr int blankId = 1024;

    // Holds `config` with its blank id set to 1024; every other setting as given.
    explicit TdtDecoderV2(const ASRConfig& config);

    ASRConfig config;
};

}  // namespace sonavex
