#pragma once

// A programmatic stand-in for the option-choice classifier, honouring its contract:
// "context_ids" int32 [1, 224], "option_ids" int32 [1, 32, 96] and "option_mask" int32 [1, 32]
// in; "logits" and "probabilities" float32 [1, 32] out, with the logits from the test's script
// and, beside them, "encoded", an output no reader looks for, echoing the three inputs (224, then
// 3072, then 32 values). Each refused description and each bad output is an option.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::selvane {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t contextLength = 224;
inline constexpr std::int64_t optionSlots = 32;
inline constexpr std::int64_t optionLength = 96;

struct SelvaneAnswer {
    std::vector<float> logits;
    // None: a softmax of the logits over the masked slots, 0 for the others.
    std::optional<std::vector<float>> probabilities{};
};

// What one prediction was given, element by element.
struct SelvaneQuery {
    std::vector<std::int32_t> contextIds;
    std::vector<std::int32_t> optionIds;
    std::vector<std::int32_t> optionMask;
};

using SelvaneScript = std::function<SelvaneAnswer(const SelvaneQuery& query)>;

// Logit i for option i, the rest 0.
SelvaneScript logitsInOrder(std::vector<float> logits);

struct SelvaneModelOptions {
    // None: logitsInOrder of 0, 1, 2, ...
    SelvaneScript script{};
    // Description breaches.
    bool extraInput = false;
    bool missingInput = false;
    MLMultiArrayDataType maskType = MLMultiArrayDataType::int32;
    MLShape contextShape{1, contextLength};
    bool declaresProbabilities = true;
    MLMultiArrayDataType logitsType = MLMultiArrayDataType::float32;
    MLShape logitsShape{1, optionSlots};
    // Output breaches: the logits returned with this type or shape.
    std::optional<MLMultiArrayDataType> returnedLogitsType{};
    std::optional<MLShape> returnedLogitsShape{};
};

ProgrammaticModel scriptedSelvaneModel(SelvaneModelOptions options = {});

}  // namespace testsupport::selvane
