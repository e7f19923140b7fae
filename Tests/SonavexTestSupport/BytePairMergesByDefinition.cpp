/*
 * Finds the merges by brute force: it maps the text of each piece to an id, tries the splits of
 * every piece, and keeps those whose two halves are pieces as well. Sorting by the ids of the
 * whole, the left half and the right half then fixes the order of the result, whatever order the
 * splits were found in.
 */
#include "SonavexTestSupport/BytePairMergesByDefinition.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>

namespace testsupport {

std::vector<sonavex::BpeTokenizer::Merge> bytePairMergesByDefinition(
    const sonavex::ExportVocabulary& vocabulary) {
    using Merge = sonavex::BpeTokenizer::Merge;
    // The lowest id of a piece that comes twice.
    std::unordered_map<std::string, std::int64_t> ids;
    for (const auto& [id, piece] : vocabulary.pieces) {
        // An existing entry is left as it is, so the first id met wins; it is the lowest only if
        // the pieces come in ascending order of id.
        ids.emplace(piece, id);
    }
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, Merge>> ranked;
    for (const auto& [id, piece] : vocabulary.pieces) {
        for (std::size_t split = 1; split < piece.size(); ++split) {
            // UTF-8 continuation bytes have the form 10xxxxxx, so a right half that starts with
            // one would cut a character in two.
            const bool insideCharacter = (static_cast<unsigned char>(piece[split]) & 0xC0) == 0x80;
            const auto left = ids.find(piece.substr(0, split));
            const auto right = ids.find(piece.substr(split));
            if (!insideCharacter && left != ids.end() && right != ids.end()) {
                ranked.emplace_back(id, left->second, right->second,
                                    Merge(left->first, right->first));
            }
        }
    }
    std::ranges::sort(ranked, [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    std::vector<Merge> merges;
    for (auto& entry : ranked) {
        merges.push_back(std::move(std::get<3>(entry)));
    }
    return merges;
}

}  // namespace testsupport
