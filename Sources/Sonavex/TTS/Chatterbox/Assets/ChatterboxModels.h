#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

namespace sonavex {

// The loaded multilingual Chatterbox bundle: the language model's prefill and stateful decode,
// the flow model and the vocoder (CPU and GPU), the text tokenizer, the embedding tables and the
// default voice, all read from one repository folder, "chatterbox-multilingual" below the cache
// root. A value of shared, read-only parts: copies are cheap and requests may share it.
struct ChatterboxModels {
    std::shared_ptr<const platform::ml::MLModel> prefill;
    std::shared_ptr<const platform::ml::MLModel> decode;
    std::shared_ptr<const platform::ml::MLModel> flow;
    std::shared_ptr<const platform::ml::MLModel> vocoder;
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
    std::filesystem::path repoDir;

    // Tests the three auxiliary files then the four models for existence, stopping at the first
    // missing one. When one is missing: "Downloading Chatterbox Multilingual CoreML assets from
    // HuggingFace…", the hub's download of the repository into `directory` (the synthesis cache
    // root's "Models" when absent) with the caller's progress, then the missing auxiliary files
    // fetched one by one; otherwise "Chatterbox assets found in cache at <folder>". Then the four
    // models load and the auxiliary files are read, all through the hub's recovery: when the
    // auxiliary files do not read (with the lines of ChatterboxAuxAssets::Repair), or a model in
    // place is one no runtime reads, the folder is deleted, brought again as above and loaded
    // once more. Every error is thrown as it comes; nothing loaded is kept after a failure.
    // Runs on the caller's thread.
    static ChatterboxModels load(const std::optional<std::filesystem::path>& directory = {},
                                 const DownloadProgressHandler& progressHandler = {});

    // Category "ChatterboxModels".
    static const AppLogger& logger();
};

}  // namespace sonavex
