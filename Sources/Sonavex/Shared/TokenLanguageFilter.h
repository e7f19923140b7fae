#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Keeps a decoder in the requested language: among the top-scoring candidates of one step, the
// best whose piece is written in the requested script.
struct TokenLanguageFilter {
    TokenLanguageFilter() = delete;

    struct Choice {
        int tokenId = 0;
        // The softmax probability of the chosen candidate over all candidates.
        float probability = 0.0f;
        bool operator==(const Choice&) const = default;
    };

    // Whether every Unicode scalar of the piece belongs to the script; an empty piece does.
    // The word-start mark belongs to no script, and neither does ill-formed UTF-8.
    static bool matches(std::string_view piece, Script script);

    // Whether the piece, its word-start marks left aside, is written in the script: the
    // marks belong to the tokenizer, not to any script. The test allocates nothing, so that a
    // decoder can make it at every step.
    static bool isWrittenIn(std::string_view piece, Script script);

    // Looks at the candidates both lists cover. Returns nothing when none of them is written in
    // the script; on equal logits the earlier candidate wins.
    static std::optional<Choice> filterTopK(std::span<const int> topKIds,
                                            std::span<const float> topKLogits,
                                            const std::unordered_map<int, std::string>& vocabulary,
                                            Script preferredScript);
};

}  // namespace sonavex
