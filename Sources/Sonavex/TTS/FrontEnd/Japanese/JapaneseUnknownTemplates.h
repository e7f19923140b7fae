#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// The unknown-word templates of every character category, read from "unk.dic" once for a
// tokenizer and all its lattices.
//
// The templates of a category make words of the same spans that differ in cost and context ids
// alone. For each template a rival among them is kept, with a margin drawn from the connection
// matrix: the largest amount by which a word of the rival's right context id may connect worse
// than one of the template's to any word after it, or to the text's end. Where the rival's word
// of a span costs more than the margin less than the template's, the template's is dearer after
// every word that may follow, so it is never on the cheapest path nor decides between paths of
// equal cost: the lattice leaves it out. In Japanese text that is about a third of the unknown
// words, each a node that every word after it would weigh.
//
// Immutable once made; any thread.
class JapaneseUnknownTemplates {
  public:
    using Entry = JapaneseMecabDictionary::Entry;

    // Reads the dictionary while it is made, and never after.
    explicit JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary);

    // A template's rival, and the most by which a word of the rival's right context id connects
    // worse than one of the template's to any word after it or to the text's end: a template with
    // no rival is its own, at 0.
    struct Rival {
        std::size_t index = 0;
        std::int64_t margin = 0;
    };

    // The templates of one category, in the order of "unk.dic", with their rivals.
    struct Category {
        std::vector<Entry> entries;
        std::vector<Rival> rivals;

        // Whether the word of template `index` is beaten after every word by its rival's of the
        // same span, given the cost of the path up to the end of each template's word in `costs`
        // (one for each template, in their order).
        bool outdone(std::size_t index, std::span<const std::int64_t> costs) const {
            const Rival& rival = rivals[index];
            return rival.index != index && costs[rival.index] + rival.margin < costs[index];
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
};

}  // namespace sonavex
