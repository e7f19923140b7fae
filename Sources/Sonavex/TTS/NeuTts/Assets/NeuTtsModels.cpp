/*
 * Brings the NeuTTS files into one folder and loads them as a value of shared models.
 * requiredFiles names what must be there, ModelBundle works from that list, and
 * ensureSpeakerReferences is handed to it to fetch the speaker files that are still missing. When
 * the folder is ready, the bundle passes it to the loading lambda, possibly a second time after a
 * recovery.
 */
#include "Sonavex/TTS/NeuTts/Assets/NeuTtsModels.h"

#include <exception>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/HubFile.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

const AppLogger& neuTtsModelsLogger() {
    static const AppLogger logger("NeuTtsModels");
    return logger;
}

// The path is relative and serves the repository and the local folder alike: "emily" gives
// "samples/emily.json". The required list, the presence test and the fetch all build it here, so
// they cannot drift apart.
std::string speakerFilePath(std::string_view speaker) {
    return "samples/" + std::string(speaker) + ".json";
}

// One speaker file from the repository's "main" revision, kept only when it is a speaker
// reference: an error page served with a success status never takes the file's place.
void fetchSpeakerReference(const fs::path& repoDir, std::string_view speaker) {
    const std::string path = speakerFilePath(speaker);
    const std::string label = "neutts " + path;
    HubFile::fetchToFile(
        {.repo = Repo::neuTts, .path = path, .description = label}, repoDir / path,
        [&label](std::string_view body, int statusCode) {
            // The decoded reference is thrown away; what counts is whether decoding throws. The
            // decoding error becomes a download error with the status, so callers see a bad body
            // as a bad response.
            try {
                NeuTtsPrompt::decodeSpeakerReference(body, label);
            } catch (const NeuTtsPrompt::SpeakerReferenceError&) {
                throw AssetDownloader::Error::invalidResponse(label, statusCode);
            }
        },
        neuTtsModelsLogger());
}

// Speaker files already in place are not fetched again, so a run after a partial failure picks up
// where the last one stopped. The first fetch that throws ends the loop.
void ensureSpeakerReferences(const fs::path& repoDir) {
    platform::files::createDirectory(repoDir / "samples");
    for (const std::string_view speaker : NeuTtsConstants::speakers) {
        if (!platform::files::fileExists(repoDir / speakerFilePath(speaker)))
            fetchSpeakerReference(repoDir, speaker);
    }
}

std::shared_ptr<platform::ml::MLModel> loadNeuTtsModel(const fs::path& path, MLComputeUnits units) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    return platform::ml::MLModel::load(path, configuration);
}

}  // namespace

// The speaker entries come from the same constant that drives the fetch, so a speaker added there
// becomes both required and fetched.
std::vector<std::string> NeuTtsModels::requiredFiles() {
    const auto& models = ModelNames::NeuTts::requiredModels();
    std::vector<std::string> files(models.begin(), models.end());
    files.emplace_back(ModelNames::NeuTts::tokenizerFile);
    for (const std::string_view speaker : NeuTtsConstants::speakers)
        files.push_back(speakerFilePath(speaker));
    return files;
}

NeuTtsModels NeuTtsModels::load(const std::optional<fs::path>& directory,
                                const DownloadProgressHandler& progressHandler) {
    const auto required = requiredFiles();
    // The cache directory is only asked for when the caller gives no folder, so a caller with its
    // own folder never meets the cache root's errors.
    const ModelBundle bundle(
        {.repo = Repo::neuTts,
         .root = directory ? *directory : TtsCacheDirectory::ensureModels(),
         .requiredFiles = {required.begin(), required.end()},
         .variant = std::nullopt,
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresentAt = "NeuTTS-2E assets found in cache at ",
                   .downloading = "Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026"},
         .fetchBeside = ensureSpeakerReferences},
        neuTtsModelsLogger());
    return bundle.loadWithRecovery(
        ModelBundle::Recovery{.progressHandler = progressHandler}, [](const fs::path& repoDir) {
            // The value is filled locally and returned only after the last load succeeds, so an
            // error part-way leaves the caller no half-filled set. The lambda depends on nothing
            // but the folder, which lets it run again after a recovery.
            NeuTtsModels models;
            models.prefill =
                loadNeuTtsModel(repoDir / ModelNames::NeuTts::prefillFile, MLComputeUnits::all);
            models.decode = loadNeuTtsModel(repoDir / ModelNames::NeuTts::decodeFile,
                                            MLComputeUnits::cpuAndGPU);
            models.codec = loadNeuTtsModel(repoDir / ModelNames::NeuTts::codecFile,
                                           MLComputeUnits::cpuAndNeuralEngine);
            models.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(
                repoDir / ModelNames::NeuTts::tokenizerFile);
            models.repoDir = repoDir;
            return models;
        });
}

}  // namespace sonavex
