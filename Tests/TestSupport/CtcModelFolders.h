#pragma once

// Folders of the CTC keyword-spotting model pair made of the scripted models, laid out as the
// model cache holds them: "MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "vocab.json" and
// "tokenizer.json".

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/ScriptedCtcModels.h"

namespace testsupport::ctc {

struct CtcModelFolderOptions {
    MelModelOptions mel{};
    EncoderModelOptions encoder{};
    // The pieces by id, for "vocab.json" and the tokenizer; none writes defaultPieces().
    std::optional<std::vector<std::string>> pieces{};
    // The tokenizer's merge rules, in rank order.
    std::vector<std::pair<std::string, std::string>> merges{};
    bool tokenizer = true;
    // Writes each model as a source package under its compiled name: it loads only once
    // compiled.
    bool sourcePackages = false;
};

// "<unk>", "▁", the letters a to z and "'", then "▁p" followed by the id, `count` pieces in all.
std::vector<std::string> defaultPieces(int count = defaultClasses - 1);

// {"0": piece 0, "1": piece 1, ...}.
std::string vocabularyJson(const std::vector<std::string>& pieces);

// A byte-pair-encoding "tokenizer.json" over the pieces and merges, with "<unk>" also added.
std::string tokenizerJson(const std::vector<std::string>& pieces,
                          const std::vector<std::pair<std::string, std::string>>& merges);

// Writes the pair into `folder`, each model naming a scripted model registered under a name
// unique to the folder, and returns the pieces written.
std::vector<std::string> writeCtcModelFolder(const std::filesystem::path& folder,
                                             const CtcModelFolderOptions& options = {});

}  // namespace testsupport::ctc
