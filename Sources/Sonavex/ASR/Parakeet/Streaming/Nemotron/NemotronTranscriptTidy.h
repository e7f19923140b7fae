#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonavex {

// The final tidy of a multilingual stream's text, when the caller asks for it: white space
// and line breaks trimmed from both ends, the first character upper-cased, and a full stop
// appended unless the text already ends in ".", "!", "?", "。", "！", "？" or "…". The stop is
// "。" for a language code starting with "zh" or "ja" (case-sensitive, so "zh-CN" and "ja-JP"
// count), else "." (also without a language). A text that is empty or only white space comes
// back as it was, untrimmed.
std::string tidyTerminalPunctuation(std::string_view text,
                                    const std::optional<std::string>& language);

}  // namespace sonavex
