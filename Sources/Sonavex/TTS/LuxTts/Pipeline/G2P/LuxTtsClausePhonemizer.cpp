/*
 * Turns normalized English text into IPA, one clause at a time. phonemizeNormalized cuts the text
 * into tokens, groups them into words, compounds and punctuation, and gathers words until a mark
 * ends the clause. The clause then goes through three passes: phrases are matched, homograph
 * classes and pauses are marked from left to right, and pronunciations are chosen from right to
 * left, because a word's form depends on the sound or break after it. Items and their break flags
 * are parallel lists, and the units of the later passes refer to them by index.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsClausePhonemizer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

namespace sonavex {
namespace LuxTtsClausePhonemizer {
namespace {

using Row = LuxTtsG2p::Row;
using PhraseEntry = LuxTtsG2p::PhraseEntry;

constexpr std::u32string_view clauseVowels = U"aeiouæɑɐɔəɛɜɪʊʌʉɒɚᵻ";
constexpr std::string_view primaryMark = "ˈ";
constexpr std::string_view attachedDot = "dˈɑːt";
constexpr std::string_view attachedExclamation = "ˈɛkskləmˌeɪʃən";

bool isAsciiLetter(char32_t scalar) {
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z');
}

// No phone at all, as at the end of a clause, counts as no vowel. "ɹ" is not among the vowels
// either, so callers test for it separately.
bool isClauseVowel(std::optional<char32_t> phone) {
    return phone && clauseVowels.find(*phone) != std::u32string_view::npos;
}

// One spoken slot of a clause. A compound fills parts and leaves text empty, the other kinds do
// the reverse, so check kind before reading text.
struct Item {
    enum class Kind { word, hyph, literal };
    Kind kind = Kind::word;
    std::string text;                // a word as written, or ready IPA
    std::vector<std::string> parts;  // a compound's parts
};

// Either a spoken item or a punctuation mark, never both. The offsets count Unicode scalars, and
// two neighbours whose end and start are equal have no white space between them.
struct TextUnit {
    std::optional<Item> item;
    std::string punct;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Where a word stands, as the right-to-left pass sees it.
struct Placement {
    // Both flags are about the whole clause and not the sentence: a single-unit clause has both
    // set.
    bool atEnd = false;
    bool atStart = false;
    // First phone of the unit to the right, empty for the last unit of the clause.
    std::optional<char32_t> nextFirst;
    // Whether a quote, a bracket or a marked pause parts this unit from the next, in which case
    // the sounds are not linked across.
    bool nextIsBreak = false;
};

// Covers the items from start up to start + length; a length above 1 occurs for phrases alone. The
// phrase pointer is set for that kind only and points into the lexicon's own table, so it must not
// outlive the LuxTtsG2p.
struct ClauseUnit {
    enum class Kind { phrase, word, hyph, literal };
    Kind kind = Kind::word;
    const PhraseEntry* phrase = nullptr;
    std::size_t start = 0;
    std::size_t length = 1;
    std::optional<std::string> homographKey;
    bool pauseBefore = false;
};

// How much longer the classes set by earlier words keep their hold on the words after them. Zero
// means no influence, and the counts never go below it.
struct Counters {
    int verbCount = 0;
    int verbsCount = 0;
    int nounCount = 0;
    int pastCount = 0;

    std::optional<std::string> homographKey(std::string_view lowerToken) const {
        // Verb wins over past, and past over noun, when several counts are running. The second
        // verb count applies only to words ending in "s", so under it "records" reads as a verb
        // while "record" falls through to the other counts.
        if (verbCount > 0 || (verbsCount > 0 && lowerToken.ends_with('s'))) {
            return "verb";
        }
        if (pastCount > 0) {
            return "past";
        }
        if (nounCount > 0) {
            return "noun";
        }
        return std::nullopt;
    }

    void stepDown() {
        verbCount = std::max(verbCount - 1, 0);
        verbsCount = std::max(verbsCount - 1, 0);
        nounCount = std::max(nounCount - 1, 0);
        pastCount = pastCount < 2 ? 0 : pastCount - 1;
    }
};

// Whether a word is read letter by letter: two letters or more, all capitals, and not listed as a
// word that is spoken whole. "I" is too short, and "IT'S" fails because the apostrophe is no
// letter.
bool isSpelledCapitals(const LuxTtsG2p& g2p, std::string_view word) {
    // A lower-case ASCII letter alone rules it out, and most words have one.
    if (std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        return false;
    }
    const std::u32string scalars = platform::text::unicodeScalars(word);
    return scalars.size() > 1 && platform::text::uppercased(word) == word &&
           std::all_of(scalars.begin(), scalars.end(),
                       [](char32_t scalar) { return platform::text::isLetter(scalar); }) &&
           !g2p.allcapsWords().contains(platform::text::lowercased(word));
}

// Picks the full form by what follows, in order of precedence: a break rules out any linking, then
// come the forms before "ɹ" and before a vowel, then the clause-opening form, and the middle form
// serves whenever the row lacks the one wanted. withStart is false for the last part of a
// compound, which never opens the clause itself.
std::string fullVariant(const Row& row, const Placement& place, bool withStart) {
    if (place.nextIsBreak) {
        return std::string(row.pause().value_or(row.mid()));
    }
    if (const auto rvar = row.rvar(); place.nextFirst == U'ɹ' && rvar) {
        return std::string(*rvar);
    }
    if (const auto vowel = row.vowel(); isClauseVowel(place.nextFirst) && vowel) {
        return std::string(*vowel);
    }
    if (const auto start = row.start(); withStart && place.atStart && start) {
        return std::string(*start);
    }
    return std::string(row.mid());
}

// The unstressed form, linked to a following vowel by "ɹ" or "ɾ" where the full form links so.
std::string reducedVariant(const Row& row, const Placement& place) {
    // The row must have an unstressed form, which rowVariant checks before calling.
    const std::string unstr(*row.unstr());
    const std::optional<std::string_view> vowel = row.vowel();
    const std::string_view midView = row.mid();
    // An empty middle form must leave here, since the code below takes its last scalar.
    if (!vowel || !isClauseVowel(place.nextFirst) || midView.empty()) {
        return unstr;
    }
    // Split into scalars because IPA letters take several bytes, and cutting the last byte would
    // break one.
    const std::u32string mid = platform::text::unicodeScalars(midView);
    const std::string last = platform::text::utf8(mid.back());
    // A middle form "jʊə" with the vowel form "jʊəɹ" shows a linking "ɹ"; an unstressed "jə" ends
    // in the same "ə" and so becomes "jəɹ".
    if (*vowel == std::string(midView) + "ɹ" && unstr.ends_with(last)) {
        return unstr + "ɹ";
    }
    const std::string midButLast = platform::text::utf8(mid.substr(0, mid.size() - 1));
    // A middle form "ðæt" with the vowel form "ðæɾ" shows a final "t" turning to a flap; an
    // unstressed "ðət" ends in the same "t" and so becomes "ðəɾ".
    if (*vowel == midButLast + "ɾ" && unstr.ends_with(last)) {
        return unstr.substr(0, unstr.size() - last.size()) + "ɾ";
    }
    return unstr;
}

struct Variant {
    std::string pronunciation;
    bool reduced = false;
};

Variant rowVariant(const Row& row, const Placement& place, bool stressed, bool withStart) {
    // The end of the clause comes before everything else, so a last word is never reduced.
    if (place.atEnd) {
        return {std::string(row.final().value_or(row.mid())), false};
    }
    if (!row.unstr() || stressed || place.nextIsBreak) {
        return {fullVariant(row, place, withStart), false};
    }
    return {reducedVariant(row, place), true};
}

// Takes the first stored form that suits the phrase's place, and builds one from the single words
// when none does. The tokens are passed as written because the capital of the first one selects
// between forms.
std::string selectPhrase(const LuxTtsG2p& g2p, const PhraseEntry& entry,
                         const std::vector<std::string>& tokens, const Placement& place) {
    const bool capitalised =
        !tokens.empty() && !tokens.front().empty() &&
        platform::text::hasUppercaseProperty(platform::text::firstScalar(tokens.front()));
    // A phrase that fills the whole clause is at its start and its end at once; the start forms
    // are tried first.
    if (place.atStart) {
        if (capitalised && entry.startcap) {
            return *entry.startcap;
        }
        if (entry.start) {
            return *entry.start;
        }
    }
    if (place.atEnd && entry.final) {
        return *entry.final;
    }
    // Linking forms need a following sound with no break between, the same rule as for single
    // words.
    if (!place.atEnd && !place.nextIsBreak && place.nextFirst) {
        if (place.nextFirst == U'ɹ' && entry.rvar) {
            return *entry.rvar;
        }
        if (isClauseVowel(place.nextFirst) && entry.vowel) {
            return *entry.vowel;
        }
    }
    if (!place.atEnd) {
        if (capitalised && entry.midcap) {
            return *entry.midcap;
        }
        if (entry.mid) {
            return *entry.mid;
        }
    }
    // Reached when the entry was accepted for a form that does not fit here, such as one with only
    // a vowel form standing before a consonant. Each word then takes its middle form, and the last
    // one its final form at the clause's end.
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::optional<Row> row = g2p.lookup(tokens[i]);
        const bool last = i + 1 == tokens.size();
        const std::string piece = !row ? g2p.oovPron(tokens[i])
                                  : last && place.atEnd
                                      ? std::string(row->final().value_or(row->mid()))
                                      : std::string(row->mid());
        joined += (i == 0 ? "" : " ") + piece;
    }
    return joined;
}

// Looks the compound up as a whole first, and otherwise runs its parts together without spaces.
// Needs at least one part; textUnits makes compounds of two or more.
std::string selectHyph(const LuxTtsG2p& g2p, const std::vector<std::string>& parts,
                       const Placement& place, bool stressedAfter) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : "-") + part;
    }
    if (const std::optional<Row> row = g2p.lookup(joined)) {
        if (isSpelledCapitals(g2p, joined)) {
            return g2p.spellLetters(joined);
        }
        return rowVariant(*row, place, stressedAfter, true).pronunciation;
    }
    std::string pronunciation;
    // The parts before the last are always inside the word, so the clause around them does not
    // matter and the middle form is enough.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::optional<Row> row = g2p.lookup(parts[i]);
        pronunciation += !row ? g2p.oovPron(parts[i]) : std::string(row->mid());
    }
    const std::string& last = parts.back();
    if (isSpelledCapitals(g2p, last)) {
        return pronunciation + g2p.spellLetters(last);
    }
    const std::optional<Row> row = g2p.lookup(last);
    if (!row) {
        return pronunciation + g2p.oovPron(last);
    }
    // Only the last part touches what follows, so it alone is chosen by place, and without the
    // clause-opening form, as another part stands before it.
    return pronunciation + rowVariant(*row, place, stressedAfter, false).pronunciation;
}

// Groups raw tokens into words, compounds and punctuation. A hyphen binds only when it touches a
// letter-initial token on both sides: "well-known" is one compound, while "well - known" and
// "covid-19" stay separate units with the hyphen as punctuation.
std::vector<TextUnit> textUnits(const std::vector<RawToken>& tokens) {
    const auto startsWithLetter = [](const RawToken& token) {
        return platform::text::isLetter(platform::text::firstScalar(token.text));
    };
    std::vector<TextUnit> units;
    units.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size();) {
        const RawToken& token = tokens[i];
        std::vector<std::string> parts{token.text};
        std::size_t next = i + 1;
        if (startsWithLetter(token)) {
            // Tokens are taken in pairs of hyphen and word, so next - 1 is always the part added
            // last, and a hyphen at the end of the text finds no pair and stays out.
            while (next + 1 < tokens.size() && tokens[next].text == "-" &&
                   tokens[next].start == tokens[next - 1].end &&
                   tokens[next + 1].start == tokens[next].end &&
                   startsWithLetter(tokens[next + 1])) {
                parts.push_back(tokens[next + 1].text);
                next += 2;
            }
        }
        TextUnit unit{std::nullopt, "", token.start, tokens[next - 1].end};
        if (parts.size() > 1) {
            unit.item = Item{Item::Kind::hyph, "", std::move(parts)};
        } else if (startsWithLetter(token) ||
                   platform::text::decimalDigitValue(platform::text::firstScalar(token.text))) {
            unit.item = Item{Item::Kind::word, token.text, {}};
        } else {
            // A dash is treated as a semicolon from here on, so it ends the clause and is written
            // out as ";".
            unit.punct = token.text == "—" || token.text == "–" ? ";" : token.text;
        }
        units.push_back(std::move(unit));
        i = next;
    }
    return units;
}

// Builds the key of the phrase table, such as "new york" for "New York". The range must hold plain
// words, since a compound's text is empty.
std::string lowerWords(const std::vector<Item>& items, std::size_t from, std::size_t count) {
    std::string key;
    for (std::size_t i = from; i < from + count; ++i) {
        key += (i == from ? "" : " ") + platform::text::lowercased(items[i].text);
    }
    return key;
}

// First pass: phrases of the lexicon's table, else one unit per item.
std::vector<ClauseUnit> clauseUnits(const LuxTtsG2p& g2p, const std::vector<Item>& items,
                                    const std::vector<bool>& breakBefore) {
    std::vector<ClauseUnit> units;
    for (std::size_t j = 0; j < items.size();) {
        ClauseUnit unit;
        unit.start = j;
        unit.kind = items[j].kind == Item::Kind::hyph      ? ClauseUnit::Kind::hyph
                    : items[j].kind == Item::Kind::literal ? ClauseUnit::Kind::literal
                                                           : ClauseUnit::Kind::word;
        if (unit.kind == ClauseUnit::Kind::word) {
            const std::size_t longest = std::min(g2p.maxPhraseLength(), items.size() - j);
            // The longest match wins, so a three-word phrase hides a two-word one that begins at
            // the same word. Single words are left to the lexicon lookup.
            for (std::size_t length = longest; length >= 2; --length) {
                const bool plainWords =
                    std::all_of(items.begin() + static_cast<std::ptrdiff_t>(j),
                                items.begin() + static_cast<std::ptrdiff_t>(j + length),
                                [](const Item& item) { return item.kind == Item::Kind::word; });
                // Starts at the second word: a quote or bracket before the phrase is harmless, one
                // inside it splits the phrase.
                const bool unbroken =
                    std::none_of(breakBefore.begin() + static_cast<std::ptrdiff_t>(j + 1),
                                 breakBefore.begin() + static_cast<std::ptrdiff_t>(j + length),
                                 [](bool broken) { return broken; });
                if (!plainWords || !unbroken) {
                    continue;
                }
                const auto found = g2p.phrases().find(lowerWords(items, j, length));
                if (found == g2p.phrases().end()) {
                    continue;
                }
                const PhraseEntry& entry = found->second;
                const bool atEnd = j + length == items.size();
                const bool atStart = j == 0;
                // An entry must have a form usable at this place. One with nothing but a final
                // form is taken only at the clause's end, one with nothing but start forms only at
                // its start; otherwise a shorter phrase is tried.
                const bool accepted =
                    (entry.mid || entry.midcap || entry.vowel || entry.rvar ||
                     (atEnd && entry.final) || (atStart && (entry.start || entry.startcap))) &&
                    !(entry.atEndOnly && !atEnd);
                if (accepted) {
                    unit.kind = ClauseUnit::Kind::phrase;
                    unit.phrase = &entry;
                    unit.length = length;
                    break;
                }
            }
        }
        // The length is at least 1, so the walk always moves on, and past a whole phrase at once.
        j += unit.length;
        units.push_back(unit);
    }
    return units;
}

// Second pass: homograph keys from the word classes before, and pause marks.
void markClassesAndPauses(const LuxTtsG2p& g2p, const std::vector<Item>& items,
                          const std::vector<bool>& breakBefore, std::vector<ClauseUnit>& units) {
    Counters counters;
    std::size_t wordsSinceBreak = 0;
    for (ClauseUnit& unit : units) {
        if (breakBefore[unit.start]) {
            wordsSinceBreak = 0;
        }
        if (unit.kind == ClauseUnit::Kind::word) {
            const std::string lower = platform::text::lowercased(items[unit.start].text);
            // Read before this word changes the counters, so a word's reading depends on the words
            // before it and never on itself.
            unit.homographKey = counters.homographKey(lower);
            // A pause word gets its pause only after at least two words since the last break, and
            // never as the clause's last word, so pauses do not crowd together.
            if (g2p.pauseWords().contains(lower) && wordsSinceBreak >= 2 &&
                unit.start + 1 != items.size()) {
                unit.pauseBefore = true;
                wordsSinceBreak = 0;
            }
        }
        // Words inside a phrase still set and use up the counters, though the phrase itself takes
        // no homograph key. Compounds and ready IPA leave them untouched.
        for (std::size_t i = unit.start; i < unit.start + unit.length; ++i) {
            if (items[i].kind != Item::Kind::word) {
                continue;
            }
            const std::optional<std::string> key = LuxTtsG2p::flagWord(items[i].text);
            if (key) {
                // A word found in several lists counts for the first one tested: past, verb, the
                // "s" verbs, then noun.
                if (g2p.pastf().contains(*key)) {
                    counters.verbCount = 0;
                    counters.nounCount = 0;
                    counters.pastCount = 3;
                } else if (g2p.verbf().contains(*key)) {
                    counters.verbsCount = 0;
                    counters.verbCount = 2;
                    counters.nounCount = 0;
                } else if (g2p.verbsf().contains(*key)) {
                    counters = Counters{0, 2, 0, 0};
                } else if (g2p.nounf().contains(*key)) {
                    counters = Counters{0, 0, 2, 0};
                }
            }
            // The word that sets a class also steps it down at once, so a verb count of 2 becomes
            // 1, serves the next word and is gone, while a past count of 3 serves the next two
            // words. Words in the extending list do not step, which carries the class over them to
            // the word after.
            if (!key || !g2p.verbextend().contains(*key)) {
                counters.stepDown();
            }
        }
        // The word that takes a pause is not counted towards the next one: two more words must
        // follow it first.
        if (!unit.pauseBefore) {
            wordsSinceBreak += unit.length;
        }
    }
}

// Tries the sources in order: letter names for capitals, the homograph reading for the class found
// earlier, the lexicon row, and a guess for words the lexicon lacks. A homograph reading is
// returned as it stands, whatever its place; a word without a reading for that class goes on to
// the lexicon.
std::string wordPronunciation(const LuxTtsG2p& g2p, const std::string& word, const ClauseUnit& unit,
                              const Placement& place, bool& stressFollows) {
    if (isSpelledCapitals(g2p, word)) {
        return g2p.spellLetters(word);
    }
    if (unit.homographKey) {
        const auto readings = g2p.homographs().find(platform::text::lowercased(word));
        if (readings != g2p.homographs().end()) {
            if (const auto reading = readings->second.find(*unit.homographKey);
                reading != readings->second.end()) {
                return reading->second;
            }
        }
    }
    const std::optional<Row> row = g2p.lookup(word);
    if (!row) {
        return g2p.oovPron(word);
    }
    const Variant variant = rowVariant(*row, place, stressFollows, true);
    if (variant.reduced) {
        stressFollows = false;
    }
    return variant.pronunciation;
}

// Third pass, right to left: each unit's variant for what follows it.
std::vector<std::string> pronunciations(const LuxTtsG2p& g2p, const std::vector<Item>& items,
                                        const std::vector<bool>& breakBefore,
                                        const std::vector<ClauseUnit>& units) {
    std::vector<std::string> pronounced(units.size());
    Placement place;
    bool stressFollows = false;
    bool stressLater = false;
    // Runs backwards because place carries what the unit to the right turned out to be, and that
    // is known only once it has been pronounced.
    for (std::size_t u = units.size(); u-- > 0;) {
        const ClauseUnit& unit = units[u];
        place.atEnd = unit.start + unit.length == items.size();
        place.atStart = unit.start == 0;
        std::string& pronunciation = pronounced[u];
        switch (unit.kind) {
            case ClauseUnit::Kind::literal:
                // Already IPA, so it bypasses the lexicon, but its first phone still shapes the
                // word before it.
                pronunciation = items[unit.start].text;
                break;
            case ClauseUnit::Kind::phrase: {
                std::vector<std::string> tokens;
                for (std::size_t i = unit.start; i < unit.start + unit.length; ++i) {
                    tokens.push_back(items[i].text);
                }
                pronunciation = selectPhrase(g2p, *unit.phrase, tokens, place);
                break;
            }
            case ClauseUnit::Kind::hyph:
                pronunciation = selectHyph(g2p, items[unit.start].parts, place, stressLater);
                stressFollows = stressLater;
                break;
            case ClauseUnit::Kind::word:
                pronunciation =
                    wordPronunciation(g2p, items[unit.start].text, unit, place, stressFollows);
                break;
        }
        // Prepares place for the unit to the left, so it must come after the pronunciation is
        // final. A break before this unit is a break after that one; it changes the form chosen
        // there and writes nothing to the output.
        place.nextFirst = LuxTtsG2p::firstPhone(pronunciation);
        place.nextIsBreak = unit.pauseBefore || breakBefore[unit.start];
        if (pronunciation.find(primaryMark) != std::string::npos) {
            stressFollows = true;
            stressLater = true;
        }
    }
    return pronounced;
}

// The passes depend on this order: marking needs the unit boundaries, and the choice of forms
// reads the homograph keys and pauses that marking sets.
std::vector<std::string> phonemizeClause(const LuxTtsG2p& g2p, const std::vector<Item>& items,
                                         const std::vector<bool>& breakBefore) {
    std::vector<ClauseUnit> units = clauseUnits(g2p, items, breakBefore);
    markClassesAndPauses(g2p, items, breakBefore, units);
    return pronunciations(g2p, items, breakBefore, units);
}

bool isQuoteOrBracket(std::string_view punct) {
    return punct == "\"" || punct == "'" || punct == "(" || punct == ")" || punct == "[" ||
           punct == "]" || punct == "«" || punct == "»";
}

std::string collapsedAndTrimmed(std::string text) {
    // Erases one blank and searches again from the same place, so a run of any length shrinks to a
    // single blank.
    for (std::size_t at = text.find("  "); at != std::string::npos; at = text.find("  ", at)) {
        text.erase(at, 1);
    }
    const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

}  // namespace

// Splits text into runs of ASCII letters, runs of digits and single other scalars, dropping white
// space. An apostrophe stays inside a word once a letter has begun it, so "don't" is one token,
// while one before a word stands alone. "3.5" gives "3", "." and "5", whose offsets touch;
// textUnits and phonemizeNormalized rely on that to tell joined marks from spaced ones.
std::vector<RawToken> rawTokens(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    std::vector<RawToken> tokens;
    for (std::size_t i = 0; i < scalars.size();) {
        const char32_t scalar = scalars[i];
        if (platform::text::isWhiteSpace(scalar)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (isAsciiLetter(scalar)) {
            while (end < scalars.size() && (isAsciiLetter(scalars[end]) || scalars[end] == U'\'')) {
                ++end;
            }
        } else if (platform::text::decimalDigitValue(scalar)) {
            while (end < scalars.size() && platform::text::decimalDigitValue(scalars[end])) {
                ++end;
            }
        }
        tokens.push_back({platform::text::utf8(scalars.substr(i, end - i)), i, end});
        i = end;
    }
    return tokens;
}

// Expects text that has already been through textForPhonemizer. Walks the units, collecting items
// until a mark closes the clause, and copies the closing marks into the output between the
// clauses.
std::string phonemizeNormalized(const LuxTtsG2p& g2p, std::string_view text) {
    std::vector<TextUnit> units = textUnits(rawTokens(text));
    std::vector<Item> items;
    std::vector<bool> breakBefore;
    bool pendingBreak = false;
    std::string output;
    // Ends the clause: appends its pronunciation and clears all that belongs to it, including a
    // waiting break, so that none reaches the next clause. With no items it adds nothing, so marks
    // may follow one another.
    const auto flush = [&] {
        if (!items.empty()) {
            std::string clause;
            for (const std::string& piece : phonemizeClause(g2p, items, breakBefore)) {
                if (!piece.empty()) {
                    clause += (clause.empty() ? "" : " ") + piece;
                }
            }
            output += clause;
        }
        items.clear();
        breakBefore.clear();
        pendingBreak = false;
    };
    for (std::size_t u = 0; u < units.size(); ++u) {
        TextUnit& unit = units[u];
        if (unit.item) {
            // Each unit is read once: its item moves into the clause.
            items.push_back(std::move(*unit.item));
            // Grows together with items in both places that add one; the passes index the two
            // lists alike.
            breakBefore.push_back(pendingBreak);
            pendingBreak = false;
            continue;
        }
        const std::string& punct = unit.punct;
        // A mark that touches its neighbours on both sides belongs inside an expression such as
        // "example.com", and does not end a clause as it does before a space or at the end of the
        // text.
        const bool attached = u > 0 && u + 1 < units.size() && units[u - 1].end == unit.start &&
                              unit.end == units[u + 1].start;
        if (attached && (punct == "." || punct == "!")) {
            // The joined point or exclamation mark is spoken as a word of the clause, so the words
            // around it link to its sounds.
            items.push_back(Item{Item::Kind::literal,
                                 std::string(punct == "." ? attachedDot : attachedExclamation),
                                 {}});
            breakBefore.push_back(false);
        } else if (attached && punct == ",") {
            // A joined comma, as in "1,000", vanishes without a break, and the words on both sides
            // stay in one clause.
            continue;
        } else if (attached && punct == "?") {
            // A joined question mark ends the clause but is not written to the output.
            flush();
        } else if (punct.size() == 1 &&
                   std::string_view(",.!?;:").find(punct[0]) != std::string_view::npos) {
            flush();
            output += punct;
            // These three are followed by a blank; after ".", "!" and "?" the next clause is
            // written directly. A blank left at the very end is trimmed below.
            if (punct == "," || punct == ";" || punct == ":") {
                output += " ";
            }
        } else if (punct == "…") {
            flush();
        } else if (isQuoteOrBracket(punct) && !items.empty()) {
            // The break waits for the next item and is dropped if the clause ends first. A quote
            // or bracket before the clause's first word sets none, as there is nothing to part it
            // from.
            pendingBreak = true;
        }
    }
    // Text need not end in punctuation, so the last clause may still be waiting here.
    flush();
    return collapsedAndTrimmed(std::move(output));
}

}  // namespace LuxTtsClausePhonemizer

std::string LuxTtsG2p::phonemize(std::string_view text) const {
    // Normalizing comes first because the clause code looks words up as they stand and does not
    // itself spell out numbers.
    return LuxTtsClausePhonemizer::phonemizeNormalized(*this, textForPhonemizer(text));
}

std::string LuxTtsG2p::textForPhonemizer(std::string_view text) {
    return LuxTtsEnglishNormalizer::normalize(text);
}

}  // namespace sonavex
