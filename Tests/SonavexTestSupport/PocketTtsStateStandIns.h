#pragma once

// A stand-in of the Pocket stateful model's two functions, "prefill" and "generate", over its
// tensors and one shared state of caches "k_cache{i}" and "v_cache{i}" (float16
// [1, 512, 16, 64] unless the options say otherwise), showing what each call started from:
// - "prefill" writes the first value of every row it is fed ("valid_len" rows of
//   "conditioning") at the row's position, as element 0 of that position in "k_cache0", and
//   answers "new_position" = "position" + rows (+ the options' bias);
// - "generate" answers "latent_final" = "latent_init" + the checksum (the sum of those first
//   values of k_cache0 at the positions below "position") and "is_eos" from the script, then
//   writes its sequence's first value at its own position.
// The script is read by step within a chunk: a prefill, or a "generate" whose position is not
// one past the previous one's, starts it again; -10 without a script, its last entry once it
// runs out. Every call is logged.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsStateModels.h"
#include "TestSupport/CallLog.h"

namespace testsupport::pocket {

struct StateStandInOptions {
    std::int64_t layers = 6;
    // Declares and answers "new_position", `newPositionBias` beyond the rows fed.
    bool newPosition = true;
    float newPositionBias = 0.0F;
    // Declare and answer "latent_final" and "is_eos".
    bool latentOutput = true;
    bool eosOutput = true;
    platform::ml::MLMultiArrayDataType latentType = platform::ml::MLMultiArrayDataType::float32;
    std::int64_t latentValues = 32;
    platform::ml::MLMultiArrayDataType stateType = platform::ml::MLMultiArrayDataType::float16;
    platform::ml::MLShape stateShape{1, 512, 16, 64};
    std::vector<float> eosScript{};
    // Called at the start of every "generate" call with the number of calls so far, this one
    // included.
    std::function<void(std::int64_t)> onGenerate{};
};

struct StatePrefillCall {
    float validLength = 0.0F;
    float position = 0.0F;
    // The first value of every row fed.
    std::vector<float> rowStarts;
};

struct StateGenerateCall {
    float position = 0.0F;
    std::array<float, 32> sequence{};
    std::array<float, 32> noise{};
    float checksum = 0.0F;
};

struct StateStandIn {
    sonavex::PocketTtsStateModels models;
    std::shared_ptr<CallLog<StatePrefillCall>> prefillCalls;
    std::shared_ptr<CallLog<StateGenerateCall>> generateCalls;
};

// Registers both functions under `name` and loads them from a model folder inside `folder`.
StateStandIn stateStandIn(const std::filesystem::path& folder, const std::string& name,
                          StateStandInOptions options = {});

// Registers both functions under a fresh name and points the "pocket_state.mlmodelc" of a
// written pack's language folder at them, for a store to load.
StateStandIn installStateStandIn(const std::filesystem::path& languageFolder,
                                 StateStandInOptions options = {});

}  // namespace testsupport::pocket
