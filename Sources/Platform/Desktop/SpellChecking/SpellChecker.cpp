/*
 * Finds misspelled words by cutting the text into words with ICU and asking Hunspell about them
 * one after another until it does not know one. The constructor makes sure that the dictionary's
 * two files can be opened before Hunspell gets them. Cutting works on the caller's text alone and
 * runs unlocked; the mutex guards the one Hunspell object that all calls share.
 */
#include "Platform/Desktop/SpellChecking/SpellChecker.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <hunspell/hunspell.hxx>

#include <fstream>
#include <mutex>
#include <vector>

namespace platform::spelling {

namespace {

// Opens the file for a moment rather than asking whether it exists, which also catches a file that
// the process has no permission to read.
void requireReadable(const std::filesystem::path& file, std::string_view name) {
    if (!std::ifstream(file).good()) {
        throw SpellCheckerError("cannot open the spelling dictionary \"" + std::string(name) +
                                "\": " + file.string() + " is missing or unreadable");
    }
}

// The words of the text that hold letters, as byte ranges, in order. ICU reads the UTF-8 in
// place, so its boundaries are byte offsets into the text itself; ill-formed bytes read as
// U+FFFD, which is no letter and so never part of a word.
std::vector<TextRange> letterWords(std::string_view text) {
    std::vector<TextRange> words;
    if (text.empty()) {
        return words;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The length is passed because a string_view need not end in a null byte. The UText refers to
    // the caller's bytes, so they must stay in place until it is closed.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale::getEnglish(), status));
    // ICU calls do nothing once the status holds a failure, so this one check covers both calls
    // above. Closing a null UText is harmless.
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        throw std::runtime_error(std::string("cannot find the words of a text: ") +
                                 u_errorName(status));
    }
    iterator->setText(utext, status);
    int32_t begin = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         begin = end, end = iterator->next()) {
        const int32_t kind = iterator->getRuleStatus();
        // The status tells what kind of stretch ended at this boundary. The range takes in
        // letters, kana and ideographs and leaves out spaces, punctuation and numbers: "Hi, 42 ok"
        // gives {0, 2} and {7, 2}.
        if (kind >= UBRK_WORD_LETTER && kind < UBRK_WORD_IDEO_LIMIT) {
            words.push_back(
                {static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)});
        }
    }
    iterator.reset();
    utext_close(utext);
    return words;
}

}  // namespace

struct SpellChecker::State {
    std::string language;
    mutable std::mutex mutex;
    std::unique_ptr<Hunspell> hunspell;
};

SpellChecker::SpellChecker(std::string_view name, const std::filesystem::path& folder)
    : state_(std::make_unique<State>()) {
    const std::filesystem::path affixes = folder / (std::string(name) + ".aff");
    const std::filesystem::path words = folder / (std::string(name) + ".dic");
    // Hunspell itself opens missing files without complaint and then knows no word at all,
    // which would call every word misspelled.
    requireReadable(affixes, name);
    requireReadable(words, name);
    state_->hunspell = std::make_unique<Hunspell>(affixes.c_str(), words.c_str());
    // "en_US" gives "en". Without an underscore find returns npos, and substr then takes the whole
    // name.
    state_->language = std::string(name.substr(0, name.find('_')));
}

SpellChecker::~SpellChecker() = default;

const std::string& SpellChecker::language() const noexcept {
    return state_->language;
}

std::optional<TextRange> SpellChecker::firstMisspelledRange(std::string_view text,
                                                            std::size_t start,
                                                            std::string_view language,
                                                            bool wrap) const {
    if (language != state_->language) {
        throw std::invalid_argument("this spell checker serves \"" + state_->language +
                                    "\", not \"" + std::string(language) + "\"");
    }
    const std::vector<TextRange> words = letterWords(text);
    // Held for the whole search, so a long text keeps other callers waiting until its result is
    // found.
    std::lock_guard lock(state_->mutex);
    const auto misspelled = [&](const TextRange& word) {
        return !state_->hunspell->spell(std::string(text.substr(word.location, word.length)));
    };
    for (const TextRange& word : words) {
        // A word counts by its first byte. With start = 2 in "teh cat", "teh" begins at 0 and is
        // passed over here; only the wrapped pass below checks it.
        if (word.location >= start && misspelled(word)) {
            return word;
        }
    }
    if (wrap) {
        for (const TextRange& word : words) {
            // The words are in text order, so from here on all were checked by the first pass.
            if (word.location >= start) {
                break;
            }
            if (misspelled(word)) {
                return word;
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform::spelling
