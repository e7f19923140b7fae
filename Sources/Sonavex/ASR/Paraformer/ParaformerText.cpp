/*
 * Turns decoder token ids into plain text by looking up their pieces, joining them and cleaning up
 * the marks and outer spaces.
 */
#include "Sonavex/ASR/Paraformer/ParaformerText.h"

#include <vector>

#include "Platform/Text/Trimming.h"
#include "Sonavex/ASR/Paraformer/ContinuationJoining.h"
#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

std::string paraformerText(std::span<const int> tokenIds, const PieceVocabulary& vocabulary) {
    std::vector<std::string> pieces;
    for (const int id : tokenIds) {
        if (id <= ParaformerConfig::eosId) {
            continue;
        }
        if (const auto found = vocabulary.find(id); found != vocabulary.end()) {
            pieces.push_back(found->second);
        }
    }
    std::string joined;
    for (const auto& unit : joinContinuations(pieces)) {
        joined += unit.text;
    }
    // Marks become spaces before the trim, so the space from a leading word-start mark goes too:
    // "▁ni▁hao" gives "ni hao".
    return platform::text::trimmingSpacesAndTabs(token_text::withWordMarksAsSpaces(joined));
}

}  // namespace sonavex
