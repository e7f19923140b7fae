/*
 * Supplies the file sets of three streaming recognizers and picks encoder files for the unified
 * one. The first two sets are fixed and built once; the unified set is built per call, because its
 * variant text decides whether an offline encoder joins it.
 */
#include "Sonavex/ModelNames/ModelNamesStreaming.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& ParakeetEOU::requiredModels() {
    static const auto names = fileSet({encoderFile, decoderFile, jointFile, vocab});
    return names;
}

const std::set<std::string>& NemotronStreaming::requiredModels() {
    // The int8 encoder's entry includes its "encoder/" folder, so the set holds relative paths,
    // not just bare file names.
    static const auto names = fileSet({preprocessorFile, encoderInt8File, decoderFile, jointFile,
                                       decoderJointFile, tokenizer, metadata});
    return names;
}

std::string ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision precision,
                                                  std::string_view contextSuffix) {
    // With "70_13_13" the int8 result equals streamingEncoderInt8File; fp16 is the build without a
    // precision suffix.
    const std::string stem = "parakeet_unified_encoder_streaming_" + std::string(contextSuffix);
    switch (precision) {
        case UnifiedEncoderPrecision::int8:
            return stem + "_int8.mlmodelc";
        case UnifiedEncoderPrecision::fp16:
            return stem + ".mlmodelc";
    }
    return stem + "_int8.mlmodelc";
}

std::string_view ParakeetUnified::offlineEncoderFile(UnifiedEncoderPrecision precision) {
    switch (precision) {
        case UnifiedEncoderPrecision::int8:
            return offlineEncoderInt8File;
        case UnifiedEncoderPrecision::fp16:
            return offlineEncoderFp16File;
    }
    return offlineEncoderInt8File;
}

std::set<std::string> ParakeetUnified::requiredModels(std::optional<std::string_view> variant) {
    auto names = fileSet({decoderFile, jointDecisionFile, vocab, metadata});
    // "offline" alone selects int8 and "offline-fp16" selects fp16, while "streaming-fp16" leaves
    // the four shared names unchanged.
    if (variant && variant->starts_with("offline")) {
        const auto precision = variant->ends_with("fp16") ? UnifiedEncoderPrecision::fp16
                                                          : UnifiedEncoderPrecision::int8;
        // emplace constructs the std::string from the view, a conversion insert would not do
        // implicitly.
        names.emplace(offlineEncoderFile(precision));
    }
    return names;
}

}  // namespace sonavex::ModelNames
