#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"

namespace sonavex {

// One multilingual model folder loaded once, to be attached to any number of recognizers, each
// of which keeps its own per-stream state. Copies share the same model objects and tokenizer,
// which are only read after the preload.
struct SharedNemotronMultilingualModels {
    // The encoder, the decode models found and the batched joint's speculative width.
    NemotronMultilingualDecodeModels models;
    // The encoder keeps its caches in model state.
    bool encoderIsStateful = false;
    NemotronMultilingualStreamingConfig config;
    std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
    platform::ml::MLModelConfiguration mlConfiguration;

    // Loads the folder: "metadata.json" (refused when it cannot stream), the encoder, the bare
    // networks, B2, else B3, else B1, the batched joint (its units overridable through
    // "SONAVEX_JOINT_BATCHED_CU"), then "tokenizer.json". Each model is taken compiled, or its
    // package is compiled for this preload alone (the compiled copy is removed once loaded).
    // Without a configuration, CPU and Neural Engine with low-precision accumulation allowed.
    // Fails with ASRError processingFailed for a missing metadata file or encoder, no decode
    // path, or the batched joint without both bare networks; load, compile and tokenizer errors
    // pass through. Nothing partial is returned.
    static SharedNemotronMultilingualModels preloadShared(
        const std::filesystem::path& folder,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt);
};

}  // namespace sonavex
