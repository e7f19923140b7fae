/*
 * Splits text into characters that own their bytes.
 */
#include "Platform/Text/GraphemeClusters.h"

#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

std::vector<std::string> graphemeClusters(std::string_view utf8) {
    const std::string text = isASCII(utf8) ? std::string() : repairedUTF8(utf8);
    const std::vector<std::string_view> views =
        graphemeClusterViews(isASCII(utf8) ? utf8 : std::string_view(text));
    // The views point into `utf8` or the local `text`, so they are copied before returning.
    return {views.begin(), views.end()};
}

}  // namespace platform::text
