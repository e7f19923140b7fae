/*
 * Turns the stored vocabulary and replacement lists into display rows and carries out the edits
 * the page asks for. An action edits a copy of the settings record and stores it back whole, so
 * the rows, rebuilt from the store on each call, show the change. Adding takes its text from the
 * drafts, drops entries that match it apart from letter case, puts the new one first and clears
 * the drafts last. Vocabulary edits also maintain the list of forgotten terms, which they write
 * and look up in lower case.
 */
#include "Talvoro/DictionaryPage.h"

#include <algorithm>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace talvoro {

namespace {

// Counted in grapheme clusters, not bytes: "né" typed with a combining accent is two characters,
// though it takes four bytes.
constexpr std::size_t kShortestTerm = 3;

// White space and the line breaks that are not white space by the Unicode property alone.
bool isWhitespaceOrNewline(char32_t scalar) {
    return platform::text::isWhiteSpace(scalar) || scalar == U'\u2028' || scalar == U'\u2029' ||
           scalar == U'\u0085';
}

// The separator goes in only once there is text, so "a" and "b" with ", " give "a, b", and no
// pieces give an empty string.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string result;
    for (const auto& piece : pieces) {
        if (!result.empty()) {
            result += separator;
        }
        result += piece;
    }
    return result;
}

}  // namespace

std::string DictionaryPage::trimmedWhitespaceAndNewlines(std::string_view text) {
    // Decoded first because U+2028, U+2029 and U+0085 take several bytes in UTF-8, which a trim by
    // single bytes could not match.
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return platform::text::utf8(platform::text::trimmingScalars(scalars, isWhitespaceOrNewline));
}

std::string_view DictionaryPage::trimmedSpacesAndTabs(std::string_view text) {
    return platform::text::trimmingCharacters(text, " \t");
}

bool DictionaryPage::equalIgnoringCase(std::string_view a, std::string_view b) {
    // Upper-casing first folds the letters whose lower case takes two ("ß" and "SS").
    const auto folded = [](std::string_view text) {
        // Both "Straße" and "STRASSE" end up as "strasse".
        return platform::text::lowercased(platform::text::uppercased(text));
    };
    return folded(a) == folded(b);
}

std::vector<std::string> DictionaryPage::spellings(std::string_view field) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // For "a,,b" the pieces are "a", an empty one that is dropped, and "b", whose missing comma is
    // taken as the end of the field, 4; start then becomes 5 and the loop ends. Start may equal
    // the size, as after a trailing comma, and the piece is then empty.
    while (start <= field.size()) {
        const std::size_t comma = std::min(field.find(',', start), field.size());
        std::string piece = trimmedWhitespaceAndNewlines(field.substr(start, comma - start));
        if (!piece.empty()) {
            result.push_back(std::move(piece));
        }
        start = comma + 1;
    }
    return result;
}

std::vector<DictionaryPage::TermRow> DictionaryPage::termRows() const {
    std::vector<TermRow> rows;
    for (const auto& entry : settings_.value().vocabulary) {
        TermRow row{entry.id, entry.term, entry.learned, std::nullopt};
        if (!entry.soundsLike.empty()) {
            row.soundsLike = "sounds like " + joined(entry.soundsLike, ", ");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DictionaryPage::ReplacementRow> DictionaryPage::replacementRows() const {
    std::vector<ReplacementRow> rows;
    for (const auto& rule : settings_.value().replacements) {
        rows.push_back({rule.id, rule.from, rule.to.empty() ? "(nothing)" : rule.to});
    }
    return rows;
}

bool DictionaryPage::canAddTerm() const {
    // Two letters and a line break pass here, but addTerm trims the break and refuses the term.
    return platform::text::graphemeClusters(trimmedSpacesAndTabs(drafts_.newTerm.value())).size() >=
           kShortestTerm;
}

bool DictionaryPage::canAddReplacement() const {
    return !trimmedSpacesAndTabs(drafts_.newFrom.value()).empty();
}

void DictionaryPage::addTerm() {
    const std::string term = trimmedWhitespaceAndNewlines(drafts_.newTerm.value());
    if (platform::text::graphemeClusters(term).size() < kShortestTerm) {
        return;
    }
    auto spelled = spellings(drafts_.newSoundsLike.value());

    // Three stores, as three edits: the controller hears each and keeps the last.
    auto settings = settings_.value();
    // Adding "kubernetes" over a stored "Kubernetes" replaces it, its spellings included, rather
    // than leaving two entries.
    std::erase_if(settings.vocabulary, [&](const kit::VocabularyEntry& entry) {
        return equalIgnoringCase(entry.term, term);
    });
    settings_.setValue(settings);

    settings.vocabulary.insert(settings.vocabulary.begin(),
                               kit::VocabularyEntry(term, std::move(spelled), false));
    settings_.setValue(settings);

    // Lower-cased the same way as in removeTerm, or the erase would miss the stored text and the
    // term would stay forgotten.
    const std::string lowered = platform::text::lowercased(term);
    std::erase(settings.forgottenTerms, lowered);
    settings_.setValue(settings);

    drafts_.newTerm.set("");
    drafts_.newSoundsLike.set("");
}

void DictionaryPage::addReplacement() {
    const std::string from = trimmedWhitespaceAndNewlines(drafts_.newFrom.value());
    if (from.empty()) {
        return;
    }
    auto settings = settings_.value();
    std::erase_if(settings.replacements,
                  [&](const kit::Replacement& rule) { return equalIgnoringCase(rule.from, from); });
    settings_.setValue(settings);

    // The written text is kept exactly as typed: spaces around it may be what the user wants.
    settings.replacements.insert(settings.replacements.begin(),
                                 kit::Replacement(from, drafts_.newTo.value()));
    settings_.setValue(settings);

    drafts_.newFrom.set("");
    drafts_.newTo.set("");
}

void DictionaryPage::removeTerm(const platform::system::UUID& id) {
    auto settings = settings_.value();
    const auto found =
        std::find_if(settings.vocabulary.begin(), settings.vocabulary.end(),
                     [&](const kit::VocabularyEntry& entry) { return entry.id == id; });
    if (found == settings.vocabulary.end()) {
        return;
    }
    // Copied because the erase below invalidates the iterator, and the term's text and learned
    // flag are still needed afterwards.
    const kit::VocabularyEntry removed = *found;
    std::erase_if(settings.vocabulary,
                  [&](const kit::VocabularyEntry& entry) { return entry.id == id; });
    settings_.setValue(settings);
    if (removed.learned) {
        settings.forgottenTerms.push_back(platform::text::lowercased(removed.term));
        settings_.setValue(settings);
    }
}

void DictionaryPage::removeReplacement(const platform::system::UUID& id) {
    auto settings = settings_.value();
    std::erase_if(settings.replacements,
                  [&](const kit::Replacement& rule) { return rule.id == id; });
    settings_.setValue(settings);
}

}  // namespace talvoro
