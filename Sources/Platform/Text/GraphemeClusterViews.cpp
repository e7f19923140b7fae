#include "Platform/Text/GraphemeClusterViews.h"

#include <unicode/utext.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Text/CharacterBreaks.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

namespace {

// In ASCII every byte is a character of its own except a line feed after a carriage return.
std::vector<std::string_view> asciiClusters(std::string_view text) {
    std::vector<std::string_view> clusters;
    clusters.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool lineBreakPair =
            text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n';
        clusters.push_back(text.substr(index, lineBreakPair ? 2 : 1));
        index += lineBreakPair ? 1 : 0;
    }
    return clusters;
}

}  // namespace

std::vector<std::string_view> graphemeClusterViews(std::string_view text) {
    if (isASCII(text)) {
        return asciiClusters(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    const std::unique_ptr<UText, decltype(&utext_close)> closer(utext, &utext_close);
    icu::BreakIterator& iterator = characterBreakIterator();
    iterator.setText(utext, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot split text into characters: ") +
                                 u_errorName(status));
    }
    std::vector<std::string_view> clusters;
    std::int32_t start = iterator.first();
    for (std::int32_t end = iterator.next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator.next()) {
        clusters.push_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
    return clusters;
}

}  // namespace platform::text
