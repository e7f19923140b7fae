// Word-level reconciliation of the seam between a stream's earlier output and the tokens of
// the next, overlapping window. The new window decodes the earlier output's last word again,
// so its first words may repeat earlier words, repeat that last word, or give a longer
// version of it; these rules decide what goes on either side. Everything here works on the
// pieces and frames it is given and keeps no state.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowSeamReconciliation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex::WindowSeamReconciliation {

namespace {

using platform::text::isPunctuation;
using platform::text::isSpaceOrTab;
using Pieces = std::span<const std::string>;

constexpr std::string_view wordMark = ASRConstants::sentencePieceWordBoundary;

// Whether the text's first character (grapheme cluster) is exactly `character`: a mark with
// a combining accent on it is another character.
bool startsWithCharacter(std::string_view text, std::string_view character) {
    if (!text.starts_with(character)) {
        return false;
    }
    // Only a non-ASCII scalar can extend the cluster.
    if (text.size() == character.size() ||
        static_cast<unsigned char>(text[character.size()]) < 0x80) {
        return true;
    }
    return platform::text::graphemeClusters(text).front().size() == character.size();
}

// Unlike token_text::startsWord, the seam tests whole characters: a word-start mark or space
// with a combining mark on it starts no word here.
bool isWordStartPiece(std::string_view piece) {
    return startsWithCharacter(piece, wordMark) || startsWithCharacter(piece, " ");
}

bool isJoiner(std::string_view piece) {
    return piece == "'" || piece == "\xE2\x80\x99" || piece == "-";
}

// A piece that carries on the word before it.
bool isContinuationPiece(std::string_view piece) {
    return !isWordStartPiece(piece) && !isPunctuationPiece(piece);
}

std::u32string_view trimmedOfWhitespace(std::u32string_view scalars) {
    return platform::text::trimmingScalars(scalars, isSpaceOrTab);
}

// The index where a run of pieces that continue a word ends, from `index` on: plain pieces
// continue it, and so does a joiner directly followed by a plain piece ("don" "'" "t",
// "well" "-" "known"); a word start or any other punctuation ends it.
int continuationEnd(Pieces pieces, int index) {
    const int count = static_cast<int>(pieces.size());
    while (index < count) {
        const std::string& piece = pieces[static_cast<std::size_t>(index)];
        if (isContinuationPiece(piece)) {
            ++index;
        } else if (!isWordStartPiece(piece) && isJoiner(piece) && index + 1 < count &&
                   isContinuationPiece(pieces[static_cast<std::size_t>(index + 1)])) {
            index += 2;
        } else {
            break;
        }
    }
    return index;
}

// Texts compare as the same text when canonically equivalent.
bool sameText(std::string_view first, std::string_view second) {
    return platform::text::canonicallyEquivalent(first, second);
}

// Whether the text's first characters are the prefix's characters.
bool beginsWith(std::string_view text, std::string_view prefix) {
    const auto textCharacters =
        platform::text::graphemeClusters(platform::text::canonicalComposition(text));
    const auto prefixCharacters =
        platform::text::graphemeClusters(platform::text::canonicalComposition(prefix));
    return prefixCharacters.size() <= textCharacters.size() &&
           std::equal(prefixCharacters.begin(), prefixCharacters.end(), textCharacters.begin());
}

bool withinFrames(std::int64_t first, std::int64_t second, int tolerance) {
    const std::int64_t distance = first > second ? first - second : second - first;
    return distance <= tolerance;
}

// A frame after the reference by more than the allowance.
bool isLaterThan(std::int64_t frame, std::int64_t reference, int allowance) {
    return frame > reference + allowance;
}

struct TokenFrame {
    int token = 0;
    int frame = 0;
};

}  // namespace

bool isPunctuationPiece(std::string_view piece) {
    if (startsWithCharacter(piece, wordMark)) {
        piece.remove_prefix(wordMark.size());
    }
    const std::u32string scalars = platform::text::unicodeScalars(piece);
    const std::u32string_view rest = trimmedOfWhitespace(scalars);
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), isPunctuation);
}

