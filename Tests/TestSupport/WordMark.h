#pragma once

#include <string>

namespace testsupport {

// What a SentencePiece vocabulary puts in front of a piece that starts a word: "▁".
inline const std::string wordMark = "\xE2\x96\x81";

}  // namespace testsupport
