#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ModelNames/ChatterboxNanoOutputCapacity.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/Nano/Tokenizer/ChatterboxNanoTokenizer.h"

namespace sonavex {

// The loaded Chatterbox Nano bundle for one output capacity: the language model's prefill and
// stateful decode, the capacity's flow model and vocoder (CPU and GPU), the tokenizer, the text
// and speech embedding tables and the default voice, all read from "chatterbox-nano" below the
// cache root. A value of shared, read-only parts: copies are cheap and requests may share it.
struct ChatterboxNanoModels {
    std::shared_ptr<const platform::ml::MLModel> prefill;
    std::shared_ptr<const platform::ml::MLModel> decode;
    std::shared_ptr<const platform::ml::MLModel> flow;
    std::shared_ptr<const platform::ml::MLModel> vocoder;
    ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard;
    std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables::Nano> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
    std::filesystem::path repoDir;

    // Tests the capacity's four models then the five auxiliary files for existence. When one is
    // missing: "Downloading Chatterbox Nano CoreML assets from HuggingFace…", the hub's download
    // of the repository into `directory` (the synthesis cache root's "Models" when absent; the
    // variant "extended" for the extended capacity) with the caller's progress, then the missing
    // auxiliary files fetched one by one; otherwise "Chatterbox Nano assets found in cache at
    // <folder>". Then the four models load and the auxiliary files are read and checked, all
    // through the hub's recovery: when the auxiliary files do not read (with the lines of
    // ChatterboxAuxAssets::Repair), or a model in place is one no runtime reads, the folder is
    // deleted, brought again as above and loaded once more. Every error is thrown as it comes;
    // nothing loaded is kept after a failure. Runs on the caller's thread.
    static ChatterboxNanoModels load(const std::optional<std::filesystem::path>& directory,
                                     ChatterboxNanoOutputCapacity capacity,
                                     const DownloadProgressHandler& progressHandler = {});

    // Category "ChatterboxNanoModels".
    static const AppLogger& logger();
};

}  // namespace sonavex
