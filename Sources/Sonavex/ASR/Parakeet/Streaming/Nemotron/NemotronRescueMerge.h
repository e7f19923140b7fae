#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// Putting the tokens of a blank span's second decode into the stream's results. The second
// decode appends to the stream's token ids and timings like any decode; the merge takes what it
// appended off the end and, when it holds a word, inserts it where the span lies in time.

// The lengths of the stream's token ids and timings before the second decode appended to them.
struct NemotronTokenListMarks {
    std::size_t ids = 0;
    std::size_t timings = 0;
};

// Cuts both lists back to the marks, so that a second decode that failed part-way leaves
// nothing behind.
void cutBack(std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings,
             NemotronTokenListMarks marks);

// The span that was decoded a second time, on the stream's clock of 80 ms frames.
struct NemotronRescuedSpan {
    // Where its audio starts (pre-roll included) and the frame after its latest loud window.
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    // Samples of its audio at 16 kHz, pre-roll included and padding not.
    std::size_t samples = 0;
};

struct NemotronRescueMergeResult {
    // Whether the second decode's tokens went into the lists.
    bool merged = false;
    // The new ids inserted, language tags left out.
    std::size_t recoveredTokens = 0;
    // The info line to log: what was recovered, or that nothing had lexical content.
    std::string logLine{};
};

// Merges what the second decode appended after `marks`. Language tags among the new ids are
// dropped (the stream keeps its language). A new timing starting after the span's end is moved
// there, 0.08 s long. When no new id's piece (`pieceOf`, none for an id without one) has
// lexical content, the lists are only cut back. Otherwise the new timings go before the first
// timing that starts strictly after the first new one (else after all of them), and the new ids
// before the id of that timing, after any language tags in front of it (else at the end).
NemotronRescueMergeResult mergeRescuedTokens(
    std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings, NemotronTokenListMarks marks,
    const std::set<std::int64_t>& languageTags,
    const std::function<std::optional<std::string>(std::int64_t)>& pieceOf,
    const NemotronRescuedSpan& span);

}  // namespace sonavex
