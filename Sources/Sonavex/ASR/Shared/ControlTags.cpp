/*
 * Finds "<|name|>" tags with one shared expression, so listing the names and stripping the tags
 * agree on what counts as a tag.
 */
#include "Sonavex/ASR/Shared/ControlTags.h"

#include "Platform/Text/RegularExpression.h"

namespace sonavex::ControlTags {

namespace {

const platform::text::RegularExpression& tagExpression() {
    static const platform::text::RegularExpression expression("<\\|([^|]*)\\|>");
    return expression;
}

}  // namespace

std::vector<std::string> names(std::string_view text) {
    std::vector<std::string> found;
    for (const auto& match : tagExpression().matches(text)) {
        // The front group is the name between the bars, empty for "<||>".
        const auto& name = *match.groups.front();
        found.emplace_back(text.substr(name.offset, name.length));
    }
    return found;
}

std::string removed(std::string_view text) {
    return tagExpression().replacingMatches(text, "");
}

}  // namespace sonavex::ControlTags
