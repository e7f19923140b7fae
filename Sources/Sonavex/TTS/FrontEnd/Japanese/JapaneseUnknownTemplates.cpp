#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseUnknownTemplates.h"

#include <algorithm>
#include <string_view>

namespace sonavex {

namespace {

using Entry = JapaneseUnknownTemplates::Entry;

// The most templates a category may have for rivals to be found among them: finding them weighs
// every pair of its templates against every row of the matrix. A category of more (IPAdic's have
// at most seven) is weighed whole.
constexpr std::size_t mostTemplatesWithRivals = 64;

// margins[a * count + b]: the most by which a word of template a's right context id connects
// worse than one of b's to any word after it or to the text's end (left context id 0), and 0 at
// least: a word whose left context id lies outside the matrix connects to both at 0.
std::vector<std::int64_t> marginsOf(const std::vector<Entry>& entries,
                                    const JapaneseMecabDictionary& dictionary) {
    const std::size_t count = entries.size();
    std::vector<std::int64_t> margins(count * count, 0);
    std::vector<std::int64_t> costs(count);
    for (std::int64_t left = 0; left < dictionary.rightSize(); ++left) {
        const JapaneseMecabDictionary::ConnectionRow row = dictionary.connectionRow(left);
        for (std::size_t index = 0; index < count; ++index) {
            costs[index] = row.cost(entries[index].rightID);
        }
        for (std::size_t a = 0; a < count; ++a) {
            for (std::size_t b = 0; b < count; ++b) {
                std::int64_t& margin = margins[a * count + b];
                margin = std::max(margin, costs[a] - costs[b]);
            }
        }
    }
    return margins;
}

}  // namespace

JapaneseUnknownTemplates::JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary) {
    std::vector<std::string_view> names(dictionary.categoryNames().begin(),
                                        dictionary.categoryNames().end());
    names.emplace_back("DEFAULT");
    for (const std::string_view name : names) {
        Category& category = categories_.emplace_back();
        category.entries = dictionary.unknown().entries(name);
        const std::size_t count = category.entries.size();
        for (std::size_t index = 0; index < count; ++index) {
            category.rivals.push_back({.index = index, .margin = 0});
        }
        if (count < 2 || count > mostTemplatesWithRivals) {
            continue;
        }
        // Each template's rival is the one likeliest to beat it: the one whose word, reached at
        // the same cost, falls least short of beating it, or beats it by the most.
        const std::vector<std::int64_t> margins = marginsOf(category.entries, dictionary);
        for (std::size_t b = 0; b < count; ++b) {
            Rival& rival = category.rivals[b];
            std::int64_t shortfall = 0;
            for (std::size_t a = 0; a < count; ++a) {
                const std::int64_t margin = margins[a * count + b];
                const std::int64_t falls =
                    margin + category.entries[a].cost - category.entries[b].cost;
                if (a != b && (rival.index == b || falls < shortfall)) {
                    rival = {.index = a, .margin = margin};
                    shortfall = falls;
                }
            }
        }
    }
}

}  // namespace sonavex
