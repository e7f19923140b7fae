#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"

namespace sonavex::SpanishG2P {

namespace {

namespace text = platform::text;

using WordSet = std::unordered_set<std::string_view>;

// Function words read without stress unless a pause follows them.
const WordSet& unstressedSpanishWords() {
    static const WordSet words = {"de", "la",  "el",  "en",   "que", "y",     "los", "a",   "las",
                                  "se", "del", "con", "su",   "por", "o",     "al",  "sus", "si",
                                  "lo", "le",  "sin", "tras", "e",   "quien", "u",   "nos", "mis",
                                  "me", "te",  "mi",  "tu",   "tus", "les",   "os"};
    return words;
}

// Words read with secondary stress unless a pause follows them.
const WordSet& secondarySpanishWords() {
    static const WordSet words = {
        "para",   "como",     "entre",   "pero",    "cuando",   "sobre", "desde",
        "hacia",  "hasta",    "quienes", "bajo",    "aunque",   "donde", "mientras",
        "porque", "nuestros", "nuestra", "nuestro", "nuestras", "ante",  "cuanto"};
    return words;
}

// Punctuation after which the voice pauses: the word before it is stressed, and b, d and g
// after it keep their stop.
const WordSet& spanishPauseMarks() {
    static const WordSet marks = {",", ".", "!", "?", ";",  ":", "—", "…",
                                  "(", ")", "«", "»", "\"", "“", "”"};
    return marks;
}

// Written without a space before them.
const WordSet& spanishAttachLeft() {
    static const WordSet marks = {",", ".", "!", "?", ";", ":", "…", ")", "»", "”"};
    return marks;
}

// Written without a space after them.
const WordSet& spanishAttachRight() {
    static const WordSet marks = {"¿", "¡", "(", "«", "“"};
    return marks;
}

struct LetterName {
    char32_t letter;
    std::string_view name;
};
constexpr std::array<LetterName, 27> spanishLetterNames = {{
    {U'a', "a"},       {U'b', "be"},   {U'c', "ce"},   {U'd', "de"},       {U'e', "e"},
    {U'f', "efe"},     {U'g', "ge"},   {U'h', "ache"}, {U'i', "i"},        {U'j', "jota"},
    {U'k', "ka"},      {U'l', "ele"},  {U'm', "eme"},  {U'n', "ene"},      {U'ñ', "eñe"},
    {U'o', "o"},       {U'p', "pe"},   {U'q', "cu"},   {U'r', "ere"},      {U's', "ese"},
    {U't', "te"},      {U'u', "u"},    {U'v', "uve"},  {U'w', "uvedoble"}, {U'x', "equis"},
    {U'y', "igriega"}, {U'z', "zeta"},
}};

std::optional<std::string_view> letterName(char32_t letter) {
    for (const auto& [named, name] : spanishLetterNames) {
        if (named == letter) {
            return name;
        }
    }
    return std::nullopt;
}

constexpr std::u32string_view acronymVowelLetters = U"aeiouáéíóúüy";
constexpr std::u32string_view nasalPhones = U"mnɲŋ";
constexpr std::u32string_view vocalicPhones = U"aeiouɛIAWOɪʊ";
// What d and g soften before, besides the vocalic phones.
constexpr std::u32string_view liquidsAndGlides = U"ɾlwjr";

constexpr char32_t primaryMark = U'ˈ';
constexpr char32_t secondaryMark = U'ˌ';

bool isStressMark(char32_t scalar) {
    return scalar == primaryMark || scalar == secondaryMark;
}

bool contains(std::u32string_view scalars, std::optional<char32_t> scalar) {
    return scalar && scalars.find(*scalar) != std::u32string_view::npos;
}

std::u32string unstressedScalars(std::string_view phonemes) {
    std::u32string scalars = text::unicodeScalars(phonemes);
    std::erase_if(scalars, isStressMark);
    return scalars;
}

Stress stressClassOf(const std::string& lowerWord) {
    if (unstressedSpanishWords().contains(lowerWord)) {
        return Stress::none;
    }
    return secondarySpanishWords().contains(lowerWord) ? Stress::secondary : Stress::primary;
}

// Word-boundary assimilation of the previous word's last phone to the first phone of this one:
// n before p or b is "m", before ɡ or x "ŋ"; d before a vowel is "ð".
void assimilateWordEnd(std::string& previousWord, char32_t firstPhone) {
    const auto replaceLast = [&previousWord](std::string_view phone) {
        previousWord.pop_back();
        previousWord += phone;
    };
    if (previousWord.ends_with('n') && (firstPhone == U'p' || firstPhone == U'b')) {
        replaceLast("m");
    } else if (previousWord.ends_with('n') && (firstPhone == U'ɡ' || firstPhone == U'x')) {
        replaceLast("ŋ");
    } else if (previousWord.ends_with('d') && contains(U"aeiou", firstPhone)) {
        replaceLast("ð");
    }
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the first and of the last scalar of non-empty well-formed text.
std::size_t leadingScalarBytes(std::string_view utf8) {
    std::size_t length = 1;
    while (length < utf8.size() && isContinuationByte(utf8[length])) {
        ++length;
    }
    return length;
}
std::size_t trailingScalarBytes(std::string_view utf8) {
    std::size_t length = 1;
    while (length < utf8.size() && isContinuationByte(utf8[utf8.size() - length])) {
        ++length;
    }
    return length;
}

// The first and the last scalar of non-empty well-formed text, decoding only those bytes.
char32_t firstScalarOf(std::string_view utf8) {
    return text::unicodeScalars(utf8.substr(0, leadingScalarBytes(utf8))).front();
}
char32_t lastScalarOf(std::string_view utf8) {
    return text::unicodeScalars(utf8.substr(utf8.size() - trailingScalarBytes(utf8))).front();
}

// Where the window of text that starts at `start` ends: after at least `windowBytes` bytes,
// between an ASCII space, tab or line feed and an ASCII letter, where a character boundary
// always lies; else at the text's end. Splitting long text into characters window by window
// keeps each list of characters small.
std::size_t characterWindowEnd(std::string_view source, std::size_t start) {
    constexpr std::size_t windowBytes = 512;
    const auto isASCIILetter = [](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    };
    for (std::size_t index = start + windowBytes; index < source.size(); ++index) {
        const char before = source[index - 1];
        if ((before == ' ' || before == '\t' || before == '\n') && isASCIILetter(source[index])) {
            return index;
        }
    }
    return source.size();
}

// A word's phones before allophones, and whether only their first phone may change.
struct SpanishWordReading {
    std::string phones;
    bool firstPhoneOnly = false;
};

// Spelled when an acronym; from the lexicon when stressed and found there (its reading kept but
// for the first phone); "y" as "i"; else by the word rules.
SpanishWordReading wordReading(std::string_view written, const std::string& lower, Stress stress,
                               const RovizeRudLexicon& lexicon) {
    if (isAcronym(written)) {
        return {spell(lower), false};
    }
    if (stress == Stress::primary) {
        if (auto entry = lexicon.lookup(lower)) {
            return {std::move(*entry), true};
        }
    }
    if (lower == "y") {
        return {std::string(1, 'i'), false};
    }
    return {phonemizeWord(lower, stress), false};
}

}  // namespace

std::string textForPhonemizer(std::string_view source) {
    // Text that is composed already, as nearly all is, is read where it stands.
    const std::string composed =
        text::isCanonicallyComposed(source) ? std::string() : text::canonicalComposition(source);
    std::string read =
        sonavex::Numbers::readNumbers(composed.empty() ? source : std::string_view(composed),
                                      sonavex::Numbers::spanishNumberSpeller());
    // Apostrophes become blanks where they stand. Guillemets of two bytes become curly quotes of
    // three: the reading grows by a byte for each, moved from its end backwards, in its own
    // buffer.
    constexpr std::string_view opening = "«";
    constexpr std::string_view closing = "»";
    std::size_t guillemets = 0;
    for (std::size_t index = 0; index < read.size(); ++index) {
        if (read[index] == '\'') {
            read[index] = ' ';
        }
        const std::string_view rest = std::string_view(read).substr(index);
        guillemets += rest.starts_with(opening) || rest.starts_with(closing) ? 1 : 0;
    }
    if (guillemets == 0) {
        return read;
    }
    std::size_t from = read.size();
    read.resize(read.size() + guillemets);
    std::size_t to = read.size();
    while (from > 0) {
        const std::string_view before = std::string_view(read).substr(0, from);
        const bool opens = before.ends_with(opening);
        if (opens || before.ends_with(closing)) {
            const std::string_view quote = opens ? "“" : "”";
            to -= quote.size();
            std::ranges::copy(quote, read.begin() + static_cast<std::ptrdiff_t>(to));
            from -= opening.size();
            continue;
        }
        read[--to] = read[--from];
    }
    return read;
}

std::string phonemize(std::string_view source, const RovizeRudLexicon& lexicon) {
    return phonemizeRead(textForPhonemizer(source), lexicon);
}

std::string phonemizeRead(std::string_view read, const RovizeRudLexicon& lexicon) {
    const std::vector<Token> tokens = tokenize(read);
    std::vector<JoinEntry> entries;
    entries.reserve(tokens.size());
    // The last phone written, none at the start and after a pause.
    std::optional<char32_t> previous;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (!token.isWord) {
            entries.push_back({false, token.text});
            if (spanishPauseMarks().contains(token.text)) {
                previous.reset();
            }
            continue;
        }
        const std::string lower = text::lowercased(token.text);
        const bool beforePause =
            index + 1 == tokens.size() || spanishPauseMarks().contains(tokens[index + 1].text);
        const Stress stress = beforePause ? Stress::primary : stressClassOf(lower);
        const auto [phones, firstPhoneOnly] = wordReading(token.text, lower, stress, lexicon);
        std::string phonemes = applyAllophones(phones, previous, firstPhoneOnly);
        const std::u32string spoken = unstressedScalars(phonemes);
        if (previous && !spoken.empty() && !entries.empty() && entries.back().isWord) {
            assimilateWordEnd(entries.back().text, spoken.front());
        }
        entries.push_back({true, std::move(phonemes)});
        if (!spoken.empty()) {
            previous = spoken.back();
        }
    }
    return join(entries);
}

std::vector<Token> tokenize(std::string_view source) {
    std::vector<Token> tokens;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) {
            tokens.push_back({std::move(word), true});
            word.clear();
        }
    };
    for (std::size_t start = 0; start < source.size();) {
        const std::size_t end = characterWindowEnd(source, start);
        for (const std::string& character :
             text::graphemeClusters(source.substr(start, end - start))) {
            const char32_t first = firstScalarOf(character);
            if (text::isLetter(first)) {
                word += character;
                continue;
            }
            endWord();
            if (!text::isWhiteSpace(first) && !text::hasNumericType(first) && character != "_") {
                tokens.push_back({character, false});
            }
        }
        start = end;
    }
    endWord();
    return tokens;
}

