/*
 * Builds the required file sets of the speaker-embedding model and the diarizers. Each set is
 * built on the first call and then lives until the program ends, so callers may keep the reference
 * but must copy the set to change it.
 */
#include "Sonavex/ModelNames/ModelNamesDiarization.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& CampPlus::requiredModels() {
    static const auto names = fileSet({preprocessorFile, modelFile});
    return names;
}

const std::set<std::string>& Diarizer::requiredModels() {
    static const auto names = fileSet({segmentationFile, embeddingFile});
    return names;
}

// The PLDA parameters are a plain JSON file beside four compiled-model folders.
const std::set<std::string>& OfflineDiarizer::requiredModels() {
    static const auto names =
        fileSet({segmentationFile, fbankFile, embeddingFile, pldaRhoFile, pldaParameters});
    return names;
}

const std::set<std::string>& Nemotron3::requiredAssets() {
    static const auto names = fileSet({silenceEmbeddingFile, preEncodeProjectionFile});
    return names;
}

}  // namespace sonavex::ModelNames
