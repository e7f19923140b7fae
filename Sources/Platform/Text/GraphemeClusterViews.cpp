#include "Platform/Text/GraphemeClusterViews.h"

#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Text/CharacterBreaks.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

// Whether the text's scalars are all of the break classes between which the rules break
// everywhere but inside CR LF: Other (letters, digits, punctuation, symbols, ideographs...),
// Control, CR and LF. The marks, joiners, Hangul jamo, regional indicators and prepended
// concatenation marks are none of them.
bool breaksAtEveryScalar(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t index = 0;
    while (index < length) {
        if (bytes[index] < 0x80) {
            ++index;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        if (scalar < 0) {
            return false;
        }
        switch (u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
            case U_GCB_OTHER:
            case U_GCB_CONTROL:
            case U_GCB_CR:
            case U_GCB_LF:
                break;
            default:
                return false;
        }
    }
    return true;
}

// Each scalar a character of its own, but a line feed after a carriage return, which joins it.
template <typename Visit>
void visitScalarClusters(std::string_view text, Visit visit) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead == '\r' && index + 1 < text.size() && text[index + 1] == '\n') {
            length = 2;
        }
        visit(text.substr(index, length));
        index += length;
    }
}

// The characters by the full rules.
template <typename Visit>
void visitRuledClusters(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> closer(utext, &utext_close);
    icu::BreakIterator& iterator = characterBreakIterator();
    iterator.setText(utext, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot split text into characters: ") +
                                 u_errorName(status));
    }
    std::int32_t start = iterator.first();
    for (std::int32_t end = iterator.next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator.next()) {
        visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
}

}  // namespace

std::vector<std::string_view> graphemeClusterViews(std::string_view text) {
    std::vector<std::string_view> clusters;
    const auto keep = [&clusters](std::string_view cluster) { clusters.push_back(cluster); };
    if (breaksAtEveryScalar(text)) {
        clusters.reserve(text.size());
        visitScalarClusters(text, keep);
    } else {
        visitRuledClusters(text, keep);
    }
    return clusters;
}

void forEachGraphemeClusterView(std::string_view text,
                                const std::function<void(std::string_view)>& visit) {
    if (breaksAtEveryScalar(text)) {
        visitScalarClusters(text, visit);
    } else {
        visitRuledClusters(text, visit);
    }
}

}  // namespace platform::text
