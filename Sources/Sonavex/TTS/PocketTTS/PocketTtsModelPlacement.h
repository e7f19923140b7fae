#pragma once

namespace sonavex {

// Where the Pocket synthesizer's models run, which decides the set of model files it loads:
// separate models on the GPU or the Neural Engine, or one stateful model on the Neural Engine.
enum class PocketTtsModelPlacement { gpu, ane, aneState };

}  // namespace sonavex
