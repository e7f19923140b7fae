// Joining the token lists of overlapping windows: the speech of an overlap is decoded into
// both neighbouring lists, and must come out once. Matching tokens are aligned within the
// overlap, and the join is made at word starts wherever it can, so that no word is glued
// together from two halves.

#include "Sonavex/ASR/Parakeet/ChunkMerging.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/Normalization.h"
#include "Sonavex/ASR/Parakeet/SeamWordDuplicates.h"
#include "Sonavex/ASR/Parakeet/TokenDeduplication/SequenceMatcher.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex::ChunkMerging {

namespace {

constexpr double secondsPerFrame = ASRConstants::secondsPerEncoderFrame;

double startSeconds(const ChunkToken& token) {
    return token.timestamp * secondsPerFrame;
}

// Without a set no token counts as splice-safe, so a caller that wants plain cuts must test for
// the set itself, as cutAtMidpoint does.
bool isSpliceSafe(const std::optional<TokenIdSet>& safeIds, int token) {
    return safeIds && safeIds->contains(token);
}

// Copies the half-open range from … to, which must lie within tokens; output must be a different
// vector, since inserting may move its storage.
void append(std::vector<ChunkToken>& output, const std::vector<ChunkToken>& tokens,
            std::size_t from, std::size_t to) {
    output.insert(output.end(), tokens.begin() + static_cast<std::ptrdiff_t>(from),
                  tokens.begin() + static_cast<std::ptrdiff_t>(to));
}

// One token of an overlap window, with its position in its own window's list.
struct IndexedToken {
    std::size_t index = 0;
    ChunkToken token;
    double start = 0;
    double end = 0;
};

// The fallback join, used when the overlap holds too few tokens or no match. It splits by time
// alone, so both lists must be non-empty and in time order.
std::vector<ChunkToken> cutAtMidpoint(const std::vector<ChunkToken>& left,
                                      const std::vector<ChunkToken>& right,
                                      const std::optional<TokenIdSet>& spliceSafeTokenIds) {
    // Halfway between the end of the left list and the start of the right one. With the last left
    // token at frame 20 and the first right token at frame 16 it is (21 + 16) / 2 = 18.5 frames:
    // the left list gives frames up to 18, the right one those from 19.
    const double middle =
        (startSeconds(left.back()) + secondsPerFrame + startSeconds(right.front())) / 2;
    const auto firstFrom = [&](const std::vector<ChunkToken>& tokens) {
        std::size_t position = 0;
        while (position < tokens.size() && startSeconds(tokens[position]) < middle) {
            ++position;
        }
        return position;
    };
    // Returns the list's size when no splice-safe token follows. For the left list that means
    // keeping everything to its end.
    const auto nextSpliceSafe = [&](const std::vector<ChunkToken>& tokens, std::size_t from) {
        while (from < tokens.size() && !isSpliceSafe(spliceSafeTokenIds, tokens[from].token)) {
            ++from;
        }
        return from;
    };
    std::size_t leftCut = firstFrom(left);
    std::size_t rightFrom = firstFrom(right);
    if (spliceSafeTokenIds) {
        // Neither side may be cut inside a word: the left list keeps the word it is in, and
        // the right list starts at a word start when it has one.
        if (leftCut > 0 && leftCut < left.size()) {
            // A cut at 0 is not moved, as no left token lies before the middle and there is no
            // word to finish.
            leftCut = nextSpliceSafe(left, leftCut);
        }
        if (const std::size_t wordStart = nextSpliceSafe(right, rightFrom);
            wordStart < right.size()) {
            rightFrom = wordStart;
        }
    }
    std::vector<ChunkToken> joined;
    append(joined, left, 0, leftCut);
    append(joined, right, rightFrom, right.size());
    return joined;
}

// Searches backward from endingAt, that token included. The counter runs one above the index, so
// the unsigned value can reach 0 without wrapping.
std::optional<std::size_t> wordInitialIndex(const std::vector<ChunkToken>& tokens,
                                            std::size_t endingAt, const TokenIdSet& safeIds) {
    for (std::size_t position = std::min(endingAt + 1, tokens.size()); position > 0; --position) {
        if (safeIds.contains(tokens[position - 1].token)) {
            return position - 1;
        }
    }
    return std::nullopt;
}

// Erases from the last splice-safe token to the end. Without such a token it changes nothing and
// returns false, so the caller can still take another way to join.
bool popSeamWord(std::vector<ChunkToken>& tokens, const TokenIdSet& safeIds) {
    for (std::size_t position = tokens.size(); position > 0; --position) {
        if (safeIds.contains(tokens[position - 1].token)) {
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(position - 1), tokens.end());
            return true;
        }
    }
    return false;
}

