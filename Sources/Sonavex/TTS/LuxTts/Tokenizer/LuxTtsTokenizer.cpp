/*
 * Turns LuxTTS phoneme text or ready-made tokens into the integer ids of a vocabulary. Building
 * from a file or from text goes through parse, which fills the symbol table and looks the pad id
 * up once, so a vocabulary without a pad token never yields a tokenizer. The two lookups then only
 * read the table: the one for text goes scalar by scalar and reports what it lacks, the one for
 * tokens matches whole strings.
 */
#include "Sonavex/TTS/LuxTts/Tokenizer/LuxTtsTokenizer.h"

#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "Platform/Files/FileManager.h"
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

}  // namespace

LuxTtsTokenizer::LuxTtsTokenizer(PhonemeIdTable<std::int64_t> table, std::int64_t padId)
    : table_(std::move(table)), padId_(padId) {}

// The lambda runs before any member exists, and the tokenizer it returns initializes this one.
// Only the read is wrapped, since parse already throws LuxTtsError.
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
    std::optional<PhonemeIdTable<std::int64_t>> table;
    try {
        table = PhonemeIdTable<std::int64_t>::fromLines(text);
    } catch (const PhonemeIdLinesFault& fault) {
        throw LuxTtsError::tokenizerFailed((fault.kind() == PhonemeIdLinesFault::Kind::malformedLine
                                                ? "malformed tokens.txt line: "
                                                : "duplicate token: ") +
                                           fault.subject());
    }
    const std::optional<std::int64_t> padId = table->find(luxTtsPadToken);
    if (!padId) {
        throw LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'");
    }
    // The pad id was copied out above, before the table is moved away.
    return LuxTtsTokenizer(std::move(*table), *padId);
}

std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(std::string_view phonemes) const {
    const std::u32string scalars = platform::text::unicodeScalars(phonemes);
    std::vector<std::int64_t> ids;
    ids.reserve(scalars.size());
    // A symbol that occurs many times is named once, and the byte order of UTF-8 strings is code
    // point order, hence the ascending list.
    std::set<std::string> skipped;
    table_.appendIds(scalars, ids,
                     [&skipped](char32_t scalar) { skipped.insert(platform::text::utf8(scalar)); });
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

// Once a token is dropped, positions in the result no longer match positions in `tokens`.
std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(const std::vector<std::string>& tokens) const {
    std::vector<std::int64_t> ids;
    ids.reserve(tokens.size());
    for (const auto& token : tokens) {
        if (const auto id = table_.find(std::string_view(token))) {
            ids.push_back(*id);
        }
    }
    return ids;
}

}  // namespace sonavex
