/*
 * Glues subword pieces into longer units in one forward pass. Each unit swallows the pieces after
 * it while its text ends in the mark, and the outer loop resumes behind the last one taken, so no
 * piece lands in two units.
 */
#include "Sonavex/ASR/Paraformer/ContinuationJoining.h"

#include <string_view>

namespace sonavex {

namespace {

constexpr std::string_view continuationMark = "@@";
constexpr std::string_view wordStart = "\xE2\x96\x81";

}  // namespace

std::vector<JoinedPieces> joinContinuations(std::span<const std::string> pieces) {
    std::vector<JoinedPieces> joined;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        JoinedPieces unit{pieces[index], index, index};
        while (unit.text.ends_with(continuationMark)) {
            unit.text.resize(unit.text.size() - continuationMark.size());
            if (unit.last + 1 >= pieces.size()) {
                break;
            }
            std::string_view next = pieces[++unit.last];
            if (next.starts_with(wordStart)) {
                next.remove_prefix(wordStart.size());
            }
            unit.text += next;
        }
        // "ab@@", "c", "d" give "abc" over 0 to 1, then "d" at 2.
        index = unit.last;
        joined.push_back(std::move(unit));
    }
    return joined;
}

}  // namespace sonavex
