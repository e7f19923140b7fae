#pragma once

#include <string>
#include <string_view>

namespace talvoro::kit {

// The marks that cling to a word without being part of it, trimmed when words are compared
// across texts (joining the parts of a dictation, reading corrections): spaces and tabs (never
// line breaks), straight and curly quotation marks and apostrophes, the brackets ( ) [ ] { },
// the sentence and clause marks . , ! ? ; :, the ellipsis U+2026, the hyphen-minus and the en
// and em dashes.
bool isTrimmedPunctuation(char32_t scalar);

// The text without those characters at either end. Ill-formed bytes read as U+FFFD, which is
// kept.
std::string trimmingPunctuation(std::string_view text);

}  // namespace talvoro::kit
