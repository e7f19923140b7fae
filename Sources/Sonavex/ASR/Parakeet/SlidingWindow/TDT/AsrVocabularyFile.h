#pragma once

#include <filesystem>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// Reads a batch recognizer's vocabulary file: a JSON array of pieces indexed by id, or a JSON
// object from decimal id texts to pieces (keys that are no id the recognizer can hold are
// skipped). Throws AsrModelsError: modelNotFound when there is no file, loadingFailed when it
// cannot be read or has another shape. Logs to the "AsrModels" category.
TokenVocabulary readAsrVocabulary(const std::filesystem::path& file);

}  // namespace sonavex