bool startsWordPiece(Pieces pieces, int index) {
    if (index < 0 || index >= static_cast<int>(pieces.size())) {
        return false;
    }
    const std::string& piece = pieces[static_cast<std::size_t>(index)];
    if (!isWordStartPiece(piece)) {
        return false;
    }
    if (!isPunctuationPiece(piece)) {
        return true;
    }
    // A word-start apostrophe or hyphen that a plain piece follows opens a word ("'s",
    // "-ish"); any other word-start mark is punctuation of its own.
    std::string bare = piece;
    platform::text::replaceAll(bare, wordMark, "");
    const std::u32string scalars = platform::text::unicodeScalars(bare);
    const std::string rest = platform::text::utf8(trimmedOfWhitespace(scalars));
    return isJoiner(rest) && index + 1 < static_cast<int>(pieces.size()) &&
           isContinuationPiece(pieces[static_cast<std::size_t>(index + 1)]);
}

int wordExtent(Pieces pieces, int start) {
    return std::min(continuationEnd(pieces, std::max(start + 1, 0)),
                    static_cast<int>(pieces.size()));
}

std::optional<int> trailingWordStartIndex(Pieces pieces) {
    for (int index = static_cast<int>(pieces.size()) - 1; index > 0; --index) {
        if (isWordStartPiece(pieces[static_cast<std::size_t>(index)])) {
            return index;
        }
    }
    return std::nullopt;
}

std::string wordCore(Pieces pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        text += piece;
    }
    platform::text::replaceAll(text, wordMark, " ");
    platform::text::replaceAll(text, "\xE2\x80\x99", "'");
    const std::u32string scalars = platform::text::unicodeScalars(platform::text::lowercased(text));
    return platform::text::utf8(platform::text::trimmingScalars(
        scalars, [](char32_t scalar) { return isSpaceOrTab(scalar) || isPunctuation(scalar); }));
}

std::vector<WordRecord> words(Pieces pieces, std::span<const int> timestamps, int limit) {
    const int end =
        std::min({static_cast<int>(pieces.size()), static_cast<int>(timestamps.size()), limit});
    std::vector<WordRecord> records;
    for (int i = 0; i < end;) {
        if (!startsWordPiece(pieces, i)) {
            ++i;
            continue;
        }
        const int wordEnd = std::min(wordExtent(pieces, i), end);
        records.push_back({wordCore(pieces.subspan(static_cast<std::size_t>(i),
                                                   static_cast<std::size_t>(wordEnd - i))),
                           timestamps[static_cast<std::size_t>(i)]});
        i = wordEnd;
    }
    return records;
}

std::vector<std::string> firstWordPieces(Pieces pieces) {
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (startsWordPiece(pieces, i)) {
            return {pieces.begin() + i, pieces.begin() + wordExtent(pieces, i)};
        }
    }
    return {};
}

