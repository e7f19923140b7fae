#pragma once

#include <span>

#include "Sonavex/Diarizer/DiarizerTypes.h"

namespace sonavex {

// Checks the diarizer offers on its inputs and outputs. Stateless.
struct AudioValidation {
    // Whether 16 kHz samples are usable: the issues, in this order, are "Audio too short
    // (minimum 1 second)" below one second, "No audio data" for no samples and "Audio too
    // quiet or silent" for a root-mean-square level below 0.01.
    static AudioValidationResult validateAudio(std::span<const float> samples);

    // An embedding is sound when it is not empty, holds only finite values and its Euclidean
    // norm is above 0.1.
    static bool validateEmbedding(std::span<const float> embedding);
};

}  // namespace sonavex
