/*
 * Builds the required file sets of three synthesizers. Tessaro's is derived from the frame bucket
 * table, so a bucket added there makes its model required with no change here; the other two are
 * fixed lists.
 */
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"
#include "Sonavex/ModelNames/TessaroFrameBuckets.h"

namespace sonavex::ModelNames {

using support::fileSet;

std::string Tessaro::synthesizerFile(int frames) {
    return "synthesizer_f" + std::to_string(frames) + ".mlmodelc";
}

const std::set<std::string>& Tessaro::requiredModels() {
    static const auto names = [] {
        std::set<std::string> built;
        for (const int frames : TessaroConstants::frameBuckets) {
            built.insert(synthesizerFile(frames));
        }
        // `emplace`, because a string is built from a string_view only explicitly.
        built.emplace(encoderFile);
        return built;
    }();
    return names;
}

// The vocabulary counts as required here, whereas NeuTts leaves its tokenizer out.
const std::set<std::string>& Corvina::requiredModels() {
    static const auto names = fileSet({textFile, acousticFile, vocabFile});
    return names;
}

const std::set<std::string>& NeuTts::requiredModels() {
    static const auto names = fileSet({prefillFile, decodeFile, codecFile});
    return names;
}

}  // namespace sonavex::ModelNames
