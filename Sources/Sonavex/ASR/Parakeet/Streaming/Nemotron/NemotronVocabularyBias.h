#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

namespace sonavex {

// Steers the multilingual streaming transducer towards the user's vocabulary while it decodes:
// every token that can begin a term, or continue a term whose beginning has just been emitted,
// is offered with a bonus for its logit. Matching works on Unicode scalars of SentencePiece
// pieces, lower-cased and composed (NFC), so a word boundary is exactly where a piece carries
// the word-start mark "▁".
//
// A term contributes its text and each alias as a surface when the surface is long enough (at
// least 3 characters that are not white space, or 2 when it holds a CJK or Hangul scalar);
// its boost is its weight when that is at most 6, else the default boost, and a boost not above
// 0 drops the term with its aliases.
//
// The match state is the last scalars of the emitted tokens' pieces, at most as many as the
// longest surface holds, with the trie positions their suffixes reach: each emitted scalar
// advances every position by one step, so a long term costs per token what a short one does.
// The candidate list is computed once per change of it, from those positions.
//
// Not thread-safe: one recognizer owns the object and calls it from one place at a time.
class NemotronVocabularyBias {
  public:
    // The word-start mark of SentencePiece pieces.
    static constexpr char32_t wordStartMark = U'\u2581';
    // The largest weight a term's boost takes; a larger one is a rescoring weight, not a logit
    // bonus, and the default boost stands in for it.
    static constexpr float weightCeiling = 6.0f;

    // One usable surface of a term.
    struct Entry {
        std::u32string pieceForm;
        float boost = 0;

        bool operator==(const Entry&) const = default;
    };

    // A token to boost now, and by how much.
    struct Candidate {
        std::int64_t tokenId = 0;
        float boost = 0;

        bool operator==(const Candidate&) const = default;
    };

    // Token ids by normalized piece; several ids share a piece that differs only in case or
    // composition. Ids are listed in ascending order.
    using PieceTable = std::map<std::u32string, std::vector<std::int64_t>, std::less<>>;
    // Token id to boost, in ascending token-id order.
    using Boosts = std::vector<Candidate>;

    // Builds the matcher over the terms and the vocabulary (token id to piece as stored).
    // Pieces in angle brackets (language tags and other specials), empty pieces and pieces
    // that are not UTF-8 take no part. Gives nothing when no term has a usable surface.
    static std::unique_ptr<NemotronVocabularyBias> make(
        const std::vector<CustomVocabularyTerm>& terms,
        const std::map<std::int64_t, std::string>& pieces, float defaultBoost);

    // Records an emitted token. A token without a piece (the blank, a tag, an unknown id)
    // changes nothing, and the candidate list stays valid.
    void observe(std::int64_t tokenId);

    // What the emitted tokens leave to match from: their last scalars (the last tailCap() of
    // them, and up to as many older ones not yet dropped) and the trie nodes the suffixes of
    // those scalars reach, longest suffix first.
    struct MatchState {
        std::u32string scalars;
        std::vector<std::size_t> liveNodes;

        bool operator==(const MatchState&) const = default;
    };

    // Forgets the emitted tokens.
    void resetMatchState();

    // The match state, to put back when a chunk is undone.
    const MatchState& matchState() const { return match_; }
    void restoreMatchState(MatchState state);

    // The tokens to boost now, each once with its largest boost, in ascending token-id order:
    // every token that can begin a surface, and every token that continues a surface from a
    // suffix of the emitted scalars. Cached until the match state changes.
    const std::vector<Candidate>& candidates();

    // The surfaces of a term that can be matched (text first, then aliases in order, spaces
    // kept as written); none when the term's boost is not above 0. Surfaces that are not UTF-8
    // are left out.
    static std::vector<std::string> usableSurfaces(const CustomVocabularyTerm& term,
                                                   float defaultBoost);

    // The boost of a term: its weight when present, a number and at most 6, else the default.
    static float boostOf(const CustomVocabularyTerm& term, float defaultBoost);

    // A surface as the scalars its pieces would spell: lower-cased, then NFC; a surface that
    // begins with a CJK or Hangul scalar is its non-white-space scalars, any other has "▁"
    // before each word ("New York" gives ▁new▁york, "東京 タワー" 東京タワー).
    static std::u32string pieceForm(std::string_view surface);

    // Raises in `boosts` every token whose normalized piece is a prefix of the entry's piece
    // form from `offset` on to the entry's boost (a larger boost wins). The mark alone never
    // counts, and at the very start of a marked form a piece must cover the mark and two
    // more scalars.
    static void accumulate(const Entry& entry, std::size_t offset, const PieceTable& idsByPiece,
                           Boosts& boosts);

    const std::vector<Entry>& entries() const { return entries_; }
    const Boosts& freshStartCandidates() const { return freshStartCandidates_; }
    const PieceTable& idsByPiece() const { return idsByPiece_; }
    const std::map<std::int64_t, std::u32string>& pieceById() const { return pieceById_; }
    // The last emitted scalars, at most tailCap() of them, oldest first.
    std::u32string_view tail() const;
    std::size_t tailCap() const { return tailCap_; }

  private:
    struct TrieNode {
        std::map<char32_t, std::size_t> children;
        // Every entry whose piece form passes through this node.
        std::vector<std::size_t> entryIndices;
        // The largest boost among those entries.
        float largestBoost = 0;
    };
    // A node still to visit below a live position: its depth below it and the scalar on
    // the way in.
    struct PendingNode {
        std::size_t node;
        std::size_t depth;
        char32_t scalar;
    };

    NemotronVocabularyBias() = default;
    void buildPieceTables(const std::map<std::int64_t, std::string>& pieces);
    void buildTrie();
    // Moves every live position one scalar on, drops those that leave the trie, and adds the
    // one a surface begun by this scalar reaches.
    void advance(char32_t scalar);
    // Raises every token whose piece leads from `node` down the trie to the largest boost of
    // the entries at the node it reaches; the mark alone never counts.
    void offerContinuations(std::size_t node, Boosts& boosts);

    std::vector<Entry> entries_;
    // Node 0 is the root.
    std::vector<TrieNode> trie_;
    Boosts freshStartCandidates_;
    PieceTable idsByPiece_;
    std::map<std::int64_t, std::u32string> pieceById_;
    MatchState match_;
    std::size_t tailCap_ = 0;
    std::vector<Candidate> cached_;
    bool cacheValid_ = false;
    // Working room reused from call to call.
    std::vector<std::size_t> advanced_;
    std::vector<PendingNode> pending_;
    std::u32string continuation_;
};

}  // namespace sonavex
