/*
 * Makes a finished transcript read as a sentence. The ends are trimmed by Unicode scalar, then the
 * text goes back to UTF-8 and is handled by grapheme cluster, so a first or last character made of
 * several scalars stays whole.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTranscriptTidy.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

constexpr std::array<std::string_view, 7> terminalMarks = {
    ".", "!", "?", "\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xE2\x80\xA6"};

bool usesIdeographicStop(const std::optional<std::string>& language) {
    return language && (language->starts_with("zh") || language->starts_with("ja"));
}

}  // namespace

std::string tidyTerminalPunctuation(std::string_view text,
                                    const std::optional<std::string>& language) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    const std::u32string_view trimmed =
        platform::text::trimmingScalars(scalars, platform::text::isWhiteSpace);
    // Past this point there is at least one cluster, which front() and back() below rely on.
    if (trimmed.empty()) {
        return std::string(text);
    }
    const std::string body = platform::text::utf8(trimmed);
    const std::string first = platform::text::graphemeClusters(body).front();
    // The rest is cut at the byte length of the original cluster, because the upper-cased one can
    // have another length.
    std::string tidied = platform::text::uppercased(first) + body.substr(first.size());
    // Read from the tidied text, so a text of "?" alone finds its mark and gains no stop.
    const std::string last = platform::text::graphemeClusters(tidied).back();
    if (std::find(terminalMarks.begin(), terminalMarks.end(), last) == terminalMarks.end()) {
        tidied += usesIdeographicStop(language) ? "\xE3\x80\x82" : ".";
    }
    return tidied;
}

}  // namespace sonavex
