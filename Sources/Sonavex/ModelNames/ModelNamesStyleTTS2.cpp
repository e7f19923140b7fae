/*
 * Names the StyleTTS2 models: a fixed flexible set, a pair per token bucket, and their union,
 * which is built once from the other two.
 */
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames::StyleTTS2 {

using support::fileSet;

const std::set<std::string>& requiredModels() {
    static const auto names = fileSet({textEncoderFile, bertFile, refEncoderFile,
                                       fusedDiffusionSamplerFile, durationPredictorFile,
                                       fusedF0nHarSourceFile, decoderPreFile, decoderUpsampleFile});
    return names;
}

const std::set<std::string>& allModels() {
    static const auto names = [] {
        // This is a copy, so merging leaves the shared required set untouched. The three pairs
        // bring it from 8 names to 14.
        auto built = requiredModels();
        for (const int t : {64, 128, 256}) {
            built.merge(bucketModels(t));
        }
        return built;
    }();
    return names;
}

std::set<std::string> bucketModels(int t) {
    switch (t) {
        case 64:
            return fileSet({bertT64File, fusedDiffusionSamplerT64File});
        case 128:
            return fileSet({bertT128File, fusedDiffusionSamplerT128File});
        case 256:
            return fileSet({bertT256File, fusedDiffusionSamplerT256File});
        // Counts are not rounded up to a bucket: 100 gives an empty set, not the 128 pair.
        default:
            return {};
    }
}

}  // namespace sonavex::ModelNames::StyleTTS2
