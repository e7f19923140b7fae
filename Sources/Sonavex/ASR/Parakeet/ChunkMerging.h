#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkToken.h"

namespace sonavex {

// Joining the timed tokens of overlapping windows of one recording into one list: the speech
// of an overlap is decoded into both neighbouring lists and must come out once, joined at word
// starts wherever it can. Timestamps are encoder frames of 80 ms from the recording's start;
// `overlapSeconds` is the wanted overlap between neighbouring windows.
namespace ChunkMerging {

using TokenIdSet = std::unordered_set<int>;
// Token id to the id that stands for all its letter-case variants.
using CaseVariantMap = std::unordered_map<int, int>;

// Ids of the pieces that can open a stretch of output without gluing onto the word before:
// word starts and stand-alone marks. None for an empty vocabulary.
std::optional<TokenIdSet> spliceSafeTokenIds(const TokenVocabulary& vocabulary);
bool isSpliceSafePiece(std::string_view piece);

// Pieces that differ only in letter case, each mapped to the all-lowercase one (else the
// smallest id). None when there are no such pieces.
std::optional<CaseVariantMap> caseVariantCanonicalIds(const TokenVocabulary& vocabulary);

// Joins the tokens of two neighbouring windows so that the words of their overlap occur once,
// at word starts wherever it can.
std::vector<ChunkToken> mergeChunks(const std::vector<ChunkToken>& left,
                                    const std::vector<ChunkToken>& right,
                                    const std::optional<TokenIdSet>& spliceSafeTokenIds,
                                    const std::optional<CaseVariantMap>& caseVariantIds,
                                    double overlapSeconds);

// Raises every timestamp lower than the one before it to that one.
std::vector<ChunkToken> enforceMonotonicTimestamps(std::vector<ChunkToken> tokens);

// The lists of at least one window, merged in order, their timestamps made non-decreasing (not
// sorted: a token merged in from the next window with a slightly earlier frame stays after the
// word before it) and their seam words repeated in another case collapsed. The id sets are the
// vocabulary's (spliceSafeTokenIds, caseVariantCanonicalIds), derived once by the caller.
std::vector<ChunkToken> joinedChunks(const std::vector<std::vector<ChunkToken>>& chunks,
                                     const TokenVocabulary& vocabulary,
                                     const std::optional<TokenIdSet>& spliceSafeTokenIds,
                                     const std::optional<CaseVariantMap>& caseVariantIds,
                                     double overlapSeconds);

}  // namespace ChunkMerging

}  // namespace sonavex
