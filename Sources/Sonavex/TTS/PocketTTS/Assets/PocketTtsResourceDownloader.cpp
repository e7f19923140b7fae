/*
 * Brings the Pocket models, encoders and voice files into the local cache and returns where they
 * lie. The bundle builders only describe a download: which files must be present, how to fetch
 * them and what to do beside or after that; the ensure functions run it and turn the result into a
 * path. Small constant files are fetched one at a time, each only when absent and each with a body
 * check. Failures are graded: some reach the caller, while others are logged and leave an optional
 * file missing. Local paths below the repository folder mirror the remote ones, so one relative
 * path serves both sides.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsResourceDownloader.h"

#include <exception>
#include <set>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelCache.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsPackFetch.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex::PocketTtsResourceDownloader {

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;
namespace names = ModelNames::PocketTTS;
using PocketTtsPackFetch::fetchRepositoryFile;

constexpr std::string_view repositoryFolder = "pocket-tts";
constexpr std::string_view versionFolder = "v2.1";
constexpr std::string_view bosBeforeVoiceFile = "bos_before_voice.bin";
constexpr std::int64_t bosBeforeVoiceValues = 1024;
// Four bytes for each of 32,768 values, 131,072 bytes in all.
constexpr std::int64_t projectionBytes = 32768 * 4;
// The longest file name the file systems take, less ".safetensors".
constexpr std::size_t longestVoiceName = 255 - 12;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsResourceDownloader");
    return instance;
}

std::string languageName(PocketTtsLanguage language) {
    return std::string(toString(language));
}

// Used for log text only; a value other than int8 reads as fp16.
std::string precisionName(PocketTtsPrecision precision) {
    return precision == PocketTtsPrecision::int8 ? "int8" : "fp16";
}

// A given directory replaces only the base, and the two sub-folders are appended either way. The
// default cache directory is requested only when no directory is given.
fs::path repositoryRoot(const std::optional<fs::path>& directory) {
    const fs::path base = directory ? *directory : TtsCacheDirectory::ensure();
    return base / PocketTtsConstants::defaultModelsSubdirectory / repositoryFolder;
}

// An exception_ptr cannot be inspected directly, so the error is thrown again here to reach its
// text. Something not derived from std::exception still gets a description.
std::string descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

// The flow-LM bundle of the precision not asked for; the placement plays no part.
void removeUnusedFlowlmVariant(const fs::path& languageRoot, PocketTtsPrecision keeping) {
    // Keeping fp16 names the int8 bundle for removal, and keeping int8 names the fp16 one.
    // Switching precision back later therefore means another download.
    const std::string unused(names::flowlmStepFile(
        keeping == PocketTtsPrecision::fp16 ? PocketTtsPrecision::int8 : PocketTtsPrecision::fp16));
    const fs::path bundle = languageRoot / unused;
    if (!files::fileExists(bundle)) {
        return;
    }
    // A bundle that cannot be deleted is logged and left in place, so the cleanup does not fail
    // the pack download around it.
    try {
        files::removeItem(bundle);
        logger().info("Removed unused PocketTTS variant on disk: " + unused);
    } catch (const std::exception& error) {
        logger().warning("Failed to remove unused PocketTTS variant " + unused + ": " +
                         error.what());
    }
}

// Compares counts of four-byte values: a body of 4,096 bytes gives 1,024 and passes, one of 4,092
// gives 1,023 and throws with both counts.
void checkBosBeforeVoice(std::string_view body) {
    const auto values = static_cast<std::int64_t>(body.size() / 4);
    if (values != bosBeforeVoiceValues) {
        throw PocketTtsConstantsLoader::LoadError::invalidSize("bos_before_voice",
                                                               bosBeforeVoiceValues, values);
    }
}

// The model store reads the projection files only at exactly 32,768 floats.
PocketTtsPackFetch::BodyCheck projectionCheck(std::string fileName) {
    // The closure owns its copy of the name, so the check can outlive this call. It compares
    // bytes, not values, so a body of 131,073 bytes is refused too.
    return [fileName = std::move(fileName)](std::string_view body) {
        if (static_cast<std::int64_t>(body.size()) != projectionBytes) {
            throw PocketTTSError::processingFailed(
                "PocketTTS projection file " + fileName + " has " + std::to_string(body.size()) +
                " bytes, expected " + std::to_string(projectionBytes));
        }
    };
}

// Does nothing when the file exists, without looking at its content. Errors pass to the caller,
// which decides whether they matter.
void ensureBosBeforeVoice(PocketTtsLanguage language, const fs::path& languageRoot) {
    const fs::path constants = languageRoot / names::constantsBinDir;
    if (files::fileExists(constants / bosBeforeVoiceFile)) {
        return;
    }
    files::createDirectory(constants, true);
    const std::string name(bosBeforeVoiceFile);
    logger().info("Backfilling bos_before_voice.bin for cached " + languageName(language) +
                  " pack...");
    // The size check has to run before the write: a wrong body on disk would satisfy the existence
    // test above on the next call and never be replaced.
    const std::size_t bytes = fetchRepositoryFile(packFolder(language) + "/constants_bin/" + name,
                                                  name + " (" + languageName(language) + ")",
                                                  constants / name, checkBosBeforeVoice, logger());
    logger().info("Wrote bos_before_voice.bin (" + std::to_string(bytes) + " bytes)");
}

// Best effort: a failure of the directory, the fetch or the check ends in a debug line, and the
// caller sees no difference. The file then stays absent, so the next call tries again.
void ensureSpeakerProjWeight(PocketTtsLanguage language, const fs::path& languageRoot) {
    const fs::path constants = languageRoot / names::constantsBinDir;
    const std::string name(names::speakerProjWeightFile);
    if (files::fileExists(constants / name)) {
        return;
    }
    try {
        files::createDirectory(constants, true);
        const std::size_t bytes =
            fetchRepositoryFile(packFolder(language) + "/constants_bin/" + name,
                                name + " (" + languageName(language) + ")", constants / name,
                                projectionCheck(name), logger());
        logger().info("Backfilled speaker_proj_weight.bin for " + languageName(language) + " (" +
                      std::to_string(bytes) + " bytes)");
    } catch (...) {
        logger().debug("No speaker_proj_weight.bin for " + languageName(language) + " (" +
                       descriptionOf(std::current_exception()) +
                       "); voice cloning there is unaffected or unsupported.");
    }
}

// This file sits at the repository root, not in a language folder, so one copy serves the packs
// that need it. Its remote path is just its name.
void ensureEncoderRecoverPinv(const fs::path& repoDir) {
    const std::string name(names::encoderRecoverPinvFile);
    if (files::fileExists(repoDir / name)) {
        return;
    }
    files::createDirectory(repoDir, true);
    logger().info("Fetching encoder_recover_pinv.bin (voice-clone reprojection)...");
    const std::size_t bytes =
        fetchRepositoryFile(name, name, repoDir / name, projectionCheck(name), logger());
    logger().info("Wrote encoder_recover_pinv.bin (" + std::to_string(bytes) + " bytes)");
}

// Turns a failed fetch into a warning so that the pack itself stays usable. Nothing records the
// failure, and a later call simply tries again.
void tryEnsureEncoderRecoverPinv(const fs::path& repoDir) {
    try {
        ensureEncoderRecoverPinv(repoDir);
    } catch (...) {
        logger().warning(
            "Failed to fetch encoder_recover_pinv.bin: " + descriptionOf(std::current_exception()) +
            ". Non-English live voice cloning will not re-project correctly until it "
            "is available; other paths are unaffected.");
    }
}

// Decides whether a pack gets the extra projection files; packs with another layer count skip
// them.
bool isTwentyFourLayerPack(PocketTtsLanguage language) {
    return transformerLayers(language) == 24;
}

// The path is relative to the repository folder and includes the language folder where there is
// one.
bool isIncomplete(const fs::path& repoDir, const std::string& relativePath) {
    return !ModelCache::incompleteFiles(repoDir, {relativePath}).empty();
}

}  // namespace

// The same string is the remote folder and the local one below the repository root, so changing it
// moves both.
std::string packFolder(PocketTtsLanguage language) {
    return std::string(versionFolder) + "/" + languageName(language);
}

// Builds the description without downloading. The callbacks hold copies of the folder, names and
// options because they run later, after this function's locals are gone.
ModelBundle packBundle(PocketTtsLanguage language, const std::optional<fs::path>& directory,
                       PocketTtsPrecision precision, PocketTtsModelPlacement placement) {
    const fs::path repoDir = repositoryRoot(directory);
    const std::string folder = packFolder(language);
    const std::set<std::string> required = names::requiredModels(precision, placement);
    // Two forms of the same names are needed: the download filter compares bare bundle names,
    // while the required files are paths from the repository folder, such as "v2.1/", the
    // language, "/" and the bundle name.
    std::set<std::string> inRepository;
    for (const auto& name : required) {
        inRepository.insert(folder + "/" + name);
    }
    const std::string pack = languageName(language) + " (" + precisionName(precision) + ")";
    return {{.repo = Repo::pocketTts,
             .root = repoDir.parent_path(),
             .requiredFiles = std::move(inRepository),
             .variant = std::nullopt,
             .presence = BundlePresence::exists,
             .notes = {.alreadyPresent = "PocketTTS " + pack + " models found in cache",
                       .downloading = "Downloading PocketTTS " + pack +
                                      " language pack from HuggingFace (" + folder + ")..."},
             .hubDownload =
                 [folder, required](const fs::path& root, const DownloadProgressHandler& progress) {
                     // The root is the repository folder's parent, so the folder name is added
                     // back here. Only the language folder is requested, not the whole repository.
                     ModelHub::download(
                         Repo::pocketTts, folder, root / repositoryFolder, DownloadConfig{},
                         progress, [&required](const std::string& path) {
                             // The inner lambda refers to the set copied into the enclosing
                             // callback, which lives through the download.
                             return PocketTtsPackFetch::shouldSkipAsset(path, required);
                         });
                 },
             .fetchBeside =
                 [folder, language, precision, placement](const fs::path& repository) {
                     const fs::path languageRoot = repository / folder;
                     removeUnusedFlowlmVariant(languageRoot, precision);
                     // The stateful bundle is not fetched in this step. Its absence is an error
                     // that names the expected path, raised here so that it does not surface later
                     // as a model load failure.
                     if (placement == PocketTtsModelPlacement::aneState) {
                         const fs::path stateModel = languageRoot / names::pocketStateFile;
                         if (!files::fileExists(stateModel)) {
                             throw PocketTTSError::modelNotFound(
                                 std::string(names::pocketStateFile) +
                                 " is required for the `.aneState` placement but is not "
                                 "published upstream. Install the Trial 23 multifunction "
                                 "artifact (pocket_flowlm_mf_state.mlmodelc) at " +
                                 stateModel.string() + ".");
                         }
                     }
                     if (isTwentyFourLayerPack(language)) {
                         tryEnsureEncoderRecoverPinv(repository);
                     }
                 },
             .updatePresent =
                 [folder, language, precision](const fs::path& repository) {
                     // The steps for a pack already in the cache, which may lack constant files
                     // that a new download brings along. The cleanup runs here as well, so a
                     // change of precision also takes effect without a download.
                     const fs::path languageRoot = repository / folder;
                     removeUnusedFlowlmVariant(languageRoot, precision);
                     // Caught on its own so that a failed backfill does not keep the projection
                     // files below from being tried.
                     try {
                         ensureBosBeforeVoice(language, languageRoot);
                     } catch (...) {
                         logger().warning("Failed to backfill bos_before_voice.bin for " +
                                          languageName(language) + ": " +
                                          descriptionOf(std::current_exception()) +
                                          ". Cloned-voice v1 prefill will fail until this file "
                                          "is available; shipped snapshot voices are unaffected.");
                     }
                     if (isTwentyFourLayerPack(language)) {
                         // Both calls swallow their own errors, so neither needs a handler here
                         // and the second runs even if the first got nothing.
                         ensureSpeakerProjWeight(language, languageRoot);
                         tryEnsureEncoderRecoverPinv(repository);
                     }
                 }},
            logger()};
}

// The path returned is the language root, the folder that ensureVoice expects as its own argument.
fs::path ensureModels(PocketTtsLanguage language, const std::optional<fs::path>& directory,
                      PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                      const DownloadProgressHandler& progressHandler) {
    return packBundle(language, directory, precision, placement).download(false, progressHandler) /
           packFolder(language);
}

// The shared encoder lies at the repository root and depends on neither language nor precision, so
// a single copy serves callers of different languages.
ModelBundle mimiEncoderBundle(const std::optional<fs::path>& directory) {
    const fs::path repoDir = repositoryRoot(directory);
    return {{.repo = Repo::pocketTts,
             .root = repoDir.parent_path(),
             .requiredFiles = {std::string(names::mimiEncoderFile)},
             .variant = std::nullopt,
             .presence = BundlePresence::exists,
             .notes = {.alreadyPresent = "Mimi encoder found in cache",
                       .downloading = "Downloading Mimi encoder for voice cloning..."},
             .hubDownload =
                 [](const fs::path& root, const DownloadProgressHandler&) {
                     const fs::path repository = root / repositoryFolder;
                     files::createDirectory(repository, true);
                     // No progress handler is passed on, so this download reports none.
                     ModelHub::download(Repo::pocketTts, std::string(names::mimiEncoderFile),
                                        repository);
                 }},
            logger()};
}

fs::path ensureMimiEncoder(const std::optional<fs::path>& directory) {
    const fs::path encoder =
        mimiEncoderBundle(directory).download(false, {}) / names::mimiEncoderFile;
    // Checked again after the download returns, so the caller gets either a path that exists or an
    // exception, not a path to nothing.
    if (!files::fileExists(encoder)) {
        throw PocketTTSError::downloadFailed("Failed to download Mimi encoder model");
    }
    return encoder;
}

// Describes the encoder inside a language folder. It asks for complete presence where the other
// two bundles ask only for existence, so files missing inside the bundle count.
ModelBundle packMimiEncoderBundle(PocketTtsLanguage language,
                                  const std::optional<fs::path>& directory) {
    const fs::path repoDir = repositoryRoot(directory);
    const std::string name = languageName(language);
    const std::string relativePath =
        packFolder(language) + "/" + std::string(names::mimiEncoderV3File);
    return {{.repo = Repo::pocketTts,
             .root = repoDir.parent_path(),
             .requiredFiles = {relativePath},
             .variant = std::nullopt,
             .presence = BundlePresence::complete,
             .notes = {.downloading = "Downloading per-language Mimi encoder for " + name +
                                      " voice cloning..."},
             .hubDownload =
                 [name, relativePath](const fs::path& root, const DownloadProgressHandler&) {
                     const fs::path repository = root / repositoryFolder;
                     files::createDirectory(repository, true);
                     ModelHub::download(Repo::pocketTts, relativePath, repository);
                     // A resumed download can leave the bundle short; one clean fetch follows.
                     if (isIncomplete(repository, relativePath)) {
                         logger().warning("Per-language Mimi encoder bundle for " + name +
                                          " is corrupt after resume; clearing and "
                                          "re-downloading once...");
                         try {
                             // The leftovers go first so that the second download does not build
                             // on them. That download is not checked here; ensurePackMimiEncoder
                             // tests completeness afterwards.
                             files::removeItemIfPresent(repository / relativePath);
                         } catch (const std::exception&) {
                             // The second download overwrites what could not be deleted.
                         }
                         ModelHub::download(Repo::pocketTts, relativePath, repository);
                     }
                 }},
            logger()};
}

// Has three outcomes: the encoder's path, nullopt when the caller should use the shared encoder,
// or an exception for a cancelled download.
std::optional<fs::path> ensurePackMimiEncoder(PocketTtsLanguage language,
                                              const std::optional<fs::path>& directory) {
    const std::string name = languageName(language);
    try {
        const ModelBundle encoder = packMimiEncoderBundle(language, directory);
        const fs::path repoDir = encoder.download(false, {});
        // A download that returns normally does not prove the bundle whole, since the repeat fetch
        // may also fall short.
        if (!encoder.isComplete(repoDir)) {
            logger().warning("Per-language Mimi encoder unavailable or incomplete for " + name +
                             "; falling back to the shared encoder + reprojection (#793).");
            return std::nullopt;
        }
        return repoDir / packFolder(language) / names::mimiEncoderV3File;
    } catch (...) {
        const auto error = std::current_exception();
        // Cancellation must leave as an exception. Reported as nullopt, it would send the caller
        // on to the shared encoder and perhaps another download after the user had stopped.
        if (RetryPolicy::isCancellation(error)) {
            // A bare throw passes on the exception being handled, with its type intact.
            throw;
        }
        logger().warning("Failed to fetch per-language Mimi encoder for " + name + ": " +
                         descriptionOf(error) +
                         ". Falling back to the shared encoder + reprojection (#793).");
        return std::nullopt;
    }
}

// Fetches the voice file when absent, then loads it from disk in either case. An unusable name is
// refused before a path is built or a request sent.
PocketTtsVoiceData ensureVoice(std::string_view voice, PocketTtsLanguage language,
                               const fs::path& languageRoot) {
    const std::string sanitized = PocketTtsConstantsLoader::sanitizedVoiceName(voice);
    if (sanitized.empty()) {
        throw PocketTTSError::processingFailed("Invalid voice name: " + std::string(voice));
    }
    // The limit is 243 bytes: with the 12 of ".safetensors" that makes exactly 255, while a name
    // of 244 is refused.
    if (sanitized.size() > longestVoiceName) {
        throw PocketTTSError::processingFailed("Invalid voice name: too long (" +
                                               std::to_string(sanitized.size()) + " bytes)");
    }
    const std::string fileName = sanitized + ".safetensors";
    const fs::path constants = languageRoot / names::constantsBinDir;
    // Only existence is tested, so a file already there gets no check until loadVoice reads it
    // below.
    if (!files::fileExists(constants / fileName)) {
        const std::string name = languageName(language);
        logger().info("Downloading voice '" + sanitized + "' for " + name + " from HuggingFace (" +
                      fileName + ")...");
        files::createDirectory(constants, true);
        const std::size_t bytes = fetchRepositoryFile(
            packFolder(language) + "/constants_bin/" + fileName,
            sanitized + " voice prompt (" + name + ")", constants / fileName,
            [&sanitized](std::string_view body) {
                // The parsed snapshot is discarded; what counts is whether parsing throws. A body
                // that is not a valid voice is thus never written, and the next call fetches it
                // anew.
                PocketTtsConstantsLoader::voiceCacheSnapshot(body, sanitized);
            },
            logger());
        // Whole division, so 1,535 bytes are logged as 1 KB.
        logger().info("Downloaded voice '" + sanitized + "' (" + std::to_string(bytes / 1024) +
                      " KB)");
    }
    // The loader gets the name as the caller gave it, not the cleaned one, together with the
    // language root rather than the file's path.
    return PocketTtsConstantsLoader::loadVoice(voice, languageRoot);
}

}  // namespace sonavex::PocketTtsResourceDownloader
