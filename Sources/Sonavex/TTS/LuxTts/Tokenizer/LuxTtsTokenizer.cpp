#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

#include <exception>
#include <set>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex {

namespace {

constexpr std::string_view luxTtsPadToken = "_";

const AppLogger& luxTtsTokenizerLogger() {
    static const AppLogger logger("LuxTtsTokenizer");
    return logger;
}

// The end of the line starting at `start`: the next line feed that no carriage return
// precedes (a CR LF pair is one character, never a separator), or the end of the text.
std::size_t luxTtsLineEnd(std::string_view text, std::size_t start) {
    std::size_t end = text.find('\n', start);
    while (end != std::string_view::npos && end > start && text[end - 1] == '\r') {
        end = text.find('\n', end + 1);
    }
    return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

LuxTtsTokenizer::LuxTtsTokenizer(TokenTable tokenToId, std::int64_t padId)
    : tokenToId_(std::move(tokenToId)), padId_(padId) {}

LuxTtsTokenizer::LuxTtsTokenizer(const std::filesystem::path& tokensFile)
    : LuxTtsTokenizer([&] {
          std::string text;
          try {
              text = platform::files::readUTF8Contents(tokensFile);
          } catch (const std::exception& error) {
              throw LuxTtsError::tokenizerFailed("cannot read " + tokensFile.string() + ": " +
                                                 error.what());
          }
          return parse(text);
      }()) {}

LuxTtsTokenizer LuxTtsTokenizer::parse(std::string_view text) {
    TokenTable table;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = luxTtsLineEnd(text, start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        const auto id =
            tab == std::string_view::npos
                ? std::nullopt
                : platform::text::wholeNumberAllowingPlus<std::int64_t>(line.substr(tab + 1));
        if (!id) {
            throw LuxTtsError::tokenizerFailed("malformed tokens.txt line: " + std::string(line));
        }
        const auto [entry, inserted] = table.emplace(std::string(line.substr(0, tab)), *id);
        if (!inserted) {
            throw LuxTtsError::tokenizerFailed("duplicate token: " + entry->first);
        }
    }
    const auto pad = table.find(luxTtsPadToken);
    if (pad == table.end()) {
        throw LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'");
    }
    const std::int64_t padId = pad->second;
    return LuxTtsTokenizer(std::move(table), padId);
}

std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(std::string_view phonemes) const {
    const std::u32string scalars = platform::text::unicodeScalars(phonemes);
    std::vector<std::int64_t> ids;
    ids.reserve(scalars.size());
    std::set<std::string> skipped;
    for (const char32_t scalar : scalars) {
        std::string symbol = platform::text::utf8(scalar);
        if (const auto found = tokenToId_.find(symbol); found != tokenToId_.end()) {
            ids.push_back(found->second);
        } else {
            skipped.insert(std::move(symbol));
        }
    }
    if (!skipped.empty()) {
        std::string message = "Skipped OOV phoneme tokens:";
        for (const auto& symbol : skipped) {
            message += ' ';
            message += symbol;
        }
        luxTtsTokenizerLogger().warning(message);
    }
    return ids;
}

std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(const std::vector<std::string>& tokens) const {
    std::vector<std::int64_t> ids;
    ids.reserve(tokens.size());
    for (const auto& token : tokens) {
        if (const auto found = tokenToId_.find(token); found != tokenToId_.end()) {
            ids.push_back(found->second);
        }
    }
    return ids;
}

}  // namespace sonavex
