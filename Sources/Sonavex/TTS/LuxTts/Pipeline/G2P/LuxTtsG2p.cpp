// Loading the LuxTTS lexicon and auxiliary table.

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/RawDeflate.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/EngineResources.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex {
namespace {

// The lexicon file inflated, refused when it is not DEFLATE or not UTF-8.
std::string inflatedLexicon(const std::filesystem::path& lexiconFile) {
    std::string lexiconText;
    try {
        // Only DEFLATE failures are translated here; an error from reading the file leaves this
        // function as it was thrown.
        lexiconText = platform::coding::rawInflated(platform::files::readContents(lexiconFile));
    } catch (const platform::coding::DeflateError& error) {
        throw LuxTtsError::tokenizerFailed(std::string("cannot decompress lexicon: ") +
                                           error.what());
    }
    // The check covers the whole text at once. Rows are later cut from it at tabs and line feeds,
    // which never occur inside a multi-byte UTF-8 sequence, so each cut piece stays well formed
    // too.
    if (!platform::text::isWellFormedUTF8(lexiconText)) {
        throw LuxTtsError::tokenizerFailed("lexicon is not UTF-8");
    }
    return lexiconText;
}

// A missing member and one of another type both give none, while an empty string counts as
// present.
std::optional<std::string> stringMember(const platform::json::Value& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

// The strings of an array; none of a member that is missing or not an array.
std::vector<std::string> stringsOf(const platform::json::Value& object, const char* key) {
    std::vector<std::string> strings;
    const auto member = object.find(key);
    if (member == object.end() || !member->is_array()) {
        return strings;
    }
    for (const platform::json::Value& element : *member) {
        // An element of another type is skipped and the strings around it are kept.
        if (element.is_string()) {
            strings.push_back(element.get<std::string>());
        }
    }
    return strings;
}

// Repeated strings collapse into one, so a list in the JSON may hold duplicates.
LuxTtsG2p::TextSet setOf(const std::vector<std::string>& strings) {
    return LuxTtsG2p::TextSet(strings.begin(), strings.end());
}

// Counts the runs between blanks, so leading, trailing and doubled blanks add nothing. For "a  b"
// the steps start at 0, 2 and 3; the one at 2 finds a blank at once and is not counted, which
// gives 2.
std::size_t wordCount(std::string_view phrase) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < phrase.size();) {
        const std::size_t space = std::min(phrase.find(' ', at), phrase.size());
        count += space > at ? 1 : 0;
        at = space + 1;
    }
    return count;
}

// A value that is not an object gives an entry with no variants, and the phrase itself still goes
// into the table.
LuxTtsG2p::PhraseEntry phraseEntry(const platform::json::Value& object) {
    if (!object.is_object()) {
        return {};
    }
    const std::vector<std::string> flags = stringsOf(object, "flags");
    // The values are matched to PhraseEntry's fields by position, so this order must follow the
    // struct's; the JSON key "r" fills rvar.
    return {stringMember(object, "mid"),
            stringMember(object, "midcap"),
            stringMember(object, "final"),
            stringMember(object, "vowel"),
            stringMember(object, "start"),
            stringMember(object, "startcap"),
            stringMember(object, "r"),
            std::find(flags.begin(), flags.end(), "$atend") != flags.end()};
}

}  // namespace

LuxTtsG2p LuxTtsG2p::fromInstalledResources() {
    const std::optional<std::filesystem::path> lexicon =
        EngineResources::resource("luxtts_en_us_lexicon.tsv", "zz");
    const std::optional<std::filesystem::path> aux =
        EngineResources::resource("luxtts_en_us_g2p_aux", "json");
    // Both paths are resolved before either file is opened, so a single absent resource fails
    // before any inflating is done.
    if (!lexicon || !aux) {
        throw LuxTtsError::tokenizerFailed("bundled G2P resources missing");
    }
    return LuxTtsG2p(*lexicon, *aux);
}

// The lexicon is loaded in the initialiser, before the JSON is read, so its error is the one
// thrown when both files are bad. The JSON tables are copied into the members and nothing refers
// to the parsed value afterwards. Values of the wrong type inside the four required objects do not
// stop the load.
LuxTtsG2p::LuxTtsG2p(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile)
    : lexicon_(inflatedLexicon(lexiconFile)) {
    const platform::json::Value aux =
        platform::json::Value::parse(platform::files::readContents(auxFile));
    constexpr std::array<const char*, 4> requiredObjects = {"phrases", "homographs", "flag_set",
                                                            "letters"};
    // Everything below indexes these four keys on a const value, which cannot create a missing
    // member, so they have to be proved present first.
    const bool wellFormed =
        aux.is_object() &&
        std::all_of(requiredObjects.begin(), requiredObjects.end(),
                    [&aux](const char* key) { return aux.contains(key) && aux[key].is_object(); });
    if (!wellFormed) {
        throw LuxTtsError::tokenizerFailed("malformed G2P aux JSON");
    }

    for (const auto& [phrase, entry] : aux["phrases"].items()) {
        phrases_.emplace(phrase, phraseEntry(entry));
        // The maximum starts at 1 and only grows, so an empty phrase table leaves it at 1.
        maxPhraseLength_ = std::max(maxPhraseLength_, wordCount(phrase));
    }
    for (const auto& [word, readings] : aux["homographs"].items()) {
        if (!readings.is_object()) {
            continue;
        }
        // The word gets its entry before its readings are checked, so it can end up with an empty
        // inner map when none of them is a string.
        TextMap<std::string>& byKey = homographs_[word];
        for (const auto& [key, pronunciation] : readings.items()) {
            if (pronunciation.is_string()) {
                byKey.emplace(key, pronunciation.get<std::string>());
            }
        }
    }
    const platform::json::Value& flagSet = aux["flag_set"];
    verbf_ = setOf(stringsOf(flagSet, "verbf"));
    verbsf_ = setOf(stringsOf(flagSet, "verbsf"));
    nounf_ = setOf(stringsOf(flagSet, "nounf"));
    pastf_ = setOf(stringsOf(flagSet, "pastf"));
    verbextend_ = setOf(stringsOf(flagSet, "verbextend"));
    pauseWords_ = setOf(stringsOf(flagSet, "pause"));
    // The temporary vector lives until the loop ends and is not used again, so its strings can be
    // moved into the set.
    for (std::string& word : stringsOf(flagSet, "brk")) {
        pauseWords_.insert(std::move(word));
    }
    allcapsWords_ = setOf(stringsOf(flagSet, "allcaps"));
    // The removal has to come after the "allcaps" list is loaded; a word that is only in "abbrev"
    // has no effect.
    for (const std::string& word : stringsOf(flagSet, "abbrev")) {
        allcapsWords_.erase(word);
    }
    for (const auto& [letter, name] : aux["letters"].items()) {
        // A letter whose name is not a string is left out, and spelling then treats it as a letter
        // without a name.
        if (name.is_string()) {
            letters_.emplace(letter, name.get<std::string>());
        }
    }
}

}  // namespace sonavex
