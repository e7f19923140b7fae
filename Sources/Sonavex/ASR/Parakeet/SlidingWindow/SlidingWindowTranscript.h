#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"

namespace sonavex {

// The two texts the sliding-window recognizer builds from its windows: the confirmed text
// and the volatile text after it that a later window may still change. The functions below
// are the pure steps by which a window changes them.
struct SlidingWindowTranscript {
    std::string volatileText{};
    std::string confirmedText{};

    bool operator==(const SlidingWindowTranscript&) const = default;
};

// The texts that are not empty, in order, joined by one space.
std::string appendingVolatile(std::string_view first, std::string_view second);

// Takes back the text of earlier tokens that a new window decoded again at its seam. The
// candidates, in order, are `removedText` and the previous window's last word as it read in
// the transcript; the first that the volatile text, else the confirmed text, equals (which
// empties that text) or ends with after a space (which drops the space and the candidate)
// is taken back, and nothing else. An empty `removedText` takes back nothing.
void takeBackSeam(SlidingWindowTranscript& transcript, std::string_view removedText,
                  const std::optional<std::string>& previousRenderedLastWord);

// The last word of a window's text as it reads after vocabulary boosting: the replacement
// word of the last applied replacement of the raw text's last word (compared lower-cased and
// without punctuation and white space at its ends), else the rendered text's last word. Words
// are the text's pieces between spaces; none for a raw text without words.
std::optional<std::string> renderedLastWord(
    std::string_view rawText, std::string_view renderedText,
    std::span<const VocabularyRescorerRecords::RescoringResult> replacements);

// Folds a window's text in. A confirming window moves the volatile text to the end of the
// confirmed text and becomes the volatile text itself, even when empty; any other window's
// text is appended to the volatile text.
void foldWindow(SlidingWindowTranscript& transcript, std::string_view windowText, bool confirms);

}  // namespace sonavex
