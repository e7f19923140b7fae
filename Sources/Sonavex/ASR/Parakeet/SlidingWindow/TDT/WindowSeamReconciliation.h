#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// Word-level reconciliation of the seam between a stream's earlier output and the tokens of
// the next, overlapping window. Pieces are vocabulary strings, the empty string for an unknown
// id; a piece that begins with the word-start mark U+2581 or a space begins a word. Frames
// share one numbering. Pure; safe from any thread.
namespace WindowSeamReconciliation {

struct WordRecord {
    // The word lowercased, without surrounding punctuation and spaces.
    std::string core;
    // The frame of its first piece.
    int frame = 0;
    bool operator==(const WordRecord&) const = default;
};

struct SeamResult {
    // Tokens to remove from the end of the earlier output.
    int droppedPrevious = 0;
    // Tokens to remove from the start of the new window's output.
    int droppedCurrent = 0;
    bool operator==(const SeamResult&) const = default;
};

struct WindowSeamArguments {
    std::span<const int> previousTokens;
    std::span<const int> previousTimestamps;
    // Index of the earlier output's last word start (`trailingWordStartIndex`).
    int trailingWordStart = 0;
    std::span<const int> currentTokens;
    std::span<const int> currentTimestamps;
    std::span<const std::string> currentPieces;
    std::span<const std::string> previousPieces;
    // Tokens the new window decoded before its emit threshold, and their frames.
    std::span<const std::string> suppressedPieces{};
    std::span<const int> suppressedTimestamps{};
    int jitterFrames = 0;
    int frameTolerance = 0;
};

// Index of the last piece that begins a word; none when there is none or it is the first.
std::optional<int> trailingWordStartIndex(std::span<const std::string> pieces);
// A piece that, without one leading word-start mark and surrounding spaces, is nothing but
// punctuation.
bool isPunctuationPiece(std::string_view piece);
// Whether a word begins at `index`: a word-start piece that is not punctuation, or a
// word-start apostrophe or hyphen followed by a continuation piece. False outside the pieces.
bool startsWordPiece(std::span<const std::string> pieces, int index);
// The end (exclusive) of the word that begins at `start`.
int wordExtent(std::span<const std::string> pieces, int start);
// The words among the first `limit` pieces (and timestamps).
std::vector<WordRecord> words(std::span<const std::string> pieces, std::span<const int> timestamps,
                              int limit);
// The pieces of the first word; empty when no word begins.
std::vector<std::string> firstWordPieces(std::span<const std::string> pieces);
// The pieces joined, word-start marks as spaces and curly apostrophes as straight ones,
// lowercased, without leading and trailing punctuation and spaces.
std::string wordCore(std::span<const std::string> pieces);
// How many tokens at the end of the earlier output and at the start of the new window's output
// go at their seam: the end of a word begun before the window, repeats of earlier words, a
// repeat of the trailing word, or another version of the trailing word that replaces it.
// Inputs that do not fit together drop nothing.
SeamResult reconcileFinalWindowSeam(const WindowSeamArguments& arguments);

}  // namespace WindowSeamReconciliation

}  // namespace sonavex
