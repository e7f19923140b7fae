// The LuxTTS word operations: lookup, letter names, plurals and words missing from the lexicon.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

namespace sonavex {
namespace {

// Single scalars, so a diphthong or a long vowel is recognised by its first sign.
constexpr std::u32string_view luxVowels = U"aeiouæɑɐɔəɛɜɪʊʌʉɒɚᵻ";
constexpr std::u32string_view luxStressMarks = U"ˈˌ";
constexpr std::u32string_view luxVoicelessFinals = U"ptkfθsʃ";
constexpr std::u32string_view luxSibilantFinals = U"szʃʒ";
constexpr std::string_view primaryStress = "ˈ";
constexpr std::string_view secondaryStress = "ˌ";

// Each "’" takes three bytes and its replacement one, so the text may shrink. The search resumes
// at the replaced position, where "'" no longer matches, and so the loop moves on.
std::string withPlainApostrophes(std::string_view word) {
    std::string plain(word);
    for (std::size_t at = plain.find("’"); at != std::string::npos; at = plain.find("’", at)) {
        plain.replace(at, std::string_view("’").size(), "'");
    }
    return plain;
}

bool isUpperScalar(char32_t scalar) {
    return platform::text::hasUppercaseProperty(scalar);
}

// The apostrophe counts as lower case here so that a word such as "Don't" stays in one part.
bool continuesLowerPart(char32_t scalar) {
    return platform::text::hasLowercaseProperty(scalar) || scalar == U'\'';
}

}  // namespace

// The spelling as written goes first so that an entry with capitals can differ from its lower-case
// twin. The row is a view into lexicon_, not into the word passed in, so it stays usable after the
// local copies are gone but not after the lexicon is.
std::optional<LuxTtsG2p::Row> LuxTtsG2p::lookup(std::string_view word) const {
    // Most words have no "’" to rewrite: they are looked up as they are, without a copy.
    std::string rewritten;
    if (word.find("’") != std::string_view::npos) {
        // The view is pointed at the outer string, which must live until both lookups below are
        // done.
        rewritten = withPlainApostrophes(word);
        word = rewritten;
    }
    if (const auto exact = lexicon_.find(word)) {
        return exact;
    }
    return lexicon_.find(platform::text::lowercased(word));
}

// Marks already in the name are dropped first, so the result carries exactly the one passed in.
// With the mark "ˌ", "bˈiː" becomes "biː", its first vowel is at index 1, and the result is
// "bˌiː".
std::string LuxTtsG2p::letterNameWithStress(std::string_view name, std::string_view mark) {
    std::u32string scalars;
    for (const char32_t scalar : platform::text::unicodeScalars(name)) {
        if (luxStressMarks.find(scalar) == std::u32string_view::npos) {
            scalars += scalar;
        }
    }
    std::size_t vowel = 0;
    while (vowel < scalars.size() && luxVowels.find(scalars[vowel]) == std::u32string_view::npos) {
        ++vowel;
    }
    // Without a vowel the split falls at the front; an empty name also comes here and gives the
    // mark alone.
    if (vowel == scalars.size()) {
        vowel = 0;
    }
    return platform::text::utf8(scalars.substr(0, vowel)) + std::string(mark) +
           platform::text::utf8(scalars.substr(vowel));
}

// Scalars that are not letters are dropped before the last letter is determined, so in "mp3" the
// "p" takes the primary stress. The lower-case form is what the letter table is searched with.
std::string LuxTtsG2p::spellLetters(std::string_view word) const {
    std::u32string letters;
    for (const char32_t scalar : platform::text::unicodeScalars(platform::text::lowercased(word))) {
        if (platform::text::isLetter(scalar)) {
            letters += scalar;
        }
    }
    std::string spelled;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto name = letters_.find(platform::text::utf8(letters[i]));
        spelled += letterNameWithStress(name == letters_.end() ? "" : name->second,
                                        i + 1 == letters.size() ? primaryStress : secondaryStress);
    }
    return spelled;
}

std::string LuxTtsG2p::suffixS(std::string_view pronunciation) {
    if (pronunciation.empty()) {
        return "";
    }
    const char32_t last = platform::text::unicodeScalars(pronunciation).back();
    // Sibilants are tested first because "s" and "ʃ" are in the voiceless set as well. So "bʌs"
    // gives "bʌsɪz", "kæt" gives "kæts" and "dɔɡ" gives "dɔɡz"; an affricate such as "tʃ" is
    // caught by its second sign.
    if (luxSibilantFinals.find(last) != std::u32string_view::npos) {
        return std::string(pronunciation) + "ɪz";
    }
    if (luxVoicelessFinals.find(last) != std::u32string_view::npos) {
        return std::string(pronunciation) + "s";
    }
    return std::string(pronunciation) + "z";
}

std::optional<char32_t> LuxTtsG2p::firstPhone(std::string_view pronunciation) {
    // The stress marks are whole two-byte sequences, so they are skipped without decoding.
    while (pronunciation.starts_with(primaryStress) || pronunciation.starts_with(secondaryStress)) {
        pronunciation.remove_prefix(primaryStress.size());
    }
    // Text made of stress marks alone has no first sound.
    if (pronunciation.empty()) {
        return std::nullopt;
    }
    return platform::text::firstScalar(pronunciation);
}

