/*
 * Maps a recognizer version, and for v3 the encoder precision as well, to the set of model files
 * it needs, the names of its encoder, decoder, joint and vocabulary, and its cache folder beside a
 * given one. The tdtJa version draws on a set of names of its own, the other versions on the
 * shared ASR names. The logger is the one piece of state kept between calls.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ModelNamesParakeet.h"

namespace sonavex {

namespace {

namespace ASRFiles = ModelNames::ASR;
namespace JapaneseFiles = ModelNames::TDTJa;

}  // namespace

// Built on the first call and shared from then on; the language makes that first construction
// thread-safe.
const AppLogger& AsrModels::logger() {
    static const AppLogger bundleLogger("AsrModels");
    return bundleLogger;
}

const std::set<std::string>& AsrModels::requiredModelNames() {
    return ASRFiles::requiredModels();
}

std::set<std::string> AsrModels::getRequiredModels(AsrModelVersion version,
                                                   ParakeetEncoderPrecision encoderPrecision) {
    switch (version) {
        case AsrModelVersion::v2:
            return ASRFiles::requiredModels();
        case AsrModelVersion::v3:
            return ASRFiles::requiredModelsV3(encoderPrecision);
        // These three have one fixed encoder file, so the precision plays no part in their set.
        case AsrModelVersion::vellix:
        case AsrModelVersion::ultra:
        case AsrModelVersion::quorin2:
            return {std::string(ASRFiles::preprocessorFile), std::string(ASRFiles::encoderFile),
                    std::string(ASRFiles::decoderFile), std::string(ASRFiles::jointV3File)};
        case AsrModelVersion::tdtCtc110m:
            return ASRFiles::requiredModelsFused();
        case AsrModelVersion::tdtJa:
            return JapaneseFiles::requiredModels();
    }
    // Each case above returns, so only a value that none of them names gets here.
    return {};
}

AsrModels::FileNames AsrModels::getModelFileNames(AsrModelVersion version,
                                                  ParakeetEncoderPrecision encoderPrecision) {
    if (version == AsrModelVersion::tdtJa) {
        return {std::string(JapaneseFiles::encoderFile), std::string(JapaneseFiles::decoderFile),
                std::string(JapaneseFiles::jointFile), std::string(JapaneseFiles::vocabularyFile)};
    }
    const auto encoder =
        version == AsrModelVersion::v3 ? encoderFileName(encoderPrecision) : ASRFiles::encoderFile;
    const auto joint = isV3Family(version) ? ASRFiles::jointV3File : ASRFiles::jointFile;
    return {std::string(encoder), std::string(ASRFiles::decoderFile), std::string(joint),
            std::string(ASRFiles::vocabularyFile)};
}

std::filesystem::path AsrModels::repoPath(const std::filesystem::path& folder,
                                          AsrModelVersion version) {
    // A trailing separator would make the folder its own parent.
    const auto named = folder.has_filename() ? folder : folder.parent_path();
    // Replaces the last folder name with the version's: "/models/a" and "/models/a/" both have
    // "/models" as the parent used here.
    return named.parent_path() / cacheFolderName(version);
}

}  // namespace sonavex
