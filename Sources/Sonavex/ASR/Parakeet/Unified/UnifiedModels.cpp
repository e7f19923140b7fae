/*
 * Loads, holds and drops the models and vocabulary of a unified recognizer. load() fills the
 * members of one instance from a folder, each as it succeeds, so a failure midway leaves the
 * earlier ones set. fetchAndLoad() is static and fills no instance itself: it works out the folder
 * and the files needed, and leaves the loading to the callback it is given.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedModels.h"

#include <exception>

#include "Sonavex/ModelNames/ModelNamesStreaming.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
namespace Names = ModelNames::ParakeetUnified;

MLModelConfiguration UnifiedModels::defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

MLModelConfiguration UnifiedModels::encoderConfiguration(
    UnifiedEncoderPrecision precision, const MLModelConfiguration& configuration) {
    // Only the pairing of int8 with all compute units is replaced. An fp16 encoder or a narrower
    // choice of units keeps the caller's configuration.
    if (precision == UnifiedEncoderPrecision::int8 &&
        configuration.computeUnits == MLComputeUnits::all) {
        // Starting afresh means that other settings in the caller's configuration do not carry
        // over.
        MLModelConfiguration neuralEngine;
        neuralEngine.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
        return neuralEngine;
    }
    return configuration;
}

void UnifiedModels::load(const fs::path& folder, const std::string& encoderFile,
                         UnifiedEncoderPrecision precision,
                         const MLModelConfiguration& configuration, const AppLogger& logger) {
    // The decoder and joint use this instead of `configuration`, so the caller's choice of compute
    // units reaches the encoder alone.
    MLModelConfiguration cpuOnly;
    cpuOnly.computeUnits = MLComputeUnits::cpuOnly;
    try {
        encoder = platform::ml::MLModel::load(folder / encoderFile,
                                              encoderConfiguration(precision, configuration));
    } catch (const std::exception& error) {
        if (precision == UnifiedEncoderPrecision::int8) {
            logger.error(
                "int8 unified encoder failed to load. On some A-series chips (A16 verified) it "
                "cannot build an execution plan on any compute unit even from an intact download "
                "\xE2\x80\x94 retry with encoderPrecision: .fp16 (issue #828). Underlying error: " +
                std::string(error.what()));
        }
        // A bare throw passes on the original exception with its own type, which throwing `error`
        // would cut down to std::exception.
        throw;
    }
    decoder = platform::ml::MLModel::load(folder / std::string(Names::decoderFile), cpuOnly);
    jointDecision =
        platform::ml::MLModel::load(folder / std::string(Names::jointDecisionFile), cpuOnly);
    // emplace() destroys an earlier tokenizer before building the new one, so a vocabulary that
    // fails to load leaves none. The models above are replaced only once their successors have
    // loaded.
    tokenizer.emplace(folder / std::string(Names::vocab));
}

// This gives up only the references held here; a UnifiedRnntDecoder built from the decoder and
// joint keeps its own and so keeps them alive.
void UnifiedModels::release() {
    encoder.reset();
    decoder.reset();
    jointDecision.reset();
    tokenizer.reset();
}

void UnifiedModels::fetchAndLoad(const std::optional<fs::path>& baseFolder,
                                 const std::string& encoderFile,
                                 const std::optional<std::string>& variant,
                                 const DownloadProgressHandler& progressHandler,
                                 const std::function<void(const fs::path&)>& load) {
    // value_or() takes its argument by value, so the default directory is looked up even when a
    // base folder is given.
    const fs::path base = baseFolder.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
    const fs::path modelFolder = base / std::string(folderName(Repo::parakeetUnified));
    // Only the chosen encoder file is listed, so the other encoders are not required.
    const std::set<std::string> required = {encoderFile, std::string(Names::decoderFile),
                                            std::string(Names::jointDecisionFile),
                                            std::string(Names::vocab)};
    // The lambda borrows `load` and `modelFolder`, so it must not be kept beyond this call.
    // Recovery can mean loading again, so `load` should bear being run twice; UnifiedModels::load
    // does, as it overwrites its members.
    ModelHub::loadWithRecovery(Repo::parakeetUnified, base, required, variant, DownloadConfig{},
                               progressHandler, [&] { load(modelFolder); });
}

}  // namespace sonavex
