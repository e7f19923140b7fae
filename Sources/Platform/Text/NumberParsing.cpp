#include "Platform/Text/NumberParsing.h"

#include <locale.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace platform::text {

namespace {

// The white space strtof skips before a number: space and U+0009 to U+000D.
bool isCWhiteSpace(char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

}  // namespace

std::optional<float> cLocaleFloat(std::string_view text) {
    if (text.empty() || isCWhiteSpace(text.front()) || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // A locale object of its own for each call, so that neither the process's locale nor a
    // shared object is touched; these readings are rare.
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> cLocale(
        newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)), &freelocale);
    if (!cLocale) {
        return std::nullopt;
    }
    const std::string terminated(text);
    char* end = nullptr;
    const float value = strtof_l(terminated.c_str(), &end, cLocale.get());
    if (end != terminated.c_str() + terminated.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform::text
