#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseUnknownTemplates.h"

#include <string_view>

namespace sonavex {

namespace {

// Each template's rival is the one likeliest to beat it: the one whose word, reached at the same
// cost, falls least short of beating it, or beats it by the most. Templates of ids outside the
// matrix have none.
void chooseRivals(JapaneseUnknownTemplates::Category& category,
                  const JapaneseConnectionMargins& margins) {
    const std::vector<JapaneseUnknownTemplates::Entry>& entries = category.entries;
    for (std::size_t beaten = 0; beaten < entries.size(); ++beaten) {
        JapaneseUnknownTemplates::Rival& rival = category.rivals[beaten];
        std::int64_t shortfall = 0;
        for (std::size_t other = 0; other < entries.size(); ++other) {
            if (other == beaten || !margins.inside(entries[other].rightID) ||
                !margins.inside(entries[beaten].rightID)) {
                continue;
            }
            const std::int32_t margin =
                margins.margin(entries[other].rightID, entries[beaten].rightID);
            const std::int64_t falls = margin + entries[other].cost - entries[beaten].cost;
            if (rival.index == beaten || falls < shortfall) {
                rival = {.index = other, .margin = margin};
                shortfall = falls;
            }
        }
    }
}

}  // namespace

JapaneseUnknownTemplates::JapaneseUnknownTemplates(const JapaneseMecabDictionary& dictionary,
                                                   const JapaneseConnectionMargins& margins) {
    std::vector<std::string_view> names(dictionary.categoryNames().begin(),
                                        dictionary.categoryNames().end());
    names.emplace_back("DEFAULT");
    for (const std::string_view name : names) {
        Category& category = categories_.emplace_back();
        category.entries = dictionary.unknown().entries(name);
        for (std::size_t index = 0; index < category.entries.size(); ++index) {
            category.rivals.push_back({.index = index, .margin = 0});
        }
        chooseRivals(category, margins);
    }
}

}  // namespace sonavex
