#pragma once

#include <cstdint>

#include "Sonavex/ModelNames/ModelNamesSortformer.h"

namespace sonavex {

// The offline Sortformer's window geometry: windows of 384 output frames (30.72 s) of 8 mel frames
// each, overlapping by `overlapOutputFrames`. Only the precision and the overlap are chosen.
struct OfflineSortformerConfig {
    static constexpr int windowOutputFrames = 384;
    static constexpr int subsamplingFactor = 8;
    static constexpr int numSpeakers = 4;
    static constexpr int melFeatures = 128;
    static constexpr int sampleRate = 16000;
    static constexpr int melWindow = 400;
    static constexpr int melStride = 160;

    ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
    // Output frames shared by consecutive windows.
    int overlapOutputFrames = 100;

    // fp16 with 100 frames (8 s) of overlap.
    static const OfflineSortformerConfig& offlineV2_1();

    // 0.08 s per output frame.
    float frameDurationSeconds() const;
    // 3072.
    static constexpr int windowMelFrames() { return windowOutputFrames * subsamplingFactor; }
};

}  // namespace sonavex