bool isAcronym(std::string_view token) {
    const std::string lower = text::lowercased(token);
    if (lower == token || text::uppercased(token) != token) {
        return false;
    }
    const std::u32string letters = text::unicodeScalars(lower);
    if (!std::all_of(letters.begin(), letters.end(),
                     [](char32_t letter) { return letterName(letter).has_value(); })) {
        return false;
    }
    if (letters.size() == 1) {
        return !contains(U"aeiouy", letters.front());
    }
    return letters.size() <= 5 && std::none_of(letters.begin(), letters.end(), [](char32_t letter) {
               return contains(acronymVowelLetters, letter);
           });
}

std::string spell(std::string_view word) {
    std::vector<std::string> names;
    for (const char32_t letter : text::unicodeScalars(text::lowercased(word))) {
        if (const auto name = letterName(letter)) {
            names.push_back(phonemizeWord(*name, Stress::primary));
        }
    }
    std::string spelled;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index + 1 < names.size()) {
            std::u32string scalars = text::unicodeScalars(names[index]);
            std::replace(scalars.begin(), scalars.end(), primaryMark, secondaryMark);
            spelled += text::utf8(scalars);
        } else {
            spelled += names[index];
        }
    }
    return spelled;
}

std::string applyAllophones(std::string_view phones, std::optional<char32_t> previous,
                            bool firstPhoneOnly) {
    const std::u32string scalars = text::unicodeScalars(phones);
    std::u32string written;
    written.reserve(scalars.size() + 1);
    bool processedFirst = false;
    for (std::size_t index = 0; index < scalars.size(); ++index) {
        const char32_t phone = scalars[index];
        if (isStressMark(phone) || (firstPhoneOnly && processedFirst)) {
            written += phone;
            continue;
        }
        processedFirst = true;
        std::optional<char32_t> next;
        for (std::size_t after = index + 1; after < scalars.size() && !next; ++after) {
            if (!isStressMark(scalars[after])) {
                next = scalars[after];
            }
        }
        const bool afterPause = !previous || contains(nasalPhones, previous);
        const bool softens =
            !afterPause && (contains(vocalicPhones, next) || contains(liquidsAndGlides, next));
        if (phone == U'b' && !afterPause && next != U't') {
            written += U'β';
        } else if (phone == U'd' && softens) {
            written += U'ð';
        } else if (phone == U'ɡ' && softens) {
            written += U'ɣ';
        } else if (phone == U'n' && contains(U"bpf", next)) {
            written += U'm';
        } else if (phone == U'n' && contains(U"ɡx", next)) {
            written += U'ŋ';
        } else if (phone == U'p' && next == U't') {
            written += U"pː";
        } else {
            written += phone;
        }
        previous = written.back();
    }
    return text::utf8(written);
}

std::string join(const std::vector<JoinEntry>& entries) {
    std::string joined;
    for (const auto& [isWord, entryText] : entries) {
        if (!isWord && spanishAttachLeft().contains(entryText)) {
            while (joined.ends_with(' ')) {
                joined.pop_back();
            }
        }
        joined += entryText;
        if (isWord || !spanishAttachRight().contains(entryText)) {
            joined += ' ';
        }
    }
    std::string_view trimmed = joined;
    while (!trimmed.empty() && text::isSpaceOrTab(firstScalarOf(trimmed))) {
        trimmed.remove_prefix(leadingScalarBytes(trimmed));
    }
    while (!trimmed.empty() && text::isSpaceOrTab(lastScalarOf(trimmed))) {
        trimmed.remove_suffix(trailingScalarBytes(trimmed));
    }
    return std::string(trimmed);
}

}  // namespace sonavex::SpanishG2P