// Builds the output from the left list up to the first match, the matches with the fuller side of
// each gap between them, and the right list after the last match. Matches must be non-empty and
// rise strictly on both sides; otherwise the unsigned gap sizes below would wrap around.
std::vector<ChunkToken> mergeUsingMatches(const std::vector<std::pair<int, int>>& matches,
                                          const std::vector<IndexedToken>& overlapLeft,
                                          const std::vector<IndexedToken>& overlapRight,
                                          const std::vector<ChunkToken>& left,
                                          const std::vector<ChunkToken>& right,
                                          const std::optional<TokenIdSet>& spliceSafeTokenIds) {
    const auto leftAt = [&](std::size_t m) {
        return overlapLeft[static_cast<std::size_t>(matches[m].first)].index;
    };
    const auto rightAt = [&](std::size_t m) {
        return overlapRight[static_cast<std::size_t>(matches[m].second)].index;
    };

    std::vector<ChunkToken> merged;
    // Right tokens before the first match are left out: the left list covers that stretch.
    append(merged, left, 0, leftAt(0));
    for (std::size_t m = 0; m < matches.size(); ++m) {
        // Of two matched tokens the left one is kept whole.
        merged.push_back(left[leftAt(m)]);
        if (m + 1 < matches.size()) {
            const std::size_t leftGap = leftAt(m + 1) - leftAt(m) - 1;
            const std::size_t rightGap = rightAt(m + 1) - rightAt(m) - 1;
            // The side that decoded more tokens between two matches wins, and a tie goes to the
            // left. With matches at left 5 and 7 and right 2 and 5, the gaps hold 1 and 2 tokens,
            // so right tokens 3 and 4 are taken.
            if (rightGap > leftGap) {
                append(merged, right, rightAt(m) + 1, rightAt(m + 1));
            } else {
                append(merged, left, leftAt(m) + 1, leftAt(m + 1));
            }
        }
    }

    const std::size_t lastLeft = leftAt(matches.size() - 1);
    const std::size_t lastRight = rightAt(matches.size() - 1);
    const std::size_t after = lastRight + 1;
    if (after >= right.size()) {
        return merged;
    }
    // With a word starting right after the last match, or no set to judge by, the right list
    // simply goes on. Left tokens after the last match are dropped.
    if (!spliceSafeTokenIds || spliceSafeTokenIds->contains(right[after].token)) {
        append(merged, right, after, right.size());
        return merged;
    }
    // The last match lies inside a word that continues in the right list: that word is
    // taken whole from the right list, in place of the output's last word.
    if (const auto wordStart = wordInitialIndex(right, lastRight, *spliceSafeTokenIds);
        wordStart && popSeamWord(merged, *spliceSafeTokenIds)) {
        // If the output ends in "▁trans", "port" and the right list has "▁trans", "port", "ation",
        // the first two are popped and all three appended. The pop comes second in the condition
        // because it alters the output, which must happen only when a replacement word start
        // exists.
        append(merged, right, *wordStart, right.size());
        return merged;
    }
    // No word start to join at: the left list finishes its word, and the right list goes on
    // from its next word start.
    std::size_t leftTail = lastLeft + 1;
    while (leftTail < left.size() && !spliceSafeTokenIds->contains(left[leftTail].token)) {
        merged.push_back(left[leftTail++]);
    }
    std::size_t rightFrom = after;
    while (rightFrom < right.size() && !spliceSafeTokenIds->contains(right[rightFrom].token)) {
        ++rightFrom;
    }
    // If the right list has no further word start, it goes on directly after the match, so its
    // remaining tokens are not lost.
    append(merged, right, rightFrom < right.size() ? rightFrom : after, right.size());
    return merged;
}

}  // namespace

