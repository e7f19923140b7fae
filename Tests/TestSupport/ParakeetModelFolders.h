#pragma once

// Model folders of any transducer version made of the scripted models, laid out as the model
// cache holds them: the version's compiled model folders and its vocabulary file, in either
// vocabulary format. Header-only, like the models it writes.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::parakeet {

// The two vocabulary file formats: a JSON array of pieces indexed by id, or a JSON object from
// decimal id texts to pieces.
enum class VocabularyFormat { pieceArray, idObject };

struct ParakeetModelFolderOptions {
    sonavex::ParakeetEncoderPrecision encoderPrecision = sonavex::ParakeetEncoderPrecision::int8;
    VocabularyFormat vocabularyFormat = VocabularyFormat::pieceArray;
    // The pieces to write; none writes `numberedVocabulary` of the version.
    std::optional<sonavex::TokenVocabulary> vocabulary{};
    // The joint model's script; none answers blank everywhere.
    JointScript script{};
    std::shared_ptr<ScriptedModelLog> log{};
    FeatureLayout encoderLayout = FeatureLayout::featuresThenTime;
};

// One piece per id below the version's blank id: "▁w" followed by the id.
inline sonavex::TokenVocabulary numberedVocabulary(sonavex::AsrModelVersion version) {
    sonavex::TokenVocabulary vocabulary;
    for (int id = 0; id < sonavex::blankId(version); ++id) {
        vocabulary.emplace(id, "\xE2\x96\x81w" + std::to_string(id));
    }
    return vocabulary;
}

// The vocabulary as its file holds it. The array form has no gaps: ids a sparse vocabulary
// lacks are written as empty pieces.
inline std::string vocabularyFileContents(const sonavex::TokenVocabulary& vocabulary,
                                          VocabularyFormat format) {
    if (format == VocabularyFormat::idObject) {
        platform::json::Value object = platform::json::Value::object();
        for (const auto& [id, piece] : vocabulary) {
            object[std::to_string(id)] = piece;
        }
        return object.dump();
    }
    int highest = -1;
    for (const auto& [id, piece] : vocabulary) {
        highest = std::max(highest, id);
    }
    platform::json::Value array = platform::json::Value::array();
    for (int id = 0; id <= highest; ++id) {
        const auto found = vocabulary.find(id);
        array.push_back(found == vocabulary.end() ? std::string() : found->second);
    }
    return array.dump();
}

inline void writeTextFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

// Writes the version's files into `folder`: "Preprocessor.mlmodelc", its encoder (unless the
// front end is fused), decoder and joint folders, each naming a scripted model registered under
// a name unique to the folder, and its vocabulary file. v3-family joints give top-K outputs.
// Returns the vocabulary written.
inline sonavex::TokenVocabulary writeParakeetModelFolder(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    const ParakeetModelFolderOptions& options = {}) {
    using sonavex::AsrModels;
    const int hiddenSize = sonavex::encoderHiddenSize(version);
    const auto files = AsrModels::getModelFileNames(version, options.encoderPrecision);
    const auto place = [&](const std::string& fileName, ProgrammaticModel model) {
        const std::string name = "scripted:" + (folder / fileName).string();
        platform::ml::registerProgrammaticModel(name, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / fileName, name);
    };
    if (sonavex::hasFusedEncoder(version)) {
        place("Preprocessor.mlmodelc", scriptedFusedPreprocessorModel(hiddenSize));
    } else {
        place("Preprocessor.mlmodelc", scriptedPreprocessorModel());
        place(files.encoder, scriptedEncoderModel(hiddenSize, options.encoderLayout));
    }
    place(files.decoder, scriptedPredictionNetworkModel({
                             .decoderLayers = sonavex::decoderLayers(version),
                             .projectionLayout = FeatureLayout::featuresThenTime,
                             .log = options.log,
                         }));
    const int blank = sonavex::blankId(version);
    JointScript script = options.script ? options.script : [blank](const JointQuery&) {
        return JointAnswer{.token = blank, .probability = 1.0f, .duration = 1};
    };
    place(files.joint,
          scriptedJointModel(std::move(script), {
                                                    .hiddenSize = hiddenSize,
                                                    .topK = sonavex::isV3Family(version),
                                                    .log = options.log,
                                                }));
    auto vocabulary = options.vocabulary.value_or(numberedVocabulary(version));
    writeTextFile(folder / files.vocabulary,
                  vocabularyFileContents(vocabulary, options.vocabularyFormat));
    return vocabulary;
}

// Writes the version's folder into a model cache root, where loading looks for it, and
// returns that folder.
inline std::filesystem::path writeCachedParakeetModels(
    const std::filesystem::path& cacheRoot, sonavex::AsrModelVersion version,
    const ParakeetModelFolderOptions& options = {}) {
    const auto folder = cacheRoot / std::string(sonavex::cacheFolderName(version));
    writeParakeetModelFolder(folder, version, options);
    return folder;
}

}  // namespace testsupport::parakeet
