#pragma once

// A programmatic stand-in for the Silero voice-activity model, honouring its tensor contract:
// "audio_input" float32 [1, 4160] (64 samples of context, then the chunk of 4096),
// "hidden_state" and "cell_state" float32 [1, 128] in; "vad_output", "new_hidden_state" and
// "new_cell_state" out. What it saw shows in what it returns and in its log:
//   - the states count the chunks: the new hidden state is the old one with 1 added to its
//     first value and the new cell state the old one with 2 added, so a chunk's number is the
//     first hidden value it was given, and carried or restarted states show;
//   - the probability comes from the test's script, told the chunk's number and loudness.
// Each variation of the contract is an option.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/CallLog.h"

namespace testsupport::vad {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr int chunkLength = 4096;
inline constexpr int contextLength = 64;
inline constexpr int stateLength = 128;

// What one prediction was given.
struct VadCall {
    std::vector<float> context;
    std::vector<float> chunk;
    std::vector<float> hiddenState;
    std::vector<float> cellState;
};

// What the model saw, for assertions.
using VadModelLog = CallLog<VadCall>;

struct VadQuery {
    // The first hidden value given: the chunk's number since the state was last zero.
    int chunk = 0;
    // The root mean square of the chunk's 4096 samples.
    float level = 0;
};

// The chunk's probability. A script that throws makes the prediction fail.
using VadScript = std::function<float(const VadQuery&)>;

// Chunk n gets probabilities[n]; chunks past the end get 0.
VadScript probabilitiesByChunk(std::vector<float> probabilities);
// 1 for a chunk whose level reaches `level`, 0 below it.
VadScript loudnessAbove(float level);

struct VadModelOptions {
    // None: loudnessAbove(0.05).
    VadScript script{};
    // Each output's name; none leaves the output out.
    std::optional<std::string> probabilityName = "vad_output";
    std::optional<std::string> hiddenStateName = "new_hidden_state";
    std::optional<std::string> cellStateName = "new_cell_state";
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    MLShape probabilityShape{1, 1};
    // States shorter than 128 hold what fits.
    MLShape stateShape{1, stateLength};
    std::shared_ptr<VadModelLog> log{};
    // Runs in every prediction, before the answer (to advance a test's clock, say).
    std::function<void()> onPrediction{};
};

ProgrammaticModel scriptedVadModel(VadModelOptions options = {});

}  // namespace testsupport::vad
