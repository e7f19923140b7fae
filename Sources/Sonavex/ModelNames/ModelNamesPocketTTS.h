#pragma once

#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/ModelNames/PocketTtsPrecision.h"

// File names of the Pocket synthesizer's language packs. A member named like a base name with
// File appended is that base name followed by ".mlmodelc".
namespace sonavex::ModelNames::PocketTTS {

inline constexpr std::string_view condStep = "cond_step";
inline constexpr std::string_view condPrefill = "cond_prefill";
inline constexpr std::string_view flowlmStep = "flowlm_step";
inline constexpr std::string_view flowlmStepV2 = "flowlm_stepv2";
inline constexpr std::string_view flowDecoder = "flow_decoder";
inline constexpr std::string_view flowDecoderFused = "flow_decoder_fused";
inline constexpr std::string_view flowlmStepAne = "flowlm_step_ane";
inline constexpr std::string_view condPrefillAne = "cond_prefill_ane";
inline constexpr std::string_view pocketState = "pocket_state";
inline constexpr std::string_view mimiDecoder = "mimi_decoder";
inline constexpr std::string_view mimiEncoder = "mimi_encoderv2";
inline constexpr std::string_view mimiEncoderV3 = "mimi_encoderv3";

inline constexpr std::string_view condStepFile = "cond_step.mlmodelc";
inline constexpr std::string_view condPrefillFile = "cond_prefill.mlmodelc";
inline constexpr std::string_view flowlmStepV2File = "flowlm_stepv2.mlmodelc";
inline constexpr std::string_view flowDecoderFile = "flow_decoder.mlmodelc";
inline constexpr std::string_view flowDecoderFusedFile = "flow_decoder_fused.mlmodelc";
inline constexpr std::string_view flowlmStepAneFile = "flowlm_step_ane.mlmodelc";
inline constexpr std::string_view condPrefillAneFile = "cond_prefill_ane.mlmodelc";
inline constexpr std::string_view pocketStateFile = "pocket_state.mlmodelc";
inline constexpr std::string_view mimiDecoderFile = "mimi_decoder.mlmodelc";
inline constexpr std::string_view mimiEncoderFile = "mimi_encoderv2.mlmodelc";
inline constexpr std::string_view mimiEncoderV3File = "mimi_encoderv3.mlmodelc";

// A folder of constant tensors, not a model.
inline constexpr std::string_view constantsBinDir = "constants_bin";
inline constexpr std::string_view speakerProjWeightFile = "speaker_proj_weight.bin";
inline constexpr std::string_view encoderRecoverPinvFile = "encoder_recover_pinv.bin";

// The functions of the multi-function model "pocket_state.mlmodelc", which is loaded once per
// function.
namespace StateFunction {

inline constexpr std::string_view writeState = "write_state";
inline constexpr std::string_view prefill = "prefill";
inline constexpr std::string_view generate = "generate";

}  // namespace StateFunction

// The flow-LM step model of the precision; with fp16, the companion of `flowlmStep`.
std::string_view flowlmStepFile(PocketTtsPrecision precision = PocketTtsPrecision::fp16);

// The GPU set of the fp16 build.
const std::set<std::string>& requiredModels();

// The GPU set of the precision.
std::set<std::string> requiredModels(PocketTtsPrecision precision);

// The set for a placement; every set holds the Mimi decoder and the constants. Only the GPU
// set depends on the precision.
std::set<std::string> requiredModels(PocketTtsPrecision precision,
                                     PocketTtsModelPlacement placement);

}  // namespace sonavex::ModelNames::PocketTTS