// An empty vocabulary gives no set, which turns off the word-aware joins. A vocabulary without any
// splice-safe piece gives an empty set instead, and merging then still looks for word starts and
// ends up in its fallbacks.
std::optional<TokenIdSet> spliceSafeTokenIds(const TokenVocabulary& vocabulary) {
    if (vocabulary.empty()) {
        return std::nullopt;
    }
    TokenIdSet safeIds;
    for (const auto& [id, piece] : vocabulary) {
        if (isSpliceSafePiece(piece)) {
            safeIds.insert(id);
        }
    }
    return safeIds;
}

// Punctuation counts as well as word starts, since a join in front of a comma does not split a
// word.
bool isSpliceSafePiece(std::string_view piece) {
    return token_text::startsWord(piece) || token_text::isPunctuationOrSymbols(piece);
}

std::optional<CaseVariantMap> caseVariantCanonicalIds(const TokenVocabulary& vocabulary) {
    // Ordered by id, so that the choice among several all-lowercase pieces of one group (the
    // smallest id) does not depend on the vocabulary's hash order.
    std::map<std::string, std::vector<int>> groups;
    const std::map<int, std::string> byId(vocabulary.begin(), vocabulary.end());
    for (const auto& [id, piece] : byId) {
        groups[platform::text::canonicalComposition(platform::text::lowercased(piece))].push_back(
            id);
    }
    CaseVariantMap canonicalIds;
    for (const auto& [lowercase, ids] : groups) {
        if (ids.size() < 2) {
            continue;
        }
        // The ids of a group are in ascending order because byId is walked in order, so the first
        // hit is the smallest all-lowercase id.
        const auto alreadyLowercase = std::find_if(ids.begin(), ids.end(), [&](int id) {
            return platform::text::canonicalComposition(byId.at(id)) == lowercase;
        });
        // With 12 for "▁The" and 40 for "▁the", both map to 40. A group with no all-lowercase
        // piece falls back to its smallest id.
        const int canonical = alreadyLowercase != ids.end() ? *alreadyLowercase : ids.front();
        // The canonical id is mapped to itself too: mergeChunks looks up both tokens of a pair and
        // would miss a match if either had no entry.
        for (const int id : ids) {
            canonicalIds.emplace(id, canonical);
        }
    }
    if (canonicalIds.empty()) {
        return std::nullopt;
    }
    return canonicalIds;
}

