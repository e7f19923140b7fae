#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The user-perceived characters (extended grapheme clusters) of UTF-8 text, in order, each as
// UTF-8: a letter with its combining marks, an emoji sequence or "\r\n" is one character.
// Ill-formed bytes are first replaced with U+FFFD.
std::vector<std::string> graphemeClusters(std::string_view utf8);

}  // namespace platform::text
