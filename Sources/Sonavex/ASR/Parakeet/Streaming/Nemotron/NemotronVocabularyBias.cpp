/*
 * Turns vocabulary terms into boosts for the tokens that can spell them. make() reduces each
 * usable surface to its piece form, then builds a table of normalized pieces and a trie of the
 * forms, and works out once the tokens that can begin a surface. While decoding, observe() walks
 * the trie with the scalars of each emitted piece, and candidates() searches below the positions
 * reached for pieces that carry a surface on. Whatever changes the match state also clears
 * cacheValid_, without which candidates() would go on answering for the old position.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

bool isCJK(char32_t scalar) {
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0xAC00 && scalar <= 0xD7AF) ||
           (scalar >= 0xF900 && scalar <= 0xFAFF);
}

// A character counts as white space when its first scalar has the White_Space property, so
// "\r\n" is one white-space character.
bool isWhiteSpaceCharacter(std::u32string_view character) {
    return !character.empty() && platform::text::isWhiteSpace(character.front());
}

std::vector<std::u32string> characters(std::string_view utf8) {
    std::vector<std::u32string> result;
    for (const auto& cluster : platform::text::graphemeClusters(utf8)) {
        result.push_back(platform::text::unicodeScalars(cluster));
    }
    return result;
}

// Length is counted in grapheme clusters, while the CJK test looks at every scalar, wherever it
// stands. "AI" has 2 visible characters and needs 3, so it is refused; "東京" has 2 and needs 2, so
// it passes.
bool isUsableSurface(std::string_view surface) {
    if (!platform::text::isWellFormedUTF8(surface)) {
        return false;
    }
    std::size_t visible = 0;
    for (const auto& character : characters(surface)) {
        visible += isWhiteSpaceCharacter(character) ? 0 : 1;
    }
    const auto scalars = platform::text::unicodeScalars(surface);
    const std::size_t minimum = std::ranges::any_of(scalars, isCJK) ? 2 : 3;
    return visible >= minimum;
}

// Must apply the same steps in the same order as pieceForm(), since pieces and surfaces are
// compared scalar by scalar.
std::u32string normalizedPiece(std::string_view piece) {
    return platform::text::unicodeScalars(
        platform::text::canonicalComposition(platform::text::lowercased(piece)));
}

bool isSpecialPiece(std::string_view piece) {
    return piece.starts_with('<') && piece.ends_with('>');
}

bool isMarkAlone(std::u32string_view piece) {
    return piece.size() == 1 && piece.front() == NemotronVocabularyBias::wordStartMark;
}

// The first piece at or after `prefix` in the table's order, when it begins with `prefix`:
// none means that no piece does, nor any piece that begins with a longer prefix.
const NemotronVocabularyBias::PieceTable::value_type* firstPieceBeginning(
    const NemotronVocabularyBias::PieceTable& idsByPiece, std::u32string_view prefix) {
    // In the map's order the keys that share a prefix stand together, and the prefix itself, if it
    // is a key, comes first. Callers therefore recognise an exact piece by its size being equal to
    // the prefix's.
    const auto found = idsByPiece.lower_bound(prefix);
    if (found == idsByPiece.end() || !found->first.starts_with(prefix)) {
        return nullptr;
    }
    return &*found;
}

// Keeps the list sorted by token id with one entry per id, which the binary search depends on.
// Raising token 7 by 2 and then by 5 leaves the single entry {7, 5}.
void raise(NemotronVocabularyBias::Boosts& boosts, std::int64_t tokenId, float boost) {
    const auto position =
        std::ranges::lower_bound(boosts, tokenId, {}, &NemotronVocabularyBias::Candidate::tokenId);
    if (position == boosts.end() || position->tokenId != tokenId) {
        boosts.insert(position, {tokenId, boost});
    } else if (position->boost < boost) {
        position->boost = boost;
    }
}

}  // namespace

float NemotronVocabularyBias::boostOf(const CustomVocabularyTerm& term, float defaultBoost) {
    const auto weight = term.weight();
    // A weight of 0 or less is returned as it is, not replaced, so usableSurfaces() then drops the
    // term. With a default of 3, a weight of 6 gives 6 and a weight of 8 gives 3.
    if (weight && !std::isnan(*weight) && *weight <= weightCeiling) {
        return *weight;
    }
    return defaultBoost;
}

std::vector<std::string> NemotronVocabularyBias::usableSurfaces(const CustomVocabularyTerm& term,
                                                                float defaultBoost) {
    std::vector<std::string> surfaces;
    // Written as a negated comparison so that a NaN default boost drops the term too.
    if (!(boostOf(term, defaultBoost) > 0)) {
        return surfaces;
    }
    if (isUsableSurface(term.text())) {
        surfaces.push_back(term.text());
    }
    if (term.aliases()) {
        for (const auto& alias : *term.aliases()) {
            if (isUsableSurface(alias)) {
                surfaces.push_back(alias);
            }
        }
    }
    return surfaces;
}

std::u32string NemotronVocabularyBias::pieceForm(std::string_view surface) {
    const std::string normalized =
        platform::text::canonicalComposition(platform::text::lowercased(surface));
    const auto clusters = characters(normalized);
    std::u32string form;
    // A surface that begins with a CJK scalar is written without word boundaries.
    const bool unmarked = !clusters.empty() && isCJK(clusters.front().front());
    bool inWord = false;
    for (const auto& character : clusters) {
        // White space only ends the word; the mark waits for the next visible character. A run of
        // spaces thus gives one mark, and spaces at the end give none.
        if (isWhiteSpaceCharacter(character)) {
            inWord = false;
            continue;
        }
        if (!unmarked && !inWord) {
            form.push_back(wordStartMark);
        }
        inWord = true;
        form += character;
    }
    return form;
}

// Tries ever longer prefixes of the form from the offset and stops at the first that no piece
// begins with, since no longer one can match either. For ▁new at offset 0, the pieces ▁ and ▁n are
// passed over, while ▁ne and ▁new are raised.
void NemotronVocabularyBias::accumulate(const Entry& entry, std::size_t offset,
                                        const PieceTable& idsByPiece, Boosts& boosts) {
    const std::u32string_view form = entry.pieceForm;
    // The tokens found at offset 0 are offered at every decoding step. Without this limit a term
    // beginning with n would lift the piece ▁n all the time.
    const bool freshMarkedStart = offset == 0 && !form.empty() && form.front() == wordStartMark;
    std::size_t letters = 0;
    for (std::size_t end = offset + 1; end <= form.size(); ++end) {
        letters += form[end - 1] == wordStartMark ? 0 : 1;
        const auto prefix = form.substr(offset, end - offset);
        const auto* found = firstPieceBeginning(idsByPiece, prefix);
        if (!found) {
            return;
        }
        // A longer key found here means that the prefix is no piece itself but may still grow into
        // one, so the search goes on.
        if (found->first.size() != prefix.size() || isMarkAlone(prefix) ||
            (freshMarkedStart && letters < 2)) {
            continue;
        }
        for (const auto tokenId : found->second) {
            raise(boosts, tokenId, entry.boost);
        }
    }
}

std::unique_ptr<NemotronVocabularyBias> NemotronVocabularyBias::make(
    const std::vector<CustomVocabularyTerm>& terms,
    const std::map<std::int64_t, std::string>& pieces, float defaultBoost) {
    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<NemotronVocabularyBias> bias(new NemotronVocabularyBias());
    for (const auto& term : terms) {
        const float boost = boostOf(term, defaultBoost);
        for (const auto& surface : usableSurfaces(term, defaultBoost)) {
            bias->entries_.push_back({pieceForm(surface), boost});
            // The longest piece form bounds how much emitted text can still matter to a match;
            // observe() and tail() cut to this length.
            bias->tailCap_ = std::max(bias->tailCap_, bias->entries_.back().pieceForm.size());
        }
    }
    if (bias->entries_.empty()) {
        return nullptr;
    }
    bias->match_.scalars.reserve(2 * bias->tailCap_);
    bias->buildPieceTables(pieces);
    bias->buildTrie();
    // Needs the piece table filled above. The result does not depend on emitted tokens, so it is
    // kept for the life of the object.
    for (const auto& entry : bias->entries_) {
        accumulate(entry, 0, bias->idsByPiece_, bias->freshStartCandidates_);
    }
    return bias;
}

void NemotronVocabularyBias::buildPieceTables(const std::map<std::int64_t, std::string>& pieces) {
    for (const auto& [tokenId, piece] : pieces) {
        if (piece.empty() || isSpecialPiece(piece) || !platform::text::isWellFormedUTF8(piece)) {
            continue;
        }
        auto key = normalizedPiece(piece);
        // The key is copied here before the next line moves it away. The source map runs in
        // ascending id order, which leaves each id list ascending.
        idsByPiece_[key].push_back(tokenId);
        pieceById_[tokenId] = std::move(key);
    }
}

void NemotronVocabularyBias::buildTrie() {
    trie_.assign(1, TrieNode{});
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        std::size_t node = 0;
        for (const char32_t scalar : entries_[index].pieceForm) {
            // A new child takes the index that the node appended below will have; if the child is
            // already there, the index offered is ignored.
            const auto [child, added] = trie_[node].children.try_emplace(scalar, trie_.size());
            // Read before emplace_back(), which may relocate the nodes and leave the iterator
            // dangling.
            const std::size_t next = child->second;
            if (added) {
                trie_.emplace_back();
            }
            node = next;
            auto& reached = trie_[node];
            // With "new york" at 2 and "newark" at 4, the nodes of the shared ▁new hold 4, the ▁
            // after it holds 2 and the a holds 4.
            reached.largestBoost = reached.entryIndices.empty()
                                       ? entries_[index].boost
                                       : std::max(reached.largestBoost, entries_[index].boost);
            reached.entryIndices.push_back(index);
        }
    }
}

void NemotronVocabularyBias::advance(char32_t scalar) {
    advanced_.clear();
    const auto step = [&](std::size_t node) {
        const auto& children = trie_[node].children;
        const auto child = children.find(scalar);
        if (child != children.end()) {
            advanced_.push_back(child->second);
        }
    };
    for (const std::size_t node : match_.liveNodes) {
        step(node);
    }
    // The root is never stored as a live node, so each scalar also gets its chance to begin a
    // surface here. Coming last keeps the longest suffix first: with the surface 東東京, emitting 東
    // twice leaves the nodes for 東東 and 東, in that order.
    step(0);
    std::swap(match_.liveNodes, advanced_);
}

void NemotronVocabularyBias::observe(std::int64_t tokenId) {
    const auto piece = pieceById_.find(tokenId);
    if (piece == pieceById_.end()) {
        return;
    }
    for (const char32_t scalar : piece->second) {
        advance(scalar);
    }
    // Dropping the oldest scalars only once they are twice the cap keeps each drop's cost
    // within what the scalars dropped cost to add.
    auto& scalars = match_.scalars;
    scalars += piece->second;
    // With a cap of 10, growing from 18 to 23 scalars passes 20, so the oldest 13 go and 10 stay.
    if (scalars.size() > 2 * tailCap_) {
        scalars.erase(0, scalars.size() - tailCap_);
    }
    cacheValid_ = false;
}

std::u32string_view NemotronVocabularyBias::tail() const {
    const std::u32string_view scalars = match_.scalars;
    // The minimum keeps the unsigned subtraction from wrapping while fewer scalars than the cap
    // are held. The view points into match_, so a later change of the match state can invalidate
    // it.
    return scalars.substr(scalars.size() - std::min(scalars.size(), tailCap_));
}

void NemotronVocabularyBias::resetMatchState() {
    match_.scalars.clear();
    match_.liveNodes.clear();
    cacheValid_ = false;
}

// The live nodes are indices into this object's trie and are used unchecked, so the state must
// come from matchState() of the same matcher.
void NemotronVocabularyBias::restoreMatchState(MatchState state) {
    match_ = std::move(state);
    cacheValid_ = false;
}

// Walks the trie depth first with an explicit stack. A branch is given up once no piece begins
// with its path, so the walk goes no deeper than the vocabulary can follow.
void NemotronVocabularyBias::offerContinuations(std::size_t node, Boosts& boosts) {
    pending_.clear();
    const auto visitChildren = [&](std::size_t parent, std::size_t depth) {
        for (const auto& [scalar, child] : trie_[parent].children) {
            pending_.push_back({child, depth + 1, scalar});
        }
    };
    visitChildren(node, 0);
    while (!pending_.empty()) {
        const PendingNode next = pending_.back();
        pending_.pop_back();
        // The last node pushed is visited first, so the text still holds the path to this node's
        // parent, perhaps with more behind it. Cutting to depth - 1 and adding the scalar gives
        // this node's path: after "ab", a sibling of a at depth 1 cuts to nothing and starts
        // afresh.
        continuation_.resize(next.depth - 1);
        continuation_.push_back(next.scalar);
        const auto* found = firstPieceBeginning(idsByPiece_, continuation_);
        if (!found) {
            continue;
        }
        if (found->first.size() == continuation_.size() && !isMarkAlone(continuation_)) {
            for (const auto tokenId : found->second) {
                // The boost is that of the node reached, not of the starting one. From ▁new, with
                // "new york" at 2 and "newark" at 4, ▁york gets 2 and ark gets 4.
                raise(boosts, tokenId, trie_[next.node].largestBoost);
            }
        }
        visitChildren(next.node, next.depth);
    }
}

const std::vector<NemotronVocabularyBias::Candidate>& NemotronVocabularyBias::candidates() {
    if (cacheValid_) {
        return cached_;
    }
    // A copy, because raise() edits the list in place. The order of the live nodes does not affect
    // the result, as the larger boost wins.
    cached_ = freshStartCandidates_;
    for (const std::size_t node : match_.liveNodes) {
        offerContinuations(node, cached_);
    }
    cacheValid_ = true;
    return cached_;
}

}  // namespace sonavex
