/*
 * Revises the token picked by the joint model, using the top-K candidates that came with it. Both
 * filters take the label and score by reference and rewrite the two together once a replacement is
 * found; on every other path they leave both as they were. The script filter judges the label's
 * own piece and delegates the search for a substitute, while the blocklist filter is triggered by
 * fixed ids and scans the candidates itself. The blank passes through both unchanged.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/TokenLanguageFilter.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

constexpr std::string_view wordMark = ASRConstants::sentencePieceWordBoundary;

// Whether the piece holds nothing but word-start marks.
bool isOnlyWordMarks(std::string_view piece) {
    while (piece.starts_with(wordMark)) {
        piece.remove_prefix(wordMark.size());
    }
    return piece.empty();
}

// The softmax probability of one logit over all of them; 0 when the sum is not positive.
float softmaxProbability(std::span<const float> logits, float chosen) {
    // Subtracting the largest logit keeps each exponent at or below 0, so the exponentials cannot
    // overflow. For logits {2, 1} and chosen 1 this gives 0.368 / (1 + 0.368), about 0.27. The
    // span must not be empty, because the maximum is dereferenced.
    const float largest = *std::max_element(logits.begin(), logits.end());
    float sum = 0;
    for (const float logit : logits) {
        sum += std::exp(logit - largest);
    }
    // Written as a negation so that a NaN sum, for which every comparison is false, also ends
    // here.
    if (!(sum > 0)) {
        return 0;
    }
    return std::exp(chosen - largest) / sum;
}

}  // namespace

void TdtDecoderV3::tokenLanguageFilter(int& label, float& score, std::span<const int> topKIds,
                                       std::span<const float> topKLogits,
                                       std::optional<Language> language,
                                       const TokenVocabulary* vocabulary, int blankId) {
    if (label == blankId || !language || !vocabulary || topKIds.empty() || topKLogits.empty() ||
        vocabulary->empty()) {
        return;
    }
    const auto piece = token_text::pieceOf(*vocabulary, label);
    const Script wanted = script(*language);
    // A label with no piece, or one made of word marks alone, offers no letters to judge, so it is
    // kept.
    if (!piece || isOnlyWordMarks(*piece) || TokenLanguageFilter::isWrittenIn(*piece, wanted)) {
        return;
    }
    if (const auto choice =
            TokenLanguageFilter::filterTopK(topKIds, topKLogits, *vocabulary, wanted)) {
        label = choice->tokenId;
        score = tokenConfidence(choice->probability);
    }
}

void TdtDecoderV3::applyEnglishBlocklist(int& label, float& score, std::span<const int> topKIds,
                                         std::span<const float> topKLogits,
                                         const TokenVocabulary* vocabulary, int blankId) {
    const auto& blocklist = englishBlocklistIds();
    if (label == blankId || !blocklist.contains(label) || !vocabulary) {
        return;
    }
    // Ids and logits are paired by position, so the scan stops at the shorter list.
    const std::size_t count = std::min(topKIds.size(), topKLogits.size());
    std::optional<std::size_t> best;
    for (std::size_t index = 0; index < count; ++index) {
        const int candidate = topKIds[index];
        if (candidate == blankId || blocklist.contains(candidate)) {
            continue;
        }
        const auto piece = token_text::pieceOf(*vocabulary, candidate);
        if (!piece || !TokenLanguageFilter::isWrittenIn(*piece, Script::latin)) {
            continue;
        }
        // The strict comparison keeps the earlier candidate when logits tie.
        if (!best || topKLogits[index] > topKLogits[*best]) {
            best = index;
        }
    }
    if (!best) {
        return;
    }
    label = topKIds[*best];
    // The sum runs over the whole top-K list, including the blank and blocklisted entries that
    // were passed over, so the score is a share of the top-K and not of the vocabulary.
    score = softmaxProbability(topKLogits, topKLogits[*best]);
}

const std::unordered_set<int>& TdtDecoderV3::englishBlocklistIds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::unordered_set<int> ids = {
        506,  547,  575,  750,  924,  1050, 1103, 1180, 1491, 1502, 1535, 1647, 1714, 1842, 1868,
        1960, 1974, 1976, 2336, 2530, 2681, 2783, 3109, 3247, 3285, 3357, 3470, 3592, 3629, 4020,
        4223, 4250, 4333, 4384, 4396, 4421, 4611, 4908, 4980, 5726, 5831, 6167, 6843, 7603,
    };
    return ids;
}

}  // namespace sonavex
