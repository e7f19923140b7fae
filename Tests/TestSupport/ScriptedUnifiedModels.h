#pragma once

// Programmatic stand-ins for the unified Parakeet models, honouring their tensor contract:
// the encoder ("mel" [1, melFeatures, totalFrames] and "mel_length" [1] to "encoder" [1, D, T]
// and "encoder_length" [1], one encoder frame per 8 mel frames, rounded up), with the existing
// prediction network and joint decision models beside it. Encoder frame t holds t in feature 0,
// the valid frame count in feature 1, its event in feature 2 and the encoder's call count (the
// window) in feature 3, as the scripted joint models read them. A frame's level is the largest,
// over its 8 mel frames, of the mean over the bands of the normalised mel; its event is that
// level where it first rises above the threshold (the frame before stays at or below it), else
// 0. So a tone burst after quiet shows as one event on the frame where it starts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CallLog.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::unified {

using parakeet::MLShape;
using parakeet::ProgrammaticModel;

// What the encoder was given at one call.
struct EncoderCall {
    int window = 0;
    MLShape melShape{};
    std::int64_t melLength = 0;
    // Each encoder frame's level.
    std::vector<float> levels{};
};

using EncoderLog = CallLog<EncoderCall>;

struct EncoderOptions {
    int melFeatures = 128;
    // 769 for the 2,080 ms layout; the folder writer sets it per encoder.
    int totalFrames = 769;
    int hiddenSize = 8;
    float eventThreshold = 1.0f;
    // Outputs neither declared nor returned.
    std::set<std::string> omittedOutputs{};
    // "encoder" as [D, T].
    bool rankTwo = false;
    // "encoder" in half precision.
    bool float16 = false;
    // "encoder_length" reports this instead of the valid frames.
    std::optional<double> reportedLength{};
    std::shared_ptr<EncoderLog> log{};
};

ProgrammaticModel scriptedUnifiedEncoderModel(EncoderOptions options);

// Mel frames of a window of `windowSamples` samples: windowSamples / 160 + 1.
int totalFrames(std::int64_t windowSamples);

struct ModelFolderOptions {
    // A streaming int8 encoder for each context suffix, such as "70_13_13".
    std::vector<std::string> streamingSuffixes{"70_13_13"};
    // The offline int8 encoder.
    bool offline = false;
    // The fp16 files of the same encoders too.
    bool fp16 = false;
    // Written instead of the encoder of this file name, so that it fails to load.
    std::optional<std::string> damagedEncoder{};
    EncoderOptions encoder{};
    parakeet::PredictionNetworkOptions network{};
    // tokenOnly leaves out "token_prob".
    parakeet::JointModelOptions joint{.topK = false};
    // None answers the blank 1,024 everywhere.
    parakeet::JointScript script{};
    // "vocab.json": token id to piece.
    std::map<int, std::string> vocabulary{};
};

// Writes the unified model folder: the encoders asked for, "parakeet_unified_decoder.mlmodelc",
// "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json" and "metadata.json", each
// model naming a scripted model registered under a name unique to the folder.
void writeUnifiedModelFolder(const std::filesystem::path& folder, ModelFolderOptions options);

}  // namespace testsupport::unified
