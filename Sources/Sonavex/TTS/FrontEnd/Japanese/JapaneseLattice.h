#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseConnectionMargins.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseUnknownTemplates.h"

namespace sonavex {

// The tokenizer's search over one piece of text: a lattice of the dictionary's words and of
// unknown words by character category, and the path of least cost through it (word costs plus
// connection costs; the first of equal paths wins). White space belongs to no word: paths pass
// through it as if the words around it stood side by side. A word that the cheapest of those
// already ending where it ends beats, or an unknown word its template's rival beats, takes no part
// in the result and is left out (JapaneseConnectionMargins.h, JapaneseUnknownTemplates.h).
//
// The lattice keeps its storage (the piece's characters, the keys found at each position, its
// nodes, the lists of nodes ending at each position, the nodes a position's words are weighed
// against, how the unknown-word templates at a position are reached) from one search to the next,
// so it grows to its largest piece once and is then reused: the tokenizer bounds it by bounding its
// pieces. Work and storage are proportional to the piece's characters times the candidate words at
// each; a run of one category is measured once for all its positions. One search at a time: not for
// use from two threads at once.
class JapaneseLattice {
  public:
    // One word of a path: its bytes [start, end) in the text the piece was cut from, and what
    // its Word is made of (the feature's offset in "sys.dic" for a known word).
    struct Step {
        std::size_t start = 0;
        std::size_t end = 0;
        std::uint32_t featureOffset = 0;
        std::int32_t charType = 0;
        bool isUnknown = false;
    };

    // The dictionary, the templates of its unknown words and the margins between its context ids
    // must outlive the lattice.
    JapaneseLattice(const JapaneseMecabDictionary& dictionary,
                    const JapaneseUnknownTemplates& templates,
                    const JapaneseConnectionMargins& margins);

    // Appends the words of the cheapest path through `piece` (well-formed UTF-8 of fewer than
    // 2^30 bytes), which starts `pieceStart` bytes into its text, to `path`. Returns false,
    // appending nothing, when no path reaches the piece's end although it holds more than white
    // space.
    bool appendCheapestPath(std::string_view piece, std::size_t pieceStart,
                            std::vector<Step>& path);

    // Writes the word a step of the text stands for into `word`, a new one, its readings looked
    // up in "sys.dic": the words are written where the tokenizer's list keeps them.
    static void writeWord(const Step& step, std::string_view text,
                          const JapaneseMecabDictionary& dictionary, JapaneseTokenizer::Word& word);

  private:
    using CharInfo = JapaneseMecabDictionary::CharInfo;
    using Entry = JapaneseMecabDictionary::Entry;
    using PrefixMatch = JapaneseMecabDictionary::Lexicon::PrefixMatch;

    // A word of the lattice and the cheapest path to its end. The nodes ending at one scalar
    // boundary are chained through `nextEnding`, in the order they joined.
    struct Node {
        std::int64_t cost = 0;
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::int32_t rightID = 0;
        std::int32_t previous = -1;
        std::int32_t nextEnding = -1;
        std::uint32_t featureOffset = 0;
        bool isUnknown = false;
    };
    // A node ending where words start, as each of those words weighs it: the chain of a
    // position is read once into a list of these, which every word starting there then scans.
    struct Left {
        std::int64_t cost = 0;
        std::int32_t rightID = 0;
        std::int32_t node = 0;
    };
    // The run of characters carrying one category bit that was measured last for that bit:
    // every position inside it ends at the same place, however the positions' own categories
    // alternate.
    struct Run {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    void load(std::string_view piece);
    // Looks up the keys that start at every scalar of the piece but white space, into
    // `matches_`, before any is weighed: the walks of the trie from neighbouring positions do
    // not wait on one another, so the processor overlaps their reads, which a walk taken at each
    // position as the search reaches it would wait on one by one.
    void lookUpWords(std::span<const std::uint8_t> bytes);
    // Adds a node to the chain of those ending at a scalar boundary.
    void noteEnding(std::size_t boundary, std::int32_t node);
    // Puts the chain of one boundary at the end of the next one's.
    void carryEndings(std::size_t from, std::size_t to);
    // The cheapest of the nodes in `lefts_` for a word of left context `leftID` to follow, and
    // the cost of the path through it up to the word.
    struct Reached {
        const Left* best = nullptr;
        std::int64_t cost = 0;
    };
    Reached cheapestLeft(int leftID) const;
    // Adds the word starting at scalar `index` and ending at byte `end`, where a scalar starts,
    // reached as `reached` tells.
    void addNode(std::size_t index, std::int64_t end, const Entry& entry, const Reached& reached,
                 bool isUnknown);
    // Adds the dictionary's word of `byteLength` bytes starting at scalar `index`, reached by
    // the cheapest of the nodes in `lefts_`.
    void addWord(std::size_t index, std::int64_t byteLength, const Entry& entry);
    // Whether a word of right context id `rightID` ending at byte `end`, whose path costs `cost`,
    // is beaten by the cheapest of the nodes already ending there.
    bool beatenAtEnd(std::int64_t end, std::int32_t rightID, std::int64_t cost) const;
    std::size_t endOfRun(std::size_t first, int category);
    void collectUnknownLengths(std::size_t first, int category);
    // Adds the unknown words of each of a category's templates starting at scalar `index`, one
    // of each length collected, but those that are beaten.
    void addUnknownWords(std::size_t index, const JapaneseUnknownTemplates::Category& templates);

    const JapaneseMecabDictionary& dictionary_;
    // The piece's `scalarCount_` scalars: scalar k spans [offsets_[k], offsets_[k + 1]);
    // scalarAt_[byte] is the scalar starting at that byte, -1 inside a scalar. The lists past
    // the piece's scalars hold what an earlier piece left.
    std::size_t scalarCount_ = 0;
    std::vector<char32_t> scalars_;
    std::vector<std::int32_t> offsets_;
    std::vector<CharInfo> infos_;
    std::vector<std::int32_t> scalarAt_;
    std::array<Run, 32> runs_{};
    // The piece's nodes, nodes_[0, nodeCount_), and for each scalar boundary the first and last
    // node ending there.
    std::vector<Node> nodes_;
    std::size_t nodeCount_ = 0;
    std::vector<std::int32_t> firstEnding_;
    std::vector<std::int32_t> lastEnding_;
    // The cheapest node ending at each scalar boundary so far, which a word ending there must not
    // be beaten by; -1 for none.
    std::vector<std::int32_t> cheapestEnding_;
    std::vector<Left> lefts_;
    // The keys starting at scalar k: matches_[matchStarts_[k], matchStarts_[k + 1]).
    std::vector<PrefixMatch> matches_;
    std::vector<std::int32_t> matchStarts_;
    // Whether every right context id in `lefts_` is inside the connection matrix.
    bool leftsInsideMatrix_ = false;
    std::vector<std::int32_t> lengths_;
    std::vector<std::int32_t> path_;
    const JapaneseUnknownTemplates& templates_;
    const JapaneseConnectionMargins& margins_;
    // The templates weighed at one position: how each is reached, and the cost of its words.
    std::vector<Reached> reached_;
    std::vector<std::int64_t> templateCosts_;
};

}  // namespace sonavex
