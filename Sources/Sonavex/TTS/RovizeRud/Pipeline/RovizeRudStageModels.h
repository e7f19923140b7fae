#pragma once

#include <memory>

#include "Platform/ML/MLModel.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"

namespace sonavex {

// Where the seven-stage chain takes its models from: the model store, or a test's stand-ins.
// The chain asks for each stage's model just before that stage runs, from the caller's thread.
class RovizeRudStageModels {
  public:
    virtual ~RovizeRudStageModels() = default;
    // The stage's loaded model; throws RovizeRudError modelNotLoaded with the stage's bundle
    // name when there is none.
    virtual std::shared_ptr<platform::ml::MLModel> model(RovizeRudStage stage) = 0;
};

}  // namespace sonavex
