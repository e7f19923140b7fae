/*
 * Turns Japanese text into phonemes with resources loaded once by the constructor: a MeCab
 * dictionary inside the tokenizer and a set of words read from a text file. Both public calls run
 * inside the executor; phonemize trims and checks its text before handing it, with both resources,
 * to JapaneseCutlet, while tokens goes straight to the tokenizer.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseG2P.h"

#include <memory>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

bool isNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// Works on decoded scalars, not bytes, because U+0085, U+2028 and U+2029 each take several bytes
// in UTF-8. Repeated words collapse in the set.
std::unordered_set<std::string> wordsOfList(const std::string& text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    std::unordered_set<std::string> words;
    std::size_t start = 0;
    // Runs one step past the last scalar, so that a final line with no newline after it is still
    // stored.
    for (std::size_t index = 0; index <= scalars.size(); ++index) {
        if (index < scalars.size() && !isNewline(scalars[index])) {
            continue;
        }
        // CR LF ends one line; the LF after a CR starts no empty line of its own, and empty
        // lines are skipped anyway.
        if (index > start) {
            const auto line = std::u32string_view(scalars).substr(start, index - start);
            words.insert(platform::text::utf8(
                platform::text::trimmingScalars(line, platform::text::isSpaceOrTab)));
        }
        start = index + 1;
    }
    return words;
}

JapaneseTokenizer tokenizerIn(const std::filesystem::path& directory) {
    return JapaneseTokenizer(std::make_shared<const JapaneseMecabDictionary>(directory));
}

}  // namespace

// Members are built in the order the header declares them, so a dictionary that fails to load
// throws before the word list is read.
JapaneseG2P::JapaneseG2P(const std::filesystem::path& directory)
    : tokenizer_(tokenizerIn(directory)),
      dictionaryWords_(wordsOfList(platform::files::readUTF8Contents(directory / "ja_words.txt"))) {
}

std::string JapaneseG2P::phonemize(std::string_view text) {
    return executor_.isolated([&] {
        const std::u32string scalars = platform::text::unicodeScalars(text);
        // A view into scalars, which must outlive it.
        const std::u32string_view trimmed =
            platform::text::trimmingScalars(scalars, platform::text::isWhiteSpace);
        if (trimmed.empty()) {
            throw RovizeRudError::inputProcessingFailed("Japanese G2P received empty text.");
        }
        std::string phonemes =
            JapaneseCutlet::phonemize(platform::text::utf8(trimmed), tokenizer_, dictionaryWords_);
        // Text that is not blank can still yield nothing; the message quotes it untrimmed.
        if (phonemes.empty()) {
            throw RovizeRudError::inputProcessingFailed("Japanese G2P produced no phonemes for '" +
                                                        std::string(text) + "'.");
        }
        return phonemes;
    });
}

std::vector<JapaneseTokenizer::Word> JapaneseG2P::tokens(std::string_view text) {
    return executor_.isolated([&] { return tokenizer_.tokenize(text); });
}

}  // namespace sonavex
