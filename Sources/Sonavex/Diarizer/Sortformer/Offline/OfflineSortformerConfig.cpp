/*
 * Provides the shared preset, built once on first use, and derives the output frame duration from
 * the window geometry.
 */
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerConfig.h"

namespace sonavex {

const OfflineSortformerConfig& OfflineSortformerConfig::offlineV2_1() {
    static const OfflineSortformerConfig config{ModelNames::Sortformer::ModelPrecision::fp16, 100};
    return config;
}

float OfflineSortformerConfig::frameDurationSeconds() const {
    // Cast before dividing, as 1280 / 16000 in integers would be 0 instead of 0.08.
    return static_cast<float>(subsamplingFactor) * static_cast<float>(melStride) /
           static_cast<float>(sampleRate);
}

}  // namespace sonavex
