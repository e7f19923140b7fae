#pragma once

// Model folders of any transducer version made of the scripted models, laid out as the model
// cache holds them: the version's compiled model folders and its vocabulary file, in either
// vocabulary format.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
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
sonavex::TokenVocabulary numberedVocabulary(sonavex::AsrModelVersion version);

// The vocabulary as its file holds it. The array form has no gaps: ids a sparse vocabulary
// lacks are written as empty pieces.
std::string vocabularyFileContents(const sonavex::TokenVocabulary& vocabulary,
                                   VocabularyFormat format);

void writeTextFile(const std::filesystem::path& file, const std::string& contents);

// Writes the version's files into `folder`: "Preprocessor.mlmodelc", its encoder (unless the
// front end is fused), decoder and joint folders, each naming a scripted model registered under
// a name unique to the folder, and its vocabulary file. v3-family joints give top-K outputs.
// Returns the vocabulary written.
sonavex::TokenVocabulary writeParakeetModelFolder(const std::filesystem::path& folder,
                                                  sonavex::AsrModelVersion version,
                                                  const ParakeetModelFolderOptions& options = {});

// Writes the version's folder into a model cache root, where loading looks for it, and
// returns that folder.
std::filesystem::path writeCachedParakeetModels(const std::filesystem::path& cacheRoot,
                                                sonavex::AsrModelVersion version,
                                                const ParakeetModelFolderOptions& options = {});

}  // namespace testsupport::parakeet
