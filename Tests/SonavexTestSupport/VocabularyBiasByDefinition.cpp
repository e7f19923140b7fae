/*
 * Recomputes the bias's candidates by brute force from its public state: the entries, the piece
 * table and the emitted tail. One helper walks an entry's form from an offset, first from 0 for
 * fresh starts and then from the end of each matched tail suffix. Both passes feed one map keyed
 * by token id.
 */
#include "SonavexTestSupport/VocabularyBiasByDefinition.h"

#include <algorithm>
#include <map>
#include <string>

namespace testsupport {

using sonavex::NemotronVocabularyBias;

namespace {

constexpr char32_t mark = NemotronVocabularyBias::wordStartMark;

}  // namespace

sonavex::NemotronVocabularyBias::Boosts vocabularyBiasCandidatesByDefinition(
    const NemotronVocabularyBias& bias) {
    std::map<std::int64_t, float> boosts;
    const auto accumulate = [&](const NemotronVocabularyBias::Entry& entry, std::size_t offset) {
        const std::u32string& form = entry.pieceForm;
        // Only a fresh start is held to two letters. For "▁new" at offset 0, "▁" and "▁n" are
        // passed over while "▁ne" and "▁new" are looked up; continuing after "▁n", the single
        // letter "e" counts.
        const bool freshMarkedStart = offset == 0 && !form.empty() && form.front() == mark;
        for (std::size_t end = offset + 1; end <= form.size(); ++end) {
            const std::u32string piece = form.substr(offset, end - offset);
            const auto letters = std::ranges::count_if(piece, [](char32_t s) { return s != mark; });
            const auto found = bias.idsByPiece().find(piece);
            if (piece == std::u32string(1, mark) || (freshMarkedStart && letters < 2) ||
                found == bias.idsByPiece().end()) {
                continue;
            }
            for (const auto id : found->second) {
                const auto [boost, added] = boosts.try_emplace(id, entry.boost);
                // Several entries can offer the same id, and the largest boost wins whatever their
                // order.
                boost->second = std::max(boost->second, entry.boost);
            }
        }
    };
    for (const auto& entry : bias.entries()) {
        accumulate(entry, 0);
    }
    const std::u32string tail(bias.tail());
    for (std::size_t start = 0; start < tail.size(); ++start) {
        const std::u32string suffix = tail.substr(start);
        for (const auto& entry : bias.entries()) {
            // A suffix equal to the whole form leaves nothing to continue, so the helper's loop
            // then adds nothing.
            if (entry.pieceForm.starts_with(suffix)) {
                accumulate(entry, suffix.size());
            }
        }
    }
    // Copying from the ordered map gives ascending ids without duplicates.
    NemotronVocabularyBias::Boosts result;
    for (const auto& [id, boost] : boosts) {
        result.push_back({id, boost});
    }
    return result;
}

}  // namespace testsupport
