#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/SeededRNG.h"

// One latent frame from one flow-LM transformer output: seeded Gaussian noise moved to the
// latent by the fused flow-decoder model.
namespace sonavex::PocketTtsSynthesizer {

using Latent = std::array<float, 32>;

// 32 noise values, each from two consecutive bounded draws (cosine branch of Box-Muller), scaled
// by sqrt(temperature). Single precision throughout.
Latent flowNoise(SeededRNG& rng, float temperature);

// A [1, dim] float32 array of the first `dim` values of `source`, read through its strides
// whatever its element type. Throws processingFailed naming `what` when it holds fewer.
std::shared_ptr<platform::ml::MLMultiArray> reshapeToFlat(const platform::ml::MLMultiArray& source,
                                                          std::int64_t dim, const char* what);

// Draws the noise (advancing `rng` before the model runs), runs the flow decoder on
// "transformer_out" and "latent_init" and returns the first 32 values of "latent_final" (or of
// the model's only output under another name). Throws processingFailed for a missing or short
// output or a transformer output under 1024 values.
Latent flowDecode(const platform::ml::MLMultiArray& transformerOut, float temperature,
                  const platform::ml::MLModel& model, SeededRNG& rng);

}  // namespace sonavex::PocketTtsSynthesizer
