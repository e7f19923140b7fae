/*
 * Builds each grapheme-to-phoneme model's set of file names on the first call and hands out a
 * reference to that same set afterwards.
 */
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& MultilingualG2P::requiredModels() {
    static const auto names = fileSet({encoderFile, decoderFile});
    return names;
}

const std::set<std::string>& G2P::requiredModels() {
    static const auto names = fileSet({encoderFile, decoderFile, vocabularyFile});
    return names;
}

}  // namespace sonavex::ModelNames
