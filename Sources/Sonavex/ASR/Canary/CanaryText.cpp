#include "Sonavex/ASR/Canary/CanaryText.h"

#include <cstdint>
#include <vector>

#include "Sonavex/ASR/Shared/ControlTags.h"
#include "Sonavex/Shared/SpaceTrimming.h"

namespace sonavex {

std::string canaryText(std::span<const int> tokenIds, const Tokenizer& tokenizer) {
    const std::vector<std::int64_t> ids(tokenIds.begin(), tokenIds.end());
    return trimmingSpacesAndTabs(ControlTags::removed(tokenizer.decode(ids)));
}

}  // namespace sonavex
