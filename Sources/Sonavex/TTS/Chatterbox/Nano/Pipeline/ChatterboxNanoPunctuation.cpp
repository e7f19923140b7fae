/*
 * Brings raw text into the plain, punctuated form that is tokenized. The first letter is handled
 * before white space is collapsed, and the replacements run before the final punctuation is
 * judged, so the ending is tested in its replaced form.
 */
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoPunctuation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/Trimming.h"

namespace sonavex::ChatterboxNanoPunctuation {

std::string puncNorm(std::string_view text) {
    if (text.empty())
        return "You need to add some text for me to talk.";
    std::string result(text);
    // The first character of the raw text: a leading space leaves the text as it is. White
    // space never joins a cluster, so the first word's clusters hold it.
    const std::size_t firstSpace = result.find_first_of(" \t\n\r", 1);
    // The search for a space starts at index 1, so this piece holds at least the first byte and
    // element 0 exists. Only the first word is split, not the whole text.
    const std::string first = platform::text::graphemeClusters(result.substr(0, firstSpace))[0];
    if (platform::text::isLowercaseCharacter(first))
        result = platform::text::uppercased(first) + result.substr(first.size());
    result = platform::text::collapsingWhiteSpace(result);
    static constexpr std::pair<std::string_view, std::string_view> replacements[] = {
        {"\u2026", ", "}, {":", ","},       {"\u2014", "-"}, {"\u2013", "-"}, {" ,", ","},
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u2018", "'"}, {"\u2019", "'"},
    };
    // Order matters: ellipses and colons become commas before " ," is tightened, so "a :b" passes
    // through "a ,b" to "a,b".
    for (const auto& [find, replacement] : replacements)
        platform::text::replaceAll(result, find, replacement);
    // A closing ellipsis has just become ", ", and its space would hide the comma from the ending
    // test.
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    // Text of white space only ends here; the last-character lookup below needs at least one
    // character.
    if (result.empty())
        return result;
    const std::size_t lastSpace = result.rfind(' ');
    const std::string last =
        platform::text::graphemeClusters(lastSpace == std::string::npos
                                             ? std::string_view(result)
                                             : std::string_view(result).substr(lastSpace + 1))
            .back();
    static constexpr std::string_view enders[] = {".", "!", "?", "-", ","};
    // Compares the last whole character, so a closing quote counts as the ending even after a full
    // stop: "Hi." in quotes still gains a full stop after the quote.
    if (std::find(std::begin(enders), std::end(enders), last) == std::end(enders))
        result += '.';
    return result;
}

}  // namespace sonavex::ChatterboxNanoPunctuation
