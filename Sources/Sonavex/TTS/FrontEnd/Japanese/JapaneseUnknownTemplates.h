#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// The unknown-word templates of every character category, read from "unk.dic" once for a
// tokenizer and all its lattices, with what tells the lattice which of their words can never be
// on the cheapest path.
//
// A word W is beaten by a word B ending where it ends when B's path costs less than W's by more
// than the margin between their right context ids: the most by which a word of B's id connects
// worse than one of W's to any word after them, or to the text's end (left context id 0). Then W
// is dearer than B after every word that may follow, so it is never on the cheapest path nor
// decides between paths of equal cost, and the lattice leaves it out. The margins from every id to
// each template's are drawn from the connection matrix here, once. In Japanese text dense with
// numbers about four in five of the unknown words are beaten so, by another template's word of
// the same span or by a word of the dictionary: each a node that every word after it would
// otherwise weigh.
//
// Immutable once made; any thread.
class JapaneseUnknownTemplates {
  public:
    using Entry = JapaneseMecabDictionary::Entry;

    // Reads the dictionary while it is made, and never after.
    explicit JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary);
    // The templates' margins are views into storage of their own.
    JapaneseUnknownTemplates(const JapaneseUnknownTemplates&) = delete;
    JapaneseUnknownTemplates& operator=(const JapaneseUnknownTemplates&) = delete;

    // A template's rival among its category's, the one whose word of the same span is likeliest
    // to beat its own, with the margin between them: a template with no rival is its own, at 0.
    struct Rival {
        std::size_t index = 0;
        std::int64_t margin = 0;
    };

    // The templates of one category, in the order of "unk.dic", with their rivals and margins.
    struct Category {
        std::vector<Entry> entries;
        std::vector<Rival> rivals;
        // For each template, the margin from every right context id inside the matrix to its
        // own; empty where the margins were not drawn.
        std::vector<std::span<const std::int32_t>> margins;

        // Whether the word of template `index` is beaten by its rival's of the same span, given
        // the cost of the path up to the end of each template's word in `costs` (one for each
        // template, in their order).
        bool outdone(std::size_t index, std::span<const std::int64_t> costs) const {
            const Rival& rival = rivals[index];
            return rival.index != index && costs[rival.index] + rival.margin < costs[index];
        }

        // Whether the word of template `index`, whose path costs `cost`, is beaten by a word
        // ending where it ends, of right context id `right`, whose path costs `otherCost`.
        bool beaten(std::size_t index, std::int64_t cost, std::int32_t right,
                    std::int64_t otherCost) const {
            const std::span<const std::int32_t> margin = margins[index];
            return right >= 0 && static_cast<std::size_t>(right) < margin.size() &&
                   otherCost + margin[static_cast<std::size_t>(right)] < cost;
        }
    };

    // The templates of a category; those of "DEFAULT" for a category outside the dictionary's
    // names.
    const Category& of(int category) const {
        const bool named =
            category >= 0 && static_cast<std::size_t>(category) + 1 < categories_.size();
        return categories_[named ? static_cast<std::size_t>(category) : categories_.size() - 1];
    }

  private:
    // One for each of the dictionary's category names, and "DEFAULT" last.
    std::vector<Category> categories_;
    // The margins to each distinct right context id of a template, which the categories view.
    std::vector<std::vector<std::int32_t>> margins_;
};

}  // namespace sonavex
