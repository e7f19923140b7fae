#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

namespace sonavex {

// The LuxTTS phoneme vocabulary, read from "tokens.txt": one "<token>\t<id>" line per symbol,
// lines split at a line feed alone. The token is everything before the first tab (a space,
// punctuation, any symbol, even nothing); the id everything after it, a whole decimal integer
// of 64 bits with an optional sign. Ids are taken as written: they need not be contiguous,
// sorted or unique. The pad token "_" must be present.
//
// An immutable value, safe to copy and share between threads.
class LuxTtsTokenizer {
  public:
    // Looks tokens up by std::string or std::string_view alike.
    using TokenHash = PhonemeIdTable<std::int64_t>::SymbolHash;
    using TokenTable = PhonemeIdTable<std::int64_t>::Entries;

    // Reads and parses the file. Throws LuxTtsError tokenizerFailed with
    //   "cannot read <path>: <cause>"          unreadable, or not well-formed UTF-8;
    //   "malformed tokens.txt line: <line>"    no tab, nothing after it, or no whole integer;
    //   "duplicate token: <token>"             a token seen before, whatever its id;
    //   "tokens.txt has no pad token '_'"      after the last line.
    // Blank lines are skipped. A line feed after a carriage return does not end a line, so a
    // file with CR LF endings is one line, and malformed.
    explicit LuxTtsTokenizer(const std::filesystem::path& tokensFile);

    // The same from the file's text, failing as above but for reading.
    static LuxTtsTokenizer parse(std::string_view text);

    const TokenTable& tokenToId() const { return table_.entries(); }
    std::int64_t padId() const { return padId_; }
    std::size_t vocabSize() const { return table_.size(); }

    // The id of each Unicode scalar of the text that the vocabulary holds, in order. Symbols
    // it lacks are skipped and named in one warning per call, "Skipped OOV phoneme tokens: "
    // and the distinct symbols in ascending order, separated by single spaces.
    std::vector<std::int64_t> tokenIds(std::string_view phonemes) const;

    // The id of each token the vocabulary holds, whole; the others are dropped silently.
    std::vector<std::int64_t> tokenIds(const std::vector<std::string>& tokens) const;

  private:
    LuxTtsTokenizer(PhonemeIdTable<std::int64_t> table, std::int64_t padId);

    PhonemeIdTable<std::int64_t> table_;
    std::int64_t padId_ = 0;
};

}  // namespace sonavex
