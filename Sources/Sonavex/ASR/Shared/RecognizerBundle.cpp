/*
 * Loads a recognizer's bundle from one folder: the models of a table in table order, then the
 * piece vocabulary from the JSON file beside them. load drives this through loadModel and
 * loadVocabulary, so a missing model is reported before the vocabulary is read. Nothing is kept
 * between calls, and a failure leaves as an exception, with no partly filled bundle returned.
 */
#include "Sonavex/ASR/Shared/RecognizerBundle.h"

#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/CompiledModelLoading.h"

namespace sonavex::RecognizerBundle {

namespace {

ASRError unparsableVocabulary() {
    return ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
}

// An empty container passes, so "[]" and "{}" both give an empty vocabulary rather than an error.
bool allStrings(const platform::json::Value& container) {
    for (const auto& value : container) {
        if (!value.is_string()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::set<std::string> requiredFiles(std::span<const BundleModel> models) {
    std::set<std::string> files{std::string(vocabularyFile)};
    for (const auto& model : models) {
        files.insert(std::string(model.baseName) + ".mlmodelc");
    }
    return files;
}

std::shared_ptr<platform::ml::MLModel> loadModel(
    std::string_view family, std::string_view baseName, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
    auto model = loadCompiledOrPackage(folder, baseName, configuration);
    // A null result means neither form was found; it becomes an exception here, so callers don't
    // have to test the returned pointer.
    if (!model) {
        throw ASRError::processingFailed(std::string(family) +
                                         " model not found: " + std::string(baseName));
    }
    return model;
}

PieceVocabulary loadVocabulary(const std::filesystem::path& folder) {
    const std::string contents = platform::files::readContents(folder / vocabularyFile);
    // The last argument turns parse exceptions off: malformed text comes back as a discarded
    // value, which the check below reports like a wrong shape.
    const auto json = platform::json::Value::parse(contents, nullptr, false);
    if (json.is_discarded() || !(json.is_array() || json.is_object()) || !allStrings(json)) {
        throw unparsableVocabulary();
    }
    PieceVocabulary vocabulary;
    if (json.is_array()) {
        std::int64_t id = 0;
        for (const auto& piece : json) {
            vocabulary.emplace(id++, piece.get<std::string>());
        }
        return vocabulary;
    }
    for (const auto& [key, piece] : json.items()) {
        if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(key)) {
            // Two keys can give one id, such as "7" and "007"; the one visited later replaces the
            // earlier.
            vocabulary.insert_or_assign(*id, piece.get<std::string>());
        }
    }
    return vocabulary;
}

LoadedBundle load(std::string_view family, std::span<const BundleModel> models,
                  const std::filesystem::path& folder) {
    LoadedBundle bundle;
    for (const auto& model : models) {
        // Made anew for each model, so one model's compute units don't carry over to the next.
        platform::ml::MLModelConfiguration configuration;
        configuration.computeUnits = model.computeUnits;
        bundle.models.push_back(loadModel(family, model.baseName, folder, configuration));
    }
    bundle.vocabulary = loadVocabulary(folder);
    return bundle;
}

ModelBundleDownload::Notes downloadNotes(std::string_view family) {
    const std::string name(family);
    return {name + " models already present at: ",
            "Downloading " + name + " models from HuggingFace...",
            "Successfully downloaded " + name + " models"};
}

}  // namespace sonavex::RecognizerBundle