// Every pass of the loop moves forward by at least one scalar, and the parts joined together give
// the whole word again, since no scalar is dropped.
std::vector<std::string> LuxTtsG2p::camelParts(std::string_view word) {
    const std::u32string scalars = platform::text::unicodeScalars(word);
    std::vector<std::string> parts;
    const auto addPart = [&](std::size_t from, std::size_t to) {
        if (to > from) {
            parts.push_back(platform::text::utf8(scalars.substr(from, to - from)));
        }
    };
    const auto lowerRunEnd = [&](std::size_t from) {
        while (from < scalars.size() && continuesLowerPart(scalars[from])) {
            ++from;
        }
        return from;
    };
    for (std::size_t at = 0; at < scalars.size();) {
        // The first scalar is taken whatever it is, so a digit or a sign starts a part and takes
        // the lower-case letters after it: "3rd" stays whole, while "mp3" gives "mp" and "3".
        if (!isUpperScalar(scalars[at])) {
            const std::size_t end = lowerRunEnd(at + 1);
            addPart(at, end);
            at = end;
            continue;
        }
        std::size_t upperEnd = at;
        while (upperEnd < scalars.size() && isUpperScalar(scalars[upperEnd])) {
            ++upperEnd;
        }
        // A run of capitals with no lower-case letter after it is a part by itself, as "ABC" in
        // "ABC1".
        if (upperEnd == scalars.size() || !continuesLowerPart(scalars[upperEnd])) {
            addPart(at, upperEnd);
            at = upperEnd;
            continue;
        }
        // The run's last capital begins the word its lower-case letters continue.
        addPart(at, upperEnd - 1);
        const std::size_t end = lowerRunEnd(upperEnd);
        addPart(upperEnd - 1, end);
        at = end;
    }
    return parts;
}

// The attempts go from the most to the least specific, and the first that applies returns. The
// ending is compared in lower case with plain apostrophes, but the later steps use the word as
// given because they depend on its capitals.
std::string LuxTtsG2p::oovPron(std::string_view word) const {
    const std::string lower = platform::text::lowercased(withPlainApostrophes(word));
    // Both endings are two bytes long, which is why two are cut: "dog's" and "dogs'" both look up
    // "dog".
    for (const std::string_view suffix : {std::string_view("'s"), std::string_view("s'")}) {
        if (lower.ends_with(suffix)) {
            if (const auto base = lookup(std::string_view(lower).substr(0, lower.size() - 2))) {
                return suffixS(base->mid());
            }
        }
    }
    if (lower.ends_with('s')) {
        if (const auto base = lookup(std::string_view(lower).substr(0, lower.size() - 1))) {
            return suffixS(base->mid());
        }
    }
    // A single capital is left out here, and so is a word with a plain apostrophe, which goes on
    // to be split.
    const bool allCapitals = platform::text::unicodeScalars(word).size() > 1 &&
                             platform::text::uppercased(word) == word &&
                             word.find('\'') == std::string_view::npos;
    if (allCapitals) {
        return spellLetters(word);
    }
    const std::vector<std::string> parts = camelParts(word);
    // This also ends the recursion below: a part taken from camelParts splits only into itself, so
    // a part that is still unknown is spelled.
    if (parts.size() < 2) {
        return spellLetters(word);
    }
    std::string pronunciation;
    for (const std::string& part : parts) {
        std::string partPronunciation;
        // A part of one scalar is read by its letter name without asking the lexicon, so the "i"
        // of "iPhone" is the letter even if "i" has a row.
        if (platform::text::unicodeScalars(part).size() == 1) {
            const auto name = letters_.find(platform::text::lowercased(part));
            partPronunciation =
                letterNameWithStress(name == letters_.end() ? "" : name->second, primaryStress);
        } else if (const auto row = lookup(part)) {
            partPronunciation = row->mid();
        } else {
            partPronunciation = oovPron(part);
        }
        // The blank is added only once something has been read, so an empty first part leaves none
        // at the front.
        pronunciation += (pronunciation.empty() ? "" : " ") + partPronunciation;
    }
    return pronunciation;
}

std::optional<std::string> LuxTtsG2p::flagWord(std::string_view token) {
    const std::string word = platform::text::lowercased(withPlainApostrophes(token));
    // The test uses the original token because lower-casing has made "I" and "i" alike; the
    // capital form goes on and gives the key "i".
    if (word == "i" && token != "I") {
        return std::nullopt;
    }
    // These three come before the general "n't" rule, which would cut them to "wo", "ca" and
    // "sha".
    if (word == "won't") {
        return "will";
    }
    if (word == "can't") {
        return "can";
    }
    if (word == "shan't") {
        return "shall";
    }
    if (word.ends_with("n't")) {
        return word.substr(0, word.size() - 3);
    }
    if (word.ends_with("'ll")) {
        return "will";
    }
    if (word.ends_with("'ve")) {
        return "have";
    }
    if (word.ends_with("'s")) {
        return "is";
    }
    // Any other word is its own key, and so are contractions with endings not listed above, such
    // as "they're".
    return word;
}

}  // namespace sonavex
