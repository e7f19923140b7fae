/*
 * Maps a model version and encoder precision to file names, a cache folder and a hub variant, and
 * tests whether those files are on disk. The existence test ties the rest together: it turns the
 * given folder into the version's own folder, then looks there for the required model folders and
 * the vocabulary. The functions keep no state, and the disk is only looked at, never written.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelFiles.h"

#include <algorithm>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex::AsrModelFiles {

namespace fs = std::filesystem;

namespace {

namespace ASRFiles = ModelNames::ASR;
namespace JapaneseFiles = ModelNames::TDTJa;

// The version whose cache folder the path names, the first of the search order that it
// contains; v3 when it names none.
AsrModelVersion versionNamedIn(const fs::path& folder) {
    // The order decides when a path contains several of the names, for instance when one folder
    // name is part of another: the earlier entry wins, so a longer name has to stand before a
    // shorter one it contains.
    static constexpr AsrModelVersion searchOrder[] = {
        AsrModelVersion::tdtCtc110m, AsrModelVersion::v2,    AsrModelVersion::v3,
        AsrModelVersion::vellix,     AsrModelVersion::ultra, AsrModelVersion::quorin2,
        AsrModelVersion::tdtJa,
    };
    // Both sides are lowercased, so the match ignores ASCII case. The whole path is searched, so
    // the name of a parent folder counts too.
    const std::string path = platform::text::lowercasedASCII(folder.string());
    for (const auto version : searchOrder) {
        if (path.find(platform::text::lowercasedASCII(cacheFolderName(version))) !=
            std::string::npos) {
            return version;
        }
    }
    return AsrModelVersion::v3;
}

}  // namespace

const std::set<std::string>& requiredModelNames() {
    return ASRFiles::requiredModels();
}

std::set<std::string> requiredModels(AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision) {
    switch (version) {
        case AsrModelVersion::v2:
            return ASRFiles::requiredModels();
        case AsrModelVersion::v3:
            return ASRFiles::requiredModelsV3(encoderPrecision);
        case AsrModelVersion::vellix:
        case AsrModelVersion::ultra:
        case AsrModelVersion::quorin2:
            // These three ignore the precision: they have one encoder file, and they share the v3
            // joint.
            return {std::string(ASRFiles::preprocessorFile), std::string(ASRFiles::encoderFile),
                    std::string(ASRFiles::decoderFile), std::string(ASRFiles::jointV3File)};
        case AsrModelVersion::tdtCtc110m:
            return ASRFiles::requiredModelsFused();
        case AsrModelVersion::tdtJa:
            return JapaneseFiles::requiredModels();
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

// These names must agree with the set from requiredModels, because the download fetches by these
// names and modelsExist tests by that set. For vellix, both give encoderFile and jointV3File at
// any precision. A fused version still gets an encoder name here, which the download leaves out.
AsrModelFileNames fileNames(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision) {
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

fs::path repoPath(const fs::path& folder, AsrModelVersion version) {
    // The separator has to go first: parent_path() of "/cache/x/" is "/cache/x", which would nest
    // the version's folder inside x, while "/cache/x" gives "/cache" and so a sibling of x.
    return withoutTrailingSeparator(folder).parent_path() / cacheFolderName(version);
}

std::optional<std::string> hubVariant(AsrModelVersion version,
                                      ParakeetEncoderPrecision encoderPrecision) {
    if (version != AsrModelVersion::v3) {
        return std::nullopt;
    }
    return std::string(toString(encoderPrecision));
}

bool modelsExist(const fs::path& folder, AsrModelVersion version,
                 ParakeetEncoderPrecision encoderPrecision) {
    const fs::path versionFolder = repoPath(folder, version);
    const auto required = requiredModels(version, encoderPrecision);
    return std::all_of(required.begin(), required.end(),
                       [&](const std::string& name) {
                           return platform::files::fileExists(versionFolder / name);
                       }) &&
           platform::files::fileExists(versionFolder /
                                       fileNames(version, encoderPrecision).vocabulary);
}

bool modelsExist(const fs::path& folder) {
    return modelsExist(folder, versionNamedIn(folder), ParakeetEncoderPrecision::int8);
}

fs::path defaultCacheDirectory(AsrModelVersion version) {
    return MLModelConfigurationUtils::defaultModelsDirectory(repo(version));
}

}  // namespace sonavex::AsrModelFiles
