#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/DovetoneChunk.h"
#include "Sonavex/ModelNames/DovetoneVariant.h"

// File names of the voice-activity detectors, the echo and noise suppressor and the
// option-choice classifier. A member named like a base name with File appended is that base
// name followed by ".mlmodelc".
namespace sonavex::ModelNames {

// The option-choice classifier.
namespace Selvane {

inline constexpr std::string_view model = "sel_vane_fp16_options32";
inline constexpr std::string_view modelFile = "sel_vane_fp16_options32.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace Selvane

// The Silero voice-activity detector.
namespace VAD {

inline constexpr std::string_view sileroVad = "silero-vad-unified-256ms-v6.2.1";
inline constexpr std::string_view sileroVadFile = "silero-vad-unified-256ms-v6.2.1.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace VAD

// The FSMN voice-activity detector.
namespace FsmnVad {

inline constexpr std::string_view preprocessor = "FsmnVadPreprocessor";
inline constexpr std::string_view scorer = "FsmnVad";

inline constexpr std::string_view preprocessorFile = "FsmnVadPreprocessor.mlmodelc";
inline constexpr std::string_view scorerFile = "FsmnVad.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace FsmnVad

// The echo and noise suppressor: one model file per size and chunk length.
namespace DoveTone {

// The variant text that selects one model, such as "v1.3-256ms".
std::string variantKey(DovetoneVariant variant, DovetoneChunk chunk);

// Such as "dovetone-v1.3-4.8M-256ms.mlmodelc".
std::string modelFile(DovetoneVariant variant, DovetoneChunk chunk);

// The model files of both sizes at both chunk lengths.
const std::set<std::string>& allModels();

// The one model whose `variantKey` equals the text, or all models when none matches.
std::set<std::string> requiredModels(std::optional<std::string_view> variant);

}  // namespace DoveTone

}  // namespace sonavex::ModelNames
