#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseConnectionMargins.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// The unknown-word templates of every character category, read from "unk.dic" once for a
// tokenizer and all its lattices, each with its rival among its category's.
//
// The templates of a category make words of the same spans that differ in cost and context ids
// alone. A template's rival is the one whose word of the same span is likeliest to beat its own
// (JapaneseConnectionMargins.h): where it does, the lattice leaves the template's word out. In
// Japanese text dense with numbers about four in five of the unknown words are left out, a third
// to their rivals and the rest to the cheapest word already ending where they would end: each a
// node that every word after it would otherwise weigh.
//
// Immutable once made; any thread.
class JapaneseUnknownTemplates {
  public:
    using Entry = JapaneseMecabDictionary::Entry;

    // Reads the dictionary, and the margins between the templates' ids, while it is made.
    JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary,
                             const JapaneseConnectionMargins& margins);

    // A template's rival among its category's, the one whose word of the same span is likeliest
    // to beat its own, and the margin from the rival's right context id to the template's: a
    // template with no rival is its own, at 0.
    struct Rival {
        std::size_t index = 0;
        std::int64_t margin = 0;
    };

    // The templates of one category, in the order of "unk.dic", with their rivals.
    struct Category {
        std::vector<Entry> entries;
        std::vector<Rival> rivals;

        // Whether the word of template `index` is beaten by its rival's of the same span, given
        // the cost of the path up to the end of each template's word in `costs` (one for each
        // template, in their order).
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
