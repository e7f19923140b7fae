#pragma once

#include <filesystem>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The steps by which a multilingual recognizer takes its models into its decode state, from a
// variant folder of its own or from a set preloaded and shared between recognizers. The
// recognizer runs them in order on its actor and, when one fails, drops whatever was taken.
namespace NemotronMultilingualModelAttach {

// No front ends, models, prediction options, step buffers or tokenizer, and no encoder state:
// the decode state of a recognizer that holds no models.
void dropModels(NemotronMultilingualDecodeState& decoding);

// From a variant folder: "metadata.json" read and refused when it cannot stream (the prompt id
// back to the configuration's default, the blank as last token), both mel front ends, the
// encoder and whichever decode models the folder has (loadMultilingualDecodeModels) and
// "tokenizer.json", each with its log line. ASRError processingFailed for a missing
// "metadata.json"; configuration, bundle, compile, load and tokenizer errors pass through.
void loadVariantFolder(NemotronMultilingualDecodeState& decoding,
                       const std::filesystem::path& folder,
                       const platform::ml::MLModelConfiguration& configuration,
                       const AppLogger& logger);

// From a shared set: its configuration (refused when it cannot stream, as from a folder), both
// mel front ends, and its models and tokenizer, the same objects. ASRError notInitialized for a
// set without encoder or tokenizer.
void attachSharedModels(NemotronMultilingualDecodeState& decoding,
                        const SharedNemotronMultilingualModels& shared);

// "decoder_joint" from the folder with the recognizer's own model configuration (no unit
// override), when it is not loaded and the folder has it, so that a vocabulary bias has logits
// to work on; a failure is logged as a warning and loads nothing.
void loadLogitsStepDecoder(NemotronMultilingualDecodeState& decoding,
                           const std::filesystem::path& folder,
                           const platform::ml::MLModelConfiguration& configuration,
                           const AppLogger& logger);

// Prediction options for every model taken, their output buffers allocated once, and the step
// buffers of the configuration.
void prepareDecodeBuffers(NemotronMultilingualDecodeState& decoding);

// One warm-up pass of the models on the current streaming state and prompt (warmupModels).
void warmUp(const NemotronMultilingualDecodeState& decoding, const AppLogger& logger);

}  // namespace NemotronMultilingualModelAttach

}  // namespace sonavex
