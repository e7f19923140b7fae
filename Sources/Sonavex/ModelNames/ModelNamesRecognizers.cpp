/*
 * Builds the sets of file names for four recognizers. The Canary set follows a precision: the two
 * base-name functions at the end choose the encoder and decoder, and compiledModel turns each base
 * name into a file name. The fixed sets are built on their first call and then shared by
 * reference, whereas the functions that take a precision return a set the caller owns.
 */
#include "Sonavex/ModelNames/ModelNamesRecognizers.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::compiledModel;
using support::fileSet;

std::set<std::string> Canary::requiredModels(CanaryPrecision precision) {
    return fileSet({preprocessorFile, compiledModel(encoderBaseName(precision)),
                    compiledModel(decoderBaseName(precision)), projectionFile, vocabularyFile});
}

const std::set<std::string>& CohereTranscribe::requiredModels() {
    // Initialization of a local static runs once even when threads race to the first call, and the
    // returned reference stays valid until the program's static objects are destroyed.
    static const auto names =
        fileSet({encoderCompiledFile, decoderCacheExternalV2CompiledFile, vocab});
    return names;
}

const std::set<std::string>& CohereTranscribe::requiredModelsLegacy() {
    static const auto names =
        fileSet({encoderCompiledFile, decoderCacheExternalCompiledFile, vocab});
    return names;
}

const std::set<std::string>& ParaformerZh::requiredModels() {
    static const auto names = fileSet({preprocessorFile, encoderFile, encoderInt8File,
                                       cifAlphasFile, decoderFile, decoderInt8File});
    return names;
}

const std::set<std::string>& SenseVoice::requiredModels() {
    static const auto names = fileSet({preprocessorFile, encoderFile});
    return names;
}

std::set<std::string> SenseVoice::requiredModels(std::optional<std::string_view> precision) {
    // An empty optional compares unequal to any text, so it needs no check of its own. The match
    // is exact: "INT8" gets the default encoder.
    if (precision == "int8") {
        return fileSet({preprocessorFile, encoderInt8File});
    }
    if (precision == "fp32") {
        return fileSet({preprocessorFile, encoderFp32File});
    }
    return requiredModels();
}

}  // namespace sonavex::ModelNames

namespace sonavex {

std::string_view encoderBaseName(CanaryPrecision precision) {
    namespace Names = ModelNames::Canary;
    switch (precision) {
        case CanaryPrecision::int4:
            return Names::encoderInt4;
        case CanaryPrecision::fp16:
            return Names::encoder;
        case CanaryPrecision::int8:
            return Names::encoderInt8;
    }
    // A value outside the enumerators gets the fp16 name here and in decoderBaseName, so encoder
    // and decoder still match.
    return Names::encoder;
}

std::string_view decoderBaseName(CanaryPrecision precision) {
    namespace Names = ModelNames::Canary;
    switch (precision) {
        case CanaryPrecision::int4:
            return Names::decoderInt4;
        case CanaryPrecision::fp16:
            return Names::decoder;
        case CanaryPrecision::int8:
            return Names::decoderInt8;
    }
    return Names::decoder;
}

}  // namespace sonavex
