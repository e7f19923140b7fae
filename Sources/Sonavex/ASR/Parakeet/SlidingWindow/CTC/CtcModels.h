#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModelVariant.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The CTC vocabulary of a keyword-spotting model pair: token id to token text.
using CtcVocabulary = std::map<std::int64_t, std::string>;

// A loaded CTC keyword-spotting model pair with its vocabulary. Immutable once made; copies
// share the loaded models, which go with the last copy.
//
// The variant's folder in the model cache holds "MelSpectrogram.mlmodelc",
// "AudioEncoder.mlmodelc", "vocab.json" and the tokenizer's "tokenizer.json". Models come
// through the model hub, which downloads what the cache lacks and, when a cached model will
// not load, deletes the folder and fetches it once more; its errors pass through unwrapped.
struct CtcModels {
    // Audio samples to mel features.
    std::shared_ptr<platform::ml::MLModel> melSpectrogram{};
    // Mel features to CTC outputs.
    std::shared_ptr<platform::ml::MLModel> encoder{};
    platform::ml::MLModelConfiguration configuration{};
    CtcVocabulary vocabulary{};
    CtcModelVariant variant = CtcModelVariant::ctc110m;
    // Where the tokenizer of models from elsewhere than the variant's cache folder lies (the
    // ONNX export's folder); none for the variant's own folder.
    std::optional<std::filesystem::path> tokenizerFolder{};

    // The engine's logger for the CTC models (category "CtcModels").
    static const AppLogger& logger();

    // Makes sure the variant's files are in the cache and that both models load there, and
    // returns `to` (by default the variant's cache folder). The hub works in the folder
    // named after the repository beside `to`. Returns at once, without any network access or
    // model load, when `modelsExist(to)`; `force` first removes whatever is at `to` and skips
    // that test. A removal failure is thrown unchanged.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& to,
                                          CtcModelVariant variant, bool force = false);

    // Loads both models through the hub from the repository's folder beside `from` (which
    // downloads what is missing) and the vocabulary from `from` itself. Throws
    // AsrModelsError::loadingFailed when the hub returns without a model, and the errors of
    // the hub and of loadVocabulary.
    static CtcModels load(const std::filesystem::path& from, CtcModelVariant variant);

    // download, not forced, then load from the folder it returned.
    static CtcModels downloadAndLoad(const std::optional<std::filesystem::path>& to,
                                     CtcModelVariant variant);

    // Loads both models straight from `from`, without the hub, compiling a model that will not
    // load as it is. Throws AsrModelsError::modelNotFound for a missing model, the model
    // runtime's error when compiling or loading the compiled model fails, and the errors of
    // loadVocabulary.
    static CtcModels loadDirect(const std::filesystem::path& from, CtcModelVariant variant);

    // The variant's folder in the engine's models folder; nothing is created.
    static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);

    // Whether both model folders and "vocab.json" exist in `folder`; contents are not looked at.
    static bool modelsExist(const std::filesystem::path& folder);

    // CPU and Neural Engine, low-precision GPU accumulation allowed.
    static platform::ml::MLModelConfiguration defaultConfiguration();

    // Reads `folder`/"vocab.json": a JSON object from decimal token ids (an optional sign,
    // digits, within 64 bits) to texts. Other keys are skipped; a document that is no object
    // of texts gives an empty vocabulary. When two keys name one id ("7" and "07"), the text
    // of the key that sorts first is kept. Throws AsrModelsError::modelNotFound when the file
    // is missing, and the file system's or the JSON parser's error unchanged.
    static CtcVocabulary loadVocabulary(const std::filesystem::path& folder);
};

}  // namespace sonavex
