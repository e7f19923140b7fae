#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/System/UUID.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/SettingsStore.h"

namespace talvoro {

// The Dictionary page without its widgets: the words to listen for and the replacement rules,
// kept in the settings record and edited there at once, and the two add rows whose text lives
// in the drafts. It holds nothing of its own, so it always shows the stored lists, also
// entries that learning adds while the page is open.
//
// Used on the main thread only.
class DictionaryPage {
  public:
    // One row of the words to listen for.
    struct TermRow {
        platform::system::UUID id;
        std::string term;
        // Learned from a correction: shown with the sparkles mark.
        bool learned = false;
        // "sounds like " and the spellings, when there are any.
        std::optional<std::string> soundsLike;
    };
    // One replacement rule.
    struct ReplacementRow {
        platform::system::UUID id;
        std::string from;
        // The rule's text, or "(nothing)" when it removes the phrase.
        std::string to;
    };

    static constexpr std::string_view kLearnedTooltip = "Learned from one of your corrections";

    DictionaryPage(SettingsStore& settings, FormDrafts& drafts)
        : settings_(settings), drafts_(drafts) {}

    std::vector<TermRow> termRows() const;
    std::vector<ReplacementRow> replacementRows() const;

    // The Add buttons: a term of at least 3 characters, a non-empty heard phrase, each with
    // spaces and tabs trimmed (the actions trim line breaks too, and check again).
    bool canAddTerm() const;
    bool canAddReplacement() const;

    // The Add buttons and Return in the row's fields. Refused input changes nothing, the
    // drafts included.
    void addTerm();
    void addReplacement();
    // The rows' minus buttons: only the item with that identifier goes. A learned term is
    // remembered as forgotten, so that learning does not add it again.
    void removeTerm(const platform::system::UUID& id);
    void removeReplacement(const platform::system::UUID& id);

    // Text without white space and line breaks at either end.
    static std::string trimmedWhitespaceAndNewlines(std::string_view text);
    // Text without spaces and tabs at either end.
    static std::string_view trimmedSpacesAndTabs(std::string_view text);
    // Equal when letter case is ignored, the same in every locale.
    static bool equalIgnoringCase(std::string_view a, std::string_view b);
    // The spellings of a "sounds like" field: the pieces between commas, trimmed, empty ones
    // dropped, in typed order.
    static std::vector<std::string> spellings(std::string_view field);

  private:
    SettingsStore& settings_;
    FormDrafts& drafts_;
};

}  // namespace talvoro
