#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseUnknownTemplates.h"

#include <algorithm>
#include <string_view>

namespace sonavex {

namespace {

// The most cells of the connection matrix that drawing the margins may read: one pass over it for
// each distinct right context id of a template (IPAdic's twelve over 1,316 × 1,316 cells read
// some twenty million). For a dictionary of a matrix far larger none are drawn, and the lattice
// keeps every unknown word.
constexpr std::int64_t mostMarginReads = std::int64_t{64} << 20;

// Raises each margin to the cost beside it less `own` where that is more. Written for the
// vectoriser, and cloned for processors with 256-bit vectors: drawing the margins runs it over
// every row of the matrix for each id.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void raiseMargins(
    std::int32_t* __restrict margins, const std::int32_t* __restrict costs, std::size_t count,
    std::int32_t own) {
    for (std::size_t index = 0; index < count; ++index) {
        margins[index] = std::max(margins[index], costs[index] - own);
    }
}

// margins[k][right]: the most by which a word of right context id `right` connects worse than one
// of ids[k] to any word after it or to the text's end, and 0 at least (a word whose left context
// id lies outside the matrix connects to both at 0).
std::vector<std::vector<std::int32_t>> marginsTo(const std::vector<std::int32_t>& ids,
                                                 const JapaneseMecabDictionary& dictionary) {
    const auto size = static_cast<std::size_t>(dictionary.leftSize());
    std::vector<std::vector<std::int32_t>> margins(ids.size(), std::vector<std::int32_t>(size, 0));
    std::vector<std::int32_t> costs(size);
    for (std::int64_t left = 0; left < dictionary.rightSize(); ++left) {
        const JapaneseMecabDictionary::ConnectionRow row = dictionary.connectionRow(left);
        for (std::size_t right = 0; right < size; ++right) {
            costs[right] = row.costInside(static_cast<std::int64_t>(right));
        }
        for (std::size_t index = 0; index < ids.size(); ++index) {
            raiseMargins(margins[index].data(), costs.data(), size, row.cost(ids[index]));
        }
    }
    return margins;
}

// Each template's rival is the one likeliest to beat it: the one whose word, reached at the same
// cost, falls least short of beating it, or beats it by the most.
void chooseRivals(JapaneseUnknownTemplates::Category& category) {
    const std::vector<JapaneseUnknownTemplates::Entry>& entries = category.entries;
    for (std::size_t beaten = 0; beaten < entries.size(); ++beaten) {
        JapaneseUnknownTemplates::Rival& rival = category.rivals[beaten];
        const std::span<const std::int32_t> margins = category.margins[beaten];
        std::int64_t shortfall = 0;
        for (std::size_t other = 0; other < entries.size(); ++other) {
            const auto right = static_cast<std::size_t>(entries[other].rightID);
            if (other == beaten || right >= margins.size()) {
                continue;
            }
            const std::int64_t falls = margins[right] + entries[other].cost - entries[beaten].cost;
            if (rival.index == beaten || falls < shortfall) {
                rival = {.index = other, .margin = margins[right]};
                shortfall = falls;
            }
        }
    }
}

}  // namespace

JapaneseUnknownTemplates::JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary) {
    std::vector<std::string_view> names(dictionary.categoryNames().begin(),
                                        dictionary.categoryNames().end());
    names.emplace_back("DEFAULT");
    std::vector<std::int32_t> ids;
    for (const std::string_view name : names) {
        Category& category = categories_.emplace_back();
        category.entries = dictionary.unknown().entries(name);
        for (std::size_t index = 0; index < category.entries.size(); ++index) {
            category.rivals.push_back({.index = index, .margin = 0});
            const std::int32_t id = category.entries[index].rightID;
            if (std::ranges::find(ids, id) == ids.end()) {
                ids.push_back(id);
            }
        }
        category.margins.resize(category.entries.size());
    }
    if (static_cast<std::int64_t>(ids.size()) * dictionary.leftSize() * dictionary.rightSize() >
        mostMarginReads) {
        return;
    }
    margins_ = marginsTo(ids, dictionary);
    for (Category& category : categories_) {
        for (std::size_t index = 0; index < category.entries.size(); ++index) {
            const auto id = std::ranges::find(ids, category.entries[index].rightID);
            category.margins[index] = margins_[static_cast<std::size_t>(id - ids.begin())];
        }
        chooseRivals(category);
    }
}

}  // namespace sonavex
