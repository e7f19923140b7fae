#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"

namespace sonavex {

namespace {

// Whether the byte begins a UTF-8 character.
bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

std::vector<BpeTokenizer::Merge> bytePairMerges(const ExportVocabulary& vocabulary) {
    std::unordered_map<std::string, std::int64_t> ids;
    for (const auto& [id, piece] : vocabulary.pieces) {
        ids.emplace(piece, id);
    }
    // (piece id, left id, right id, merge): sorted, the merges in rank order.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, BpeTokenizer::Merge>> ranked;
    for (const auto& [id, piece] : vocabulary.pieces) {
        for (std::size_t split = 1; split < piece.size(); ++split) {
            if (!startsCharacter(piece[split])) {
                continue;
            }
            const auto left = ids.find(piece.substr(0, split));
            const auto right = ids.find(piece.substr(split));
            if (left != ids.end() && right != ids.end()) {
                ranked.emplace_back(id, left->second, right->second,
                                    BpeTokenizer::Merge(left->first, right->first));
            }
        }
    }
    std::ranges::sort(ranked, [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    std::vector<BpeTokenizer::Merge> merges;
    merges.reserve(ranked.size());
    for (auto& entry : ranked) {
        merges.push_back(std::move(std::get<3>(entry)));
    }
    return merges;
}

void writeTokenizerFile(const std::filesystem::path& folder, const ExportVocabulary& vocabulary,
                        const std::filesystem::path& vocabularyFile) {
    const auto file = folder / "tokenizer.json";
    std::error_code unknown;
    const auto written = std::filesystem::last_write_time(file, unknown);
    if (!unknown && written >= std::filesystem::last_write_time(vocabularyFile)) {
        return;
    }
    platform::json::Value pieces = platform::json::Value::object();
    for (const auto& [id, piece] : vocabulary.pieces) {
        pieces[piece] = id;
    }
    platform::json::Value merges = platform::json::Value::array();
    for (const auto& [left, right] : bytePairMerges(vocabulary)) {
        merges.push_back(left + " " + right);
    }
    const platform::json::Value tokenizer = {
        {"model", {{"type", "BPE"}, {"unk_token", "<unk>"}, {"vocab", pieces}, {"merges", merges}}},
    };
    platform::files::writeAtomically(file, tokenizer.dump());
}

}  // namespace sonavex
