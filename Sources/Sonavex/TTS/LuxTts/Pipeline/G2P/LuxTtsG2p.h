#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsLexicon.h"

namespace sonavex {

// The English grapheme-to-phoneme data of LuxTTS and its word operations: a pronunciation
// lexicon with positional variants per word, and an auxiliary table of phrases, homographs,
// word classes that steer the homograph choice, and letter names. Both are resources the
// program installs ("luxtts_en_us_lexicon.tsv.zz", raw DEFLATE of tab-separated UTF-8 lines,
// and "luxtts_en_us_g2p_aux.json"); the program ships none, so text input needs them supplied.
//
// An immutable value once built: copy it or share it between threads freely.
class LuxTtsG2p {
  public:
    // One lexicon line: the default pronunciation and the variants for positions in a clause.
    using Row = LuxTtsLexiconRow;

    struct PhraseEntry {
        std::optional<std::string> mid;
        std::optional<std::string> midcap;  // first word capitalised
        std::optional<std::string> final;
        std::optional<std::string> vowel;
        std::optional<std::string> start;
        std::optional<std::string> startcap;
        std::optional<std::string> rvar;
        bool atEndOnly = false;  // only where it ends its clause
    };

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    template <typename Value>
    using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;
    using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

    // Loads the two resources from EngineResources. Throws LuxTtsError tokenizerFailed with
    // "bundled G2P resources missing" when either is absent, and as the other constructor.
    static LuxTtsG2p fromInstalledResources();

    // Loads the two files. Read errors and the JSON parser's errors pass unchanged; otherwise
    // LuxTtsError tokenizerFailed with "cannot decompress lexicon: <zlib's description>",
    // "lexicon is not UTF-8" or "malformed G2P aux JSON" (not an object, or "phrases",
    // "homographs", "flag_set" or "letters" missing or not an object).
    //
    // Lexicon lines end at a line feed alone (a carriage return stays in its field); blank lines
    // and lines without a tab are skipped. Fields: word, mid, final, unstr, vowel, pause, start,
    // rvar; mid is kept even when empty, the other variants are absent when empty or missing,
    // fields past the eighth are ignored, and the last line of a word wins.
    LuxTtsG2p(const std::filesystem::path& lexiconFile, const std::filesystem::path& auxFile);

    // The IPA of English text: textForPhonemizer(text), read clause by clause with the clause
    // punctuation kept (LuxTtsClausePhonemizer). Never fails.
    std::string phonemize(std::string_view text) const;

    // The text the phonemizer reads for English text: normalized by LuxTtsEnglishNormalizer
    // (punctuation, abbreviations, and every number in words).
    static std::string textForPhonemizer(std::string_view text);

    // The word's row, with "’" read as "'": as written, else in lower case; none when absent.
    std::optional<Row> lookup(std::string_view word) const;

    // The word read letter by letter: its letters in lower case, each letter's name with "ˌ"
    // before its first vowel, "ˈ" for the last letter; a letter without a name gives its mark
    // alone. Empty for a word without letters.
    std::string spellLetters(std::string_view word) const;

    // The pronunciation of a word missing from the lexicon: a plural or possessive of a known
    // word, an all-capital word spelled, or the word's case-change parts read one by one.
    std::string oovPron(std::string_view word) const;

    // The word-class key of a token for the flag lists: lower case, contractions reduced to
    // their verb ("won't" gives "will", "they'll" gives "will", "isn't" gives "is"); none for a
    // lower-case "i".
    static std::optional<std::string> flagWord(std::string_view token);

    // The name with its stress marks removed and the mark put before its first vowel (at the
    // front when it has none).
    static std::string letterNameWithStress(std::string_view name, std::string_view mark);

    // The plural "s" after a pronunciation by its last sound: "ɪz" after a sibilant, "s" after
    // another voiceless sound, else "z"; empty stays empty.
    static std::string suffixS(std::string_view pronunciation);

    // The first sound: the first scalar that is not a stress mark.
    static std::optional<char32_t> firstPhone(std::string_view pronunciation);

    // The word split at changes of case: "iPhone" gives "i" and "Phone", "XMLFileReader" gives
    // "XML", "File" and "Reader", "O'Neil" gives "O'" and "Neil".
    static std::vector<std::string> camelParts(std::string_view word);

    const LuxTtsLexicon& entries() const { return lexicon_; }
    const TextMap<PhraseEntry>& phrases() const { return phrases_; }
    // The most words of any phrase key, at least 1.
    std::size_t maxPhraseLength() const { return maxPhraseLength_; }
    // Word (lower case) to homograph key ("verb", "noun", "past") to pronunciation.
    const TextMap<TextMap<std::string>>& homographs() const { return homographs_; }
    const TextSet& verbf() const { return verbf_; }
    const TextSet& verbsf() const { return verbsf_; }
    const TextSet& nounf() const { return nounf_; }
    const TextSet& pastf() const { return pastf_; }
    const TextSet& verbextend() const { return verbextend_; }
    // The "pause" and "brk" lists together.
    const TextSet& pauseWords() const { return pauseWords_; }
    // The "allcaps" list less the "abbrev" list: capitalised words still read as words.
    const TextSet& allcapsWords() const { return allcapsWords_; }
    const TextMap<std::string>& letters() const { return letters_; }

  private:
    LuxTtsLexicon lexicon_;
    TextMap<PhraseEntry> phrases_;
    std::size_t maxPhraseLength_ = 1;
    TextMap<TextMap<std::string>> homographs_;
    TextSet verbf_;
    TextSet verbsf_;
    TextSet nounf_;
    TextSet pastf_;
    TextSet verbextend_;
    TextSet pauseWords_;
    TextSet allcapsWords_;
    TextMap<std::string> letters_;
};

}  // namespace sonavex
