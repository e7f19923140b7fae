#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Loads the models of one multilingual variant folder for a single recognizer. Each model is
// its compiled bundle, or its package compiled once and kept beside it, loaded with the
// configuration its compute-unit variable chooses over `base`:
//   - "encoder" (required; "SONAVEX_ENCODER_CU"), logging when it keeps its caches in state;
//   - "decoder" and "joint" when present ("SONAVEX_DECODER_CU", "SONAVEX_JOINT_CU");
//   - one fused network: "decoder_joint_argmax" ("SONAVEX_DECODERJOINT_CU"), else
//     "decoder_joint_noencproj", else "decoder_joint" (both with `base` itself);
//   - "joint_noencproj_batched" when present ("SONAVEX_JOINT_BATCHED_CU"), whose
//     "encoder_proj" input gives the speculative batch width (8 without one);
// then reports, in one line, whether speculative blank decoding is available. Throws the bundle
// locator's error for a missing encoder, and compile and load errors as they come.
NemotronMultilingualDecodeModels loadMultilingualDecodeModels(
    const std::filesystem::path& folder, const platform::ml::MLModelConfiguration& base,
    const AppLogger& logger);

// Dimension 1 of the batched joint's declared "encoder_proj" input, when it declares one of at
// least two dimensions and that dimension is at least 1.
std::optional<std::int64_t> batchedJointWidth(const platform::ml::MLModel& batchedJoint);

// Whether "SONAVEX_ENABLE_SMART_SPECULATIVE" switches speculative blank decoding off: its value,
// lower-cased, is "0", "false" or "no". Unset, or any other value, leaves it on.
bool speculativeDecodingSwitchedOff(const std::optional<std::string>& value);

}  // namespace sonavex
