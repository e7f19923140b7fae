/*
 * Builds a model folder that loading can use, out of scripted models instead of compiled ones.
 * Each model is registered in the process under a name made from its path, and a folder that
 * refers to that name is written where the version's file names expect it. The vocabulary is
 * chosen, turned into JSON and written last, and the same pieces go back to the caller for
 * comparison with decoded text. The cached variant just works out the version's folder under a
 * cache root and does the same there.
 */
#include "SonavexTestSupport/ParakeetModelFolders.h"

#include <algorithm>
#include <fstream>

#include "Platform/Coding/JSON.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"

namespace testsupport::parakeet {

sonavex::TokenVocabulary numberedVocabulary(sonavex::AsrModelVersion version) {
    sonavex::TokenVocabulary vocabulary;
    // The blank id itself gets no piece. The three bytes are UTF-8 for U+2581, the word-start
    // mark, so id 5 becomes "▁w5" and a decoded token can be told from its text.
    for (int id = 0; id < sonavex::blankId(version); ++id) {
        vocabulary.emplace(id, "\xE2\x96\x81w" + std::to_string(id));
    }
    return vocabulary;
}

std::string vocabularyFileContents(const sonavex::TokenVocabulary& vocabulary,
                                   VocabularyFormat format) {
    if (format == VocabularyFormat::idObject) {
        platform::json::Value object = platform::json::Value::object();
        for (const auto& [id, piece] : vocabulary) {
            object[std::to_string(id)] = piece;
        }
        return object.dump();
    }
    // Starting at -1 lets an empty vocabulary give an empty array, since the loop below then never
    // runs.
    int highest = -1;
    for (const auto& [id, piece] : vocabulary) {
        highest = std::max(highest, id);
    }
    platform::json::Value array = platform::json::Value::array();
    for (int id = 0; id <= highest; ++id) {
        const auto found = vocabulary.find(id);
        // The index in the array is the id, so a gap has to be filled to keep later pieces in
        // place: {0: "a", 2: "c"} is written as ["a", "", "c"].
        array.push_back(found == vocabulary.end() ? std::string() : found->second);
    }
    return array.dump();
}

void writeTextFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

sonavex::TokenVocabulary writeParakeetModelFolder(const std::filesystem::path& folder,
                                                  sonavex::AsrModelVersion version,
                                                  const ParakeetModelFolderOptions& options) {
    using sonavex::AsrModels;
    const int hiddenSize = sonavex::encoderHiddenSize(version);
    const auto files = AsrModels::getModelFileNames(version, options.encoderPrecision);
    const auto place = [&](const std::string& fileName, ProgrammaticModel model) {
        // The full path is part of the name, so the same file name in two test folders gives two
        // separate registrations.
        const std::string name = "scripted:" + (folder / fileName).string();
        platform::ml::registerProgrammaticModel(name, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / fileName, name);
    };
    // A fused front end gives encoder output from the preprocessor, so no encoder folder is
    // written and `encoderLayout` has no effect.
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
    // The blank id is captured by value because the script lives on in the registered model after
    // this function returns.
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

std::filesystem::path writeCachedParakeetModels(const std::filesystem::path& cacheRoot,
                                                sonavex::AsrModelVersion version,
                                                const ParakeetModelFolderOptions& options) {
    const auto folder = cacheRoot / std::string(sonavex::cacheFolderName(version));
    writeParakeetModelFolder(folder, version, options);
    return folder;
}

}  // namespace testsupport::parakeet
