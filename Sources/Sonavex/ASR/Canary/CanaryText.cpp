/*
 * Turns decoded token ids into the final transcript text.
 */
#include "Sonavex/ASR/Canary/CanaryText.h"

#include <cstdint>
#include <vector>

#include "Platform/Text/Trimming.h"
#include "Sonavex/ASR/Shared/ControlTags.h"

namespace sonavex {

std::string canaryText(std::span<const int> tokenIds, const Tokenizer& tokenizer) {
    const std::vector<std::int64_t> ids(tokenIds.begin(), tokenIds.end());
    // Tags are deleted from the joined text, and trimming comes last because a deleted tag can
    // leave a space at an end: "<|en|> hello" becomes " hello" and then "hello".
    return platform::text::trimmingSpacesAndTabs(ControlTags::removed(tokenizer.decode(ids)));
}

}  // namespace sonavex
