#pragma once

#include <memory>

#include "Platform/ML/MLModel.h"

namespace sonavex {

// The stateful multi-function model "pocket_state.mlmodelc" loaded once per function: "prefill"
// writes conditioning rows into the caches its state holds, "generate" makes the next latent
// frame from them. Both run against one state made by either.
struct PocketTtsStateModels {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> generate;
};

}  // namespace sonavex
