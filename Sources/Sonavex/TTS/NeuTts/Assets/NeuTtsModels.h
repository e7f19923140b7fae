#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

namespace sonavex {

// The NeuTTS models, tokenizer and speaker references, all in one folder: "neutts-2e" inside
// the models root (the caller's folder, else the synthesis cache root + "Models"). Loaded once
// by the manager and then only read, so a value shares them with every synthesis.
struct NeuTtsModels {
    // The prefill language model (768-token window, 2048-position cache), run on all units.
    std::shared_ptr<platform::ml::MLModel> prefill;
    // The stateful decode language model, run on the CPU and GPU.
    std::shared_ptr<platform::ml::MLModel> decode;
    // The NeuCodec decoder, run on the CPU and Neural Engine.
    std::shared_ptr<platform::ml::MLModel> codec;
    std::shared_ptr<const NeuTtsBpeTokenizer> tokenizer;
    // The folder holding every NeuTTS file.
    std::filesystem::path repoDir;

    // The files the folder must hold, in the order they are looked for: the three models,
    // "tokenizer.json", then "samples/" + speaker + ".json" for each preset speaker.
    static std::vector<std::string> requiredFiles();

    // Brings the folder up to date and loads it. When every required file is there it logs
    // "NeuTTS-2E assets found in cache at " + the folder and asks nothing of the network.
    // Otherwise it logs "Downloading NeuTTS-2E CoreML assets from HuggingFace…", runs the hub
    // download (the progress handler's only use), then fetches each missing speaker file alone
    // from the repository's "main" revision with a plain GET, writing it atomically only when
    // its body decodes as a speaker reference. Then it loads the prefill, decode and codec
    // models and the tokenizer, in that order. Errors pass on unchanged: the cache root's, the
    // hub's (no speaker file is then fetched), ModelRegistry::Error::invalidURL,
    // AssetDownloader::Error::invalidResponse naming "neutts samples/" + speaker + ".json" with
    // the status (a 2xx body that is no speaker reference also counts as one, with its status;
    // −1 when the answer is not HTTP), the file system's, the model runtime's, the tokenizer's.
    // Speakers fetched before a failure keep their files. The load goes through the hub's
    // recovery: when a model in place is one no runtime reads, the folder is deleted, brought
    // again as above and loaded once more, whose errors pass on.
    static NeuTtsModels load(const std::optional<std::filesystem::path>& directory,
                             const DownloadProgressHandler& progressHandler = {});
};

}  // namespace sonavex
