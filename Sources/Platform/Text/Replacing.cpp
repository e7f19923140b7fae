#include "Platform/Text/Replacing.h"

#include <utility>

namespace platform::text {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    std::size_t at = text.find(from);
    if (at == std::string::npos) {
        return;
    }
    // One pass into a new string: replacing in place would move the tail once per match.
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string::npos; at = text.find(from, copied)) {
        result.append(text, copied, at - copied);
        result += to;
        copied = at + from.size();
    }
    result.append(text, copied, std::string::npos);
    text = std::move(result);
}

}  // namespace platform::text
