/*
 * Builds a model folder from scripted models and the JSON files that go with them.
 * writeCtcModelFolder registers each model under a name, writes an item that refers to that name,
 * and then derives both JSON files from one list of pieces, so that their ids agree. A piece's id
 * is its index in that list throughout.
 */
#include "TestSupport/CtcModelFolders.h"

#include <fstream>

#include "Platform/Coding/JSON.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::ctc {

namespace {

constexpr const char* wordBoundary = "\xE2\x96\x81";

void writeTextFile(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

}  // namespace

// The fixed pieces take ids 0 to 28 and fillers are named by their own id, so a count of 31 ends
// in p29 and p30, each behind the boundary mark. A smaller count cuts the list: 10 keeps the first
// two pieces and the letters a to h.
std::vector<std::string> defaultPieces(int count) {
    std::vector<std::string> pieces = {"<unk>", wordBoundary};
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        pieces.emplace_back(1, letter);
    }
    pieces.emplace_back("'");
    while (static_cast<int>(pieces.size()) < count) {
        pieces.push_back(std::string(wordBoundary) + "p" + std::to_string(pieces.size()));
    }
    pieces.resize(static_cast<std::size_t>(count));
    return pieces;
}

std::string vocabularyJson(const std::vector<std::string>& pieces) {
    platform::json::Value object = platform::json::Value::object();
    for (std::size_t id = 0; id < pieces.size(); ++id) {
        object[std::to_string(id)] = pieces[id];
    }
    return object.dump();
}

std::string tokenizerJson(const std::vector<std::string>& pieces,
                          const std::vector<std::pair<std::string, std::string>>& merges) {
    platform::json::Value vocab = platform::json::Value::object();
    for (std::size_t id = 0; id < pieces.size(); ++id) {
        // Maps piece to id, the reverse of vocabularyJson. The piece is the key here, so of two
        // equal pieces only the later id would remain.
        vocab[pieces[id]] = id;
    }
    platform::json::Value mergeRules = platform::json::Value::array();
    for (const auto& [left, right] : merges) {
        mergeRules.push_back(left + " " + right);
    }
    platform::json::Value addedTokens = platform::json::Value::array();
    // The added token carries id 0, so it is listed only when "<unk>" really is the first piece.
    if (!pieces.empty() && pieces.front() == "<unk>") {
        addedTokens.push_back({{"id", 0}, {"content", "<unk>"}, {"special", true}});
    }
    return platform::json::Value{
        {"version", "1.0"},
        {"added_tokens", addedTokens},
        {"normalizer", nullptr},
        {"model",
         {{"type", "BPE"}, {"unk_token", "<unk>"}, {"vocab", vocab}, {"merges", mergeRules}}},
    }
        .dump(2);
}

std::vector<std::string> writeCtcModelFolder(const std::filesystem::path& folder,
                                             const CtcModelFolderOptions& options) {
    const auto place = [&](const std::string& fileName, ProgrammaticModel model) {
        // The full path is part of the name, so models for two folders can be registered side by
        // side in one process.
        const std::string name = "scripted-ctc:" + (folder / fileName).string();
        platform::ml::registerProgrammaticModel(name, std::move(model));
        if (options.sourcePackages) {
            platform::ml::writeProgrammaticModelSource(folder / fileName, name);
        } else {
            platform::ml::writeProgrammaticModelFolder(folder / fileName, name);
        }
    };
    place("MelSpectrogram.mlmodelc", scriptedMelSpectrogramModel(options.mel));
    place("AudioEncoder.mlmodelc", scriptedCtcEncoderModel(options.encoder));
    // Default pieces number one fewer than the encoder's classes: 40 classes give ids 0 to 38.
    // Pieces given in the options are used as they are, without a check against the class count.
    auto pieces = options.pieces.value_or(defaultPieces(options.encoder.classes - 1));
    writeTextFile(folder / "vocab.json", vocabularyJson(pieces));
    if (options.tokenizer) {
        writeTextFile(folder / "tokenizer.json", tokenizerJson(pieces, options.merges));
    }
    return pieces;
}

}  // namespace testsupport::ctc
