#pragma once

// A programmatic stand-in for the echo and noise suppression model, honouring its contract:
// "mic" and "ref" float32 of `samplesPerCall` elements (rank 3 by default), state pairs
// "in_<name>"/"out_<name>" and "enhanced". It gives the microphone back one hop (256 samples)
// late through its state "delay", which holds the last hop of the previous call, so that once
// the stream drops the delay the output equals the input sample for sample; its state "count"
// counts the calls since the states were zero. Each breach of the contract is an option.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/CallLog.h"
#include "TestSupport/PredictionGate.h"

namespace testsupport::dovetone {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t hop = 256;

// What one prediction was given.
struct DovetoneCall {
    // The calls before this one since the states were zero.
    int count = 0;
    std::vector<float> mic;
    std::vector<float> ref;
};

using DovetoneModelLog = CallLog<DovetoneCall>;

struct DovetoneModelOptions {
    std::int64_t samplesPerCall = 4096;
    // None: [1, 1, samplesPerCall].
    std::optional<MLShape> micShape{};
    // None: the microphone's shape.
    std::optional<MLShape> refShape{};
    bool declaresMic = true;
    bool declaresRef = true;
    // Declares "in_<name>" for these without "out_<name>".
    std::set<std::string> statesWithoutOutput{};
    // Declares no state at all.
    bool noStates = false;
    // Declares and returns "out_count" as a number instead of an array.
    bool countOutputIsNumber = false;
    // Declares and returns "enhanced".
    bool enhanced = true;
    MLMultiArrayDataType enhancedType = MLMultiArrayDataType::float32;
    // Returns only this many enhanced samples.
    std::optional<std::int64_t> enhancedCount{};
    std::shared_ptr<DovetoneModelLog> log{};
    // Every prediction passes it.
    std::shared_ptr<PredictionGate> gate{};
    // Runs in every prediction; it may throw to make the prediction fail.
    std::function<void(const DovetoneCall&)> onPrediction{};
};

ProgrammaticModel scriptedDovetoneModel(DovetoneModelOptions options = {});

}  // namespace testsupport::dovetone
