#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Shared/Tokenizer.h"
#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The models of the unified Parakeet recognizers, as their folder "parakeet-unified-en-0.6b"
// holds them: an encoder (one streaming encoder per window layout, or the offline encoder), the
// decoder "parakeet_unified_decoder.mlmodelc", the joint decision
// "parakeet_unified_joint_decision_single_step.mlmodelc" and the vocabulary "vocab.json".
struct UnifiedModels {
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> jointDecision;
    std::optional<Tokenizer> tokenizer;

    // CPU and Neural Engine, low-precision accumulation on the GPU allowed: the encoder's
    // configuration when the recognizer is given none.
    static platform::ml::MLModelConfiguration defaultConfiguration();

    // The encoder's configuration: `configuration`, except that an int8 encoder given every
    // compute unit runs on the CPU and Neural Engine alone (a fresh configuration).
    static platform::ml::MLModelConfiguration encoderConfiguration(
        UnifiedEncoderPrecision precision, const platform::ml::MLModelConfiguration& configuration);

    // Loads, in order, the encoder file, the decoder and joint (on the CPU only) and the
    // vocabulary from `folder`, keeping each as soon as it has loaded. An int8 encoder that fails
    // to load is logged at error with the way out (the fp16 encoder) before its error is thrown;
    // every other error is thrown as it comes.
    void load(const std::filesystem::path& folder, const std::string& encoderFile,
              UnifiedEncoderPrecision precision,
              const platform::ml::MLModelConfiguration& configuration, const AppLogger& logger);

    // Drops every model and the vocabulary.
    void release();

    // Fetches the encoder file, decoder, joint and vocabulary through the model hub (hub variant
    // `variant`) into the repository's folder below `baseFolder` (the engine's models folder
    // when none), when the cache lacks them, and runs `load` on that folder, with the hub's one
    // recovery from a damaged cache.
    static void fetchAndLoad(const std::optional<std::filesystem::path>& baseFolder,
                             const std::string& encoderFile,
                             const std::optional<std::string>& variant,
                             const DownloadProgressHandler& progressHandler,
                             const std::function<void(const std::filesystem::path&)>& load);
};

}  // namespace sonavex
