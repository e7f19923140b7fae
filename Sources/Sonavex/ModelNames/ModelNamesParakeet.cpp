/*
 * Lists the files that each Parakeet layout and the CTC keyword spotter require, and maps an
 * encoder precision to its file. Fixed sets are built once and shared by reference; the v3 set
 * depends on its argument, so it is built anew on each call.
 */
#include "Sonavex/ModelNames/ModelNamesParakeet.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& ASR::requiredModels() {
    static const auto names = fileSet({preprocessorFile, encoderFile, decoderFile, jointFile});
    return names;
}

const std::set<std::string>& ASR::requiredModelsFused() {
    static const auto names = fileSet({preprocessorFile, decoderFile, jointFile});
    return names;
}

// The preprocessor and decoder names are those of the v2 set, but the joint is the v3 one. With
// int4 the encoder becomes "EncoderInt4.mlmodelc".
std::set<std::string> ASR::requiredModelsV3(ParakeetEncoderPrecision precision) {
    return fileSet({preprocessorFile, encoderFileName(precision), decoderFile, jointV3File});
}

std::string_view ASR::vocabulary(Repo) {
    return vocabularyFile;
}

// Unqualified names resolve inside ParakeetOnnx first, so the vocabulary is "vocab.txt" and not
// the JSON file of ASR.
const std::set<std::string>& ParakeetOnnx::transducerFiles() {
    static const std::set<std::string> files{
        std::string(encoderFile), std::string(decoderJointFile), std::string(vocabularyFile)};
    return files;
}

const std::set<std::string>& ParakeetOnnx::ctcFiles() {
    static const std::set<std::string> files{std::string(ctcModelFile),
                                             std::string(vocabularyFile)};
    return files;
}

const std::set<std::string>& CTC::requiredModels() {
    static const auto names = fileSet({melSpectrogramPath, audioEncoderPath});
    return names;
}

// The list reads like that of ASR, but these constants are TDTJa's own: "Decoderv2.mlmodelc" and
// "Jointerv2.mlmodelc".
const std::set<std::string>& TDTJa::requiredModels() {
    static const auto names = fileSet({preprocessorFile, encoderFile, decoderFile, jointFile});
    return names;
}

}  // namespace sonavex::ModelNames

namespace sonavex {

std::string_view encoderFileName(ParakeetEncoderPrecision precision) {
    // The catalogue's own names, so that the precision and the catalogue never disagree.
    switch (precision) {
        case ParakeetEncoderPrecision::int8:
            return ModelNames::ASR::encoderFile;
        case ParakeetEncoderPrecision::int8V2:
            return ModelNames::ASR::encoderV2File;
        case ParakeetEncoderPrecision::int4:
            return ModelNames::ASR::encoderInt4File;
    }
    // A value outside the enumerators gets the int8 encoder.
    return ModelNames::ASR::encoderFile;
}

}  // namespace sonavex
