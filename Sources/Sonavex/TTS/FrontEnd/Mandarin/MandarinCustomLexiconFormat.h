#pragma once

#include <filesystem>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"

// The text format of Mandarin custom lexicons, UTF-8, one entry a line:
//
//     # comment
//     重庆   chong2 qing4
//     台湾   @ㄊ万2 @ㄨ万1
//
// Lines end at a line feed (a carriage return before it belongs to the line end, so CR LF
// files read as LF ones) and are trimmed of spaces, tabs and the other space separators; an
// empty line, or one whose first character is "#", is skipped. Other lines are fields
// separated by runs of white space: the word, then one or more tokens, pinyin with a tone
// digit ("zi4", "lü4" or "lv4") or "@" and bopomofo text. Line numbers in messages count every
// line from 1. Pure functions; any thread.
namespace sonavex::MandarinCustomLexiconFormat {

// The lexicon of the text. Throws RovizeRudError::inputProcessingFailed at the first line
// error ("MandarinCustomLexicon: line <n> has no tokens: '<line>'", "MandarinCustomLexicon:
// duplicate word '<word>' on line <n>"); when every line reads, the tokens are then validated
// line by line as the lexicon's constructor does, so every line error comes before any token
// error.
MandarinCustomLexicon parse(std::string_view text);

// The lexicon of a file: its bytes must be UTF-8 (else "MandarinCustomLexicon: file is not
// valid UTF-8 at <path>"; a byte order mark is ignored), then parsed. Errors reading the file
// pass through unchanged.
MandarinCustomLexicon load(const std::filesystem::path& file);

}  // namespace sonavex::MandarinCustomLexiconFormat
