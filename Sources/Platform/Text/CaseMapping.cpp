#include "Platform/Text/CaseMapping.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <stdexcept>

#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        return lowercasedASCII(utf8);
    }
    const std::string text = repairedUTF8(utf8);
    std::string lower;
    icu::StringByteSink<std::string> sink(&lower, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-neutral mapping.
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot lowercase text: ") + u_errorName(status));
    }
    return lower;
}

std::string lowercasedASCII(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

}  // namespace platform::text
