#pragma once

#include <string>
#include <string_view>
#include <vector>

// Control tags that recognizers write into their text, a name between "<|" and "|>" with no
// "|" in it ("<|en|>", "<|NEUTRAL|>"): a tag starts at "<|" and ends at the first "|" after
// it, which must be followed by ">".
namespace sonavex::ControlTags {

// The names of the tags in the text, in order.
std::vector<std::string> names(std::string_view text);

// The text with every tag removed and nothing else changed.
std::string removed(std::string_view text);

}  // namespace sonavex::ControlTags