// Joins two neighbouring lists, trying in turn plain concatenation when they do not overlap in
// time, a contiguous run of matches, a longest common subsequence, and the midpoint cut.
std::vector<ChunkToken> mergeChunks(const std::vector<ChunkToken>& left,
                                    const std::vector<ChunkToken>& right,
                                    const std::optional<TokenIdSet>& spliceSafeTokenIds,
                                    const std::optional<CaseVariantMap>& caseVariantIds,
                                    double overlapSeconds) {
    if (left.empty()) {
        return right;
    }
    if (right.empty()) {
        return left;
    }
    // A token lasts one frame here, so a right list that starts in the very next frame does not
    // overlap and is appended unchanged.
    const double leftEnd = startSeconds(left.back()) + secondsPerFrame;
    const double rightStart = startSeconds(right.front());
    if (leftEnd <= rightStart) {
        std::vector<ChunkToken> joined = left;
        append(joined, right, 0, right.size());
        return joined;
    }

    const auto indexed = [](const std::vector<ChunkToken>& tokens, std::size_t index) {
        const double start = startSeconds(tokens[index]);
        return IndexedToken{index, tokens[index], start, start + secondsPerFrame};
    };
    std::vector<IndexedToken> overlapLeft;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The window is widened by the overlap length on each side. With an overlap of 2 s, a
        // right start of 13 s and a left end of 15 s, left tokens ending after 11 s and right
        // tokens starting before 17 s take part.
        if (auto token = indexed(left, i); token.end > rightStart - overlapSeconds) {
            overlapLeft.push_back(token);
        }
    }
    std::vector<IndexedToken> overlapRight;
    for (std::size_t j = 0; j < right.size(); ++j) {
        if (auto token = indexed(right, j); token.start < leftEnd + overlapSeconds) {
            overlapRight.push_back(token);
        }
    }
    // A single token on either side is too little to align on, so the time decides.
    if (overlapLeft.size() < 2 || overlapRight.size() < 2) {
        return cutAtMidpoint(left, right, spliceSafeTokenIds);
    }

    const bool mapsCase = caseVariantIds && !caseVariantIds->empty();
    const auto sameToken = [&](int first, int second) {
        if (first == second) {
            return true;
        }
        if (!mapsCase) {
            return false;
        }
        const auto a = caseVariantIds->find(first);
        const auto b = caseVariantIds->find(second);
        return a != caseVariantIds->end() && b != caseVariantIds->end() && a->second == b->second;
    };
    // Equal tokens must also start close together, or a word repeated later in the speech would
    // match its earlier use. An overlap of 2 s allows less than 1 s between them.
    const double tolerance = overlapSeconds * 0.5;
    const auto matches = [&](const IndexedToken& a, const IndexedToken& b) {
        return sameToken(a.token.token, b.token.token) && std::fabs(a.start - b.start) < tolerance;
    };

    // The longest run of matching pairs along a diagonal; the first found wins a tie.
    std::size_t runLeft = 0;
    std::size_t runRight = 0;
    std::size_t runLength = 0;
    for (std::size_t i = 0; i < overlapLeft.size(); ++i) {
        for (std::size_t j = 0; j < overlapRight.size(); ++j) {
            std::size_t length = 0;
            while (i + length < overlapLeft.size() && j + length < overlapRight.size() &&
                   matches(overlapLeft[i + length], overlapRight[j + length])) {
                ++length;
            }
            if (length > runLength) {
                runLeft = i;
                runRight = j;
                runLength = length;
            }
        }
    }

    std::vector<std::pair<int, int>> pairs;
    // A run is trusted when it covers at least half of the left window, rounded down, and at least
    // one token: 7 left tokens need a run of 3. Shorter runs give way to the subsequence search,
    // whose matches may have gaps between them.
    if (runLength >= std::max<std::size_t>(1, overlapLeft.size() / 2)) {
        for (std::size_t k = 0; k < runLength; ++k) {
            pairs.emplace_back(static_cast<int>(runLeft + k), static_cast<int>(runRight + k));
        }
    } else {
        for (const auto& match :
             SequenceMatcher::findLongestCommonSubsequence(overlapLeft, overlapRight, matches)) {
            // These are positions in the overlap windows, not in the full lists; mergeUsingMatches
            // translates them through IndexedToken::index.
            pairs.emplace_back(match.leftStartIndex, match.rightStartIndex);
        }
    }
    if (pairs.empty()) {
        return cutAtMidpoint(left, right, spliceSafeTokenIds);
    }
    return mergeUsingMatches(pairs, overlapLeft, overlapRight, left, right, spliceSafeTokenIds);
}

// Raises each timestamp to at least the one before it, which may itself have been raised: 10, 14,
// 12, 15 becomes 10, 14, 14, 15. Merging can put right tokens after left ones with later times, so
// the order is restored without moving or dropping tokens.
std::vector<ChunkToken> enforceMonotonicTimestamps(std::vector<ChunkToken> tokens) {
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        tokens[i].timestamp = std::max(tokens[i].timestamp, tokens[i - 1].timestamp);
    }
    return tokens;
}

// Needs at least one chunk, as the first one seeds the result. The chunks must be in time order,
// since each is merged as the right neighbour of everything joined so far.
std::vector<ChunkToken> joinedChunks(const std::vector<std::vector<ChunkToken>>& chunks,
                                     const TokenVocabulary& vocabulary,
                                     const std::optional<TokenIdSet>& spliceSafeTokenIds,
                                     const std::optional<CaseVariantMap>& caseVariantIds,
                                     double overlapSeconds) {
    std::vector<ChunkToken> tokens = chunks.front();
    for (std::size_t chunk = 1; chunk < chunks.size(); ++chunk) {
        tokens =
            mergeChunks(tokens, chunks[chunk], spliceSafeTokenIds, caseVariantIds, overlapSeconds);
    }
    // Timestamps are put in order once, after the last merge, so each merge compares the decoded
    // times. The duplicate check comes after that and sees times that do not step back.
    return collapseSeamWordDuplicates(enforceMonotonicTimestamps(std::move(tokens)), vocabulary,
                                      overlapSeconds);
}

}  // namespace sonavex::ChunkMerging
