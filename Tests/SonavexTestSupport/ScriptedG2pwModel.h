#pragma once

// A programmatic stand-in for the g2pW polyphone model with its exact tensors: "input_ids",
// "attention_mask", "token_type_ids" int32 [1, maxLength] and "target_position" int32 [1] to
// "logits" [1, labels]. The logits are 0 everywhere but 1 at the label the test's script picks
// from the input id at the target position (none: all 0). Each prediction is logged with what
// it was fed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayDataType.h"
#include "TestSupport/CallLog.h"

namespace testsupport::g2pw {

// What one prediction was fed.
struct G2pwCall {
    std::vector<std::int32_t> inputIds;
    std::vector<std::int32_t> attentionMask;
    std::vector<std::int32_t> tokenTypeIds;
    std::int32_t targetPosition = 0;
    // Where the id array's elements lie: the same for every prediction fed one encoding.
    const void* inputIdsStorage = nullptr;
};

using G2pwCallLog = CallLog<G2pwCall>;

struct ScriptedG2pwOptions {
    // The label to peak at, from the id at the target position and that position.
    std::function<std::optional<std::int64_t>(std::int32_t id, std::int32_t targetPosition)>
        script{};
    std::int64_t labelCount = 8;
    std::int64_t maxLength = 512;
    // Fewer logits than labels: the declared and returned width.
    std::optional<std::int64_t> logitsWidth{};
    platform::ml::MLMultiArrayDataType logitsType = platform::ml::MLMultiArrayDataType::float32;
    // "logits" neither declared nor returned (another output, "scores", stands in).
    bool omitsLogits = false;
    // Every prediction throws.
    bool fails = false;
    std::shared_ptr<G2pwCallLog> log = std::make_shared<G2pwCallLog>();
};

// Registers the stand-in under a name of its own, writes its compiled-model folder at `folder`
// and loads it.
std::shared_ptr<platform::ml::MLModel> loadScriptedG2pwModel(const std::filesystem::path& folder,
                                                             ScriptedG2pwOptions options);

}  // namespace testsupport::g2pw
