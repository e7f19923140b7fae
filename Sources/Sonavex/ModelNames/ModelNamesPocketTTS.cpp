/*
 * Chooses the compiled model files a Pocket language pack needs for a precision and a placement.
 * The shorter overloads of requiredModels forward to the longest one, which holds the sets. The
 * overload without arguments keeps its set for later calls, while the others build a fresh one
 * each time.
 */
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames::PocketTTS {

using support::fileSet;

std::string_view flowlmStepFile(PocketTtsPrecision precision) {
    switch (precision) {
        case PocketTtsPrecision::fp16:
            return "flowlm_step.mlmodelc";
        case PocketTtsPrecision::int8:
            return flowlmStepV2File;
    }
    return "flowlm_step.mlmodelc";
}

const std::set<std::string>& requiredModels() {
    static const auto names = requiredModels(PocketTtsPrecision::fp16);
    return names;
}

std::set<std::string> requiredModels(PocketTtsPrecision precision) {
    return requiredModels(precision, PocketTtsModelPlacement::gpu);
}

std::set<std::string> requiredModels(PocketTtsPrecision precision,
                                     PocketTtsModelPlacement placement) {
    switch (placement) {
        case PocketTtsModelPlacement::gpu:
            return fileSet({condPrefillFile, flowlmStepFile(precision), flowDecoderFusedFile,
                            mimiDecoderFile, constantsBinDir});
        case PocketTtsModelPlacement::ane:
            return fileSet({condPrefillAneFile, flowlmStepAneFile, flowDecoderFusedFile,
                            mimiDecoderFile, constantsBinDir});
        // One state model takes the place of the prefill, step and flow decoder files of the other
        // placements.
        case PocketTtsModelPlacement::aneState:
            return fileSet({pocketStateFile, mimiDecoderFile, constantsBinDir});
    }
    // Reached only by a value outside the enumerators; the gpu case returns, so the recursion is
    // one level deep.
    return requiredModels(precision, PocketTtsModelPlacement::gpu);
}

}  // namespace sonavex::ModelNames::PocketTTS