SeamResult reconcileFinalWindowSeam(const WindowSeamArguments& arguments) {
    const auto& previous = arguments.previousTokens;
    const auto& previousFrames = arguments.previousTimestamps;
    const auto& previousPieces = arguments.previousPieces;
    const auto& current = arguments.currentTokens;
    const auto& currentFrames = arguments.currentTimestamps;
    const auto& currentPieces = arguments.currentPieces;
    const int t = arguments.trailingWordStart;
    const int jitter = arguments.jitterFrames;
    const int tolerance = arguments.frameTolerance;
    const int count = static_cast<int>(current.size());

    if (t < 1 || t >= static_cast<int>(previous.size()) ||
        previousFrames.size() != previous.size() || currentFrames.size() != current.size() ||
        currentPieces.size() != current.size() || current.empty() ||
        previousPieces.size() != previous.size()) {
        return {};
    }
    const auto frameAt = [&](int index) {
        return static_cast<std::int64_t>(currentFrames[static_cast<std::size_t>(index)]);
    };
    const auto coreOf = [](Pieces pieces, int from, int to) {
        return wordCore(
            pieces.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };

    const std::int64_t trailingStartFrame = previousFrames[static_cast<std::size_t>(t)];
    const std::int64_t earlierEndFrame = previousFrames.back();
    const std::int64_t latestCurrentFrame =
        *std::max_element(currentFrames.begin(), currentFrames.end());

    // Pieces that finish a word begun before this window never survive.
    const int fragmentEnd = continuationEnd(currentPieces, 0);

    // Words the earlier output already holds before its trailing word, decoded again at
    // about the same frames, are passed over.
    const auto earlierWords = words(previousPieces, previousFrames, t);
    int v = fragmentEnd;
    while (v < count) {
        if (!startsWordPiece(currentPieces, v)) {
            if (isPunctuationPiece(currentPieces[static_cast<std::size_t>(v)]) &&
                frameAt(v) <= trailingStartFrame) {
                ++v;
                continue;
            }
            break;
        }
        const int end = wordExtent(currentPieces, v);
        const std::string core = coreOf(currentPieces, v, end);
        if (isLaterThan(frameAt(v), trailingStartFrame, jitter) || core.empty() ||
            earlierWords.empty()) {
            break;
        }
        const bool repeatsEarlierWord =
            std::any_of(earlierWords.begin(), earlierWords.end(), [&](const WordRecord& word) {
                return sameText(word.core, core) && withinFrames(word.frame, frameAt(v), tolerance);
            });
        if (!repeatsEarlierWord) {
            break;
        }
        v = end;
    }

    const std::string trailingCore = coreOf(previousPieces, t, static_cast<int>(previous.size()));
    const std::string firstCore =
        wordCore(firstWordPieces(currentPieces.subspan(static_cast<std::size_t>(v))));
    const bool extendsBeyond = isLaterThan(latestCurrentFrame, earlierEndFrame, jitter);
    std::optional<int> firstWord;
    for (int j = v; j < count; ++j) {
        if (startsWordPiece(currentPieces, j)) {
            firstWord = j;
            break;
        }
    }

    // A different, later-reaching version of the trailing word replaces it, when it
    // starts in time and plainly stands for the same word: it extends it, or the window has
    // no fragment before it, or the window's output begins before the trailing word did.
    const bool replacesTrailingWord = extendsBeyond && firstWord && !firstCore.empty() &&
                                      !trailingCore.empty() && !sameText(firstCore, trailingCore) &&
                                      !isLaterThan(frameAt(*firstWord), earlierEndFrame, jitter) &&
                                      (beginsWith(firstCore, trailingCore) || fragmentEnd == 0 ||
                                       frameAt(0) < trailingStartFrame);
    const int droppedPrevious = replacesTrailingWord ? static_cast<int>(previous.size()) - t : 0;
    const std::size_t keptCount =
        replacesTrailingWord ? static_cast<std::size_t>(t) : previous.size();
    std::vector<TokenFrame> kept;
    kept.reserve(keptCount);
    for (std::size_t k = 0; k < keptCount; ++k) {
        kept.push_back({previous[k], previousFrames[k]});
    }
    const std::int64_t lastKeptFrame = kept.back().frame;

    // The window decoded the trailing word before its emit threshold too: the emitted copy
    // is then a new word, not a repeat.
    bool confirmedBySuppressed = false;
    if (!replacesTrailingWord &&
        arguments.suppressedPieces.size() == arguments.suppressedTimestamps.size()) {
        const auto suppressedWords =
            words(arguments.suppressedPieces, arguments.suppressedTimestamps,
                  static_cast<int>(arguments.suppressedPieces.size()));
        confirmedBySuppressed = std::any_of(
            suppressedWords.begin(), suppressedWords.end(), [&](const WordRecord& word) {
                return sameText(word.core, trailingCore) &&
                       withinFrames(word.frame, trailingStartFrame, tolerance);
            });
    }

    int i = v;
    if (!replacesTrailingWord && !confirmedBySuppressed && firstWord &&
        sameText(firstCore, trailingCore) &&
        withinFrames(frameAt(*firstWord), trailingStartFrame, tolerance)) {
        // The first word repeats the trailing word; the earlier output's closing mark, when
        // it has one, is not taken twice either.
        i = wordExtent(currentPieces, *firstWord);
        if (isPunctuationPiece(previousPieces.back())) {
            while (i < count && isPunctuationPiece(currentPieces[static_cast<std::size_t>(i)]) &&
                   !startsWordPiece(currentPieces, i)) {
                ++i;
            }
        }
    }

    // Pass over what the kept earlier tokens already hold at about the same frames.
    while (i < count) {
        if (isPunctuationPiece(currentPieces[static_cast<std::size_t>(i)]) &&
            !startsWordPiece(currentPieces, i) && frameAt(i) <= trailingStartFrame) {
            ++i;
            continue;
        }
        if (isLaterThan(frameAt(i), lastKeptFrame, jitter)) {
            break;
        }
        const int unitEnd =
            startsWordPiece(currentPieces, i) ? wordExtent(currentPieces, i) : i + 1;
        bool repeated = true;
        for (int k = i; k < unitEnd && repeated; ++k) {
            const int token = current[static_cast<std::size_t>(k)];
            repeated = std::any_of(kept.begin(), kept.end(), [&](const TokenFrame& pair) {
                return pair.token == token && withinFrames(pair.frame, frameAt(k), tolerance);
            });
        }
        if (!repeated) {
            break;
        }
        i = unitEnd;
    }
    return {droppedPrevious, i};
}

}  // namespace sonavex::WindowSeamReconciliation
