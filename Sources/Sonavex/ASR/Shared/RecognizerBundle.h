#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/ModelBundleDownload.h"

// What the bundles of the Paraformer and SenseVoice recognizers share: a folder of the model
// cache holding each model as a compiled model or a source package, beside a "vocab.json".
// Each family names its models in a table and its messages by its name ("Paraformer",
// "SenseVoice"). Canary loads its models one by one with loadModel.
namespace sonavex {

// Token id to vocabulary piece.
using PieceVocabulary = std::map<std::int64_t, std::string>;

// One model of a bundle: its base name in the folder and where it runs.
struct BundleModel {
    std::string_view baseName;
    platform::ml::MLComputeUnits computeUnits;
};

// The models of a bundle, in the order they were named, and its vocabulary.
struct LoadedBundle {
    std::vector<std::shared_ptr<platform::ml::MLModel>> models;
    PieceVocabulary vocabulary;
};

namespace RecognizerBundle {

inline constexpr std::string_view vocabularyFile = "vocab.json";

// Each model's compiled form ("<base name>.mlmodelc") and the vocabulary.
std::set<std::string> requiredFiles(std::span<const BundleModel> models);

// The compiled model, else the source package compiled for this load alone (nothing is kept),
// loaded with the configuration. Throws ASRError::processingFailed ("<family> model not found:
// " and the base name) when the folder holds neither, and the model runtime's errors.
std::shared_ptr<platform::ml::MLModel> loadModel(
    std::string_view family, std::string_view baseName, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration);

// "vocab.json" of the folder: a JSON array of strings (entry i is id i) or an object of
// strings whose keys are decimal integers of 64 bits (an optional sign; other keys are
// skipped). The file's read error passes through; anything else (not JSON, not UTF-8, other
// values) is ASRError::processingFailed "Failed to parse vocab.json (expected array or dict)".
PieceVocabulary loadVocabulary(const std::filesystem::path& folder);

// Every model in order, each on its own compute units, then the vocabulary. The first failure
// ends the load.
LoadedBundle load(std::string_view family, std::span<const BundleModel> models,
                  const std::filesystem::path& folder);

// The info lines of the family's downloads.
ModelBundleDownload::Notes downloadNotes(std::string_view family);

}  // namespace RecognizerBundle

}  // namespace sonavex
