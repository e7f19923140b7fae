/*
 * Turns one Spanish word into phonemes with stress marks. The word is lower-cased, reduced to
 * Spanish letters and mapped to segments, which are then grouped into syllables; the stressed
 * syllable is chosen last and the phones are written out in order. Syllables are index ranges into
 * the segment vector, so that vector must keep its size and order once they exist. Syllabification
 * also settles which glides count as vowels, so stress and nucleus splitting have to follow it.
 * Softening and assimilation across phones are left to applyAllophones in SpanishG2P.cpp.
 */
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishWordPhonology.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::SpanishG2P {

namespace {

namespace text = platform::text;

// The alphabet foldForeign lets through. A letter added here without a case in segment would come
// out as a consonant whose phone is the letter itself.
constexpr std::u32string_view spanishLetters = U"abcdefghijklmnopqrstuvwxyzáéíóúüñ";
constexpr std::u32string_view spanishVowelLetters = U"aeiouáéíóúü";
// The letters after which c is "θ" and g is "x".
constexpr std::u32string_view frontVowelLetters = U"eiéí";
// The phone pairs that may open a syllable together.
constexpr std::array<std::string_view, 13> onsetClusters = {
    "pɾ", "bɾ", "tɾ", "dɾ", "kɾ", "ɡɾ", "fɾ", "pl", "bl", "kl", "ɡl", "fl", "tl"};

// The pair is spelled in segment phones, where a glide is still "i" or "u", not in the written "j"
// or "w".
struct FallingDiphthong {
    std::string_view vowelAndGlide;
    std::string_view written;
};
constexpr std::array<FallingDiphthong, 7> fallingDiphthongs = {{{"ai", "I"},
                                                                {"au", "W"},
                                                                {"ei", "A"},
                                                                {"oi", "oɪ"},
                                                                {"eu", "eʊ"},
                                                                {"ui", "uj"},
                                                                {"ou", "oʊ"}}};

constexpr std::string_view adverbSuffix = "mente";
// The suffix has five letters, so a split leaves at least two before it, and "mente" alone stays
// whole.
constexpr std::size_t shortestSplitAdverb = 7;

bool isSpanishLetter(char32_t scalar) {
    return spanishLetters.find(scalar) != std::u32string_view::npos;
}

bool isIn(std::u32string_view letters, std::optional<char32_t> letter) {
    return letter && letters.find(*letter) != std::u32string_view::npos;
}

// The characters of a lower-case word, counted as a reader would.
std::size_t wordCharacterCount(std::string_view word) {
    return text::isASCII(word) ? word.size() : text::graphemeClusters(word).size();
}

// Glides are stored as "i" or "u" and become "j" or "w" only here, which lets syllabify turn a
// glide into a vowel by changing its kind alone.
std::string_view writtenPhone(const Segment& segment) {
    if (segment.kind != SegmentKind::glide) {
        return segment.phone;
    }
    return segment.phone == "i" ? "j" : "w";
}

// Writes the stored phones without the glide conversion. That is enough for onsets, codas and
// words without a nucleus, because all glides lie inside nuclei.
void appendPhones(std::string& output, const std::vector<Segment>& segments, SegmentRange range) {
    for (std::size_t index = range.begin; index < range.end; ++index) {
        output += segments[index].phone;
    }
}

std::string_view stressMark(Stress stress) {
    switch (stress) {
        case Stress::primary:
            return "ˈ";
        case Stress::secondary:
            return "ˌ";
        case Stress::none:
            return "";
    }
    return "";
}

// The nucleus groups of the segments: each run of vowels and glides, cut before a vowel that
// arrives when the group already holds one.
std::vector<SegmentRange> nucleusGroups(const std::vector<Segment>& segments) {
    std::vector<SegmentRange> groups;
    std::size_t index = 0;
    while (index < segments.size()) {
        if (segments[index].kind == SegmentKind::consonant) {
            ++index;
            continue;
        }
        SegmentRange group{index, index};
        bool holdsVowel = false;
        for (; index < segments.size() && segments[index].kind != SegmentKind::consonant; ++index) {
            const bool isVowel = segments[index].kind == SegmentKind::vowel;
            // The cut leaves a glide between two vowels with the first one: the o, i, a of
            // «paranoia» give "oi" and "a". The new group starts at the arriving vowel, so
            // holdsVowel rightly stays true and no group is empty.
            if (isVowel && holdsVowel) {
                group.end = index;
                groups.push_back(group);
                group = {index, index};
            }
            holdsVowel = holdsVowel || isVowel;
        }
        group.end = index;
        groups.push_back(group);
    }
    return groups;
}

// Compares phones, not letters, so the trill "r" never joins a cluster while the tap "ɾ" can. The
// empty phone of an inner h matches no pair either.
bool opensTogether(const Segment& first, const Segment& second) {
    const std::string pair = first.phone + second.phone;
    return std::find(onsetClusters.begin(), onsetClusters.end(), pair) != onsetClusters.end();
}

}  // namespace

// Composition comes first because foldForeign recognizes ñ and the accented vowels only as single
// scalars; decomposed, they would lose their marks.
std::string phonemizeWord(std::string_view word, Stress stress) {
    const std::string lower = text::lowercased(text::canonicalComposition(word));
    if (stress == Stress::primary && lower.ends_with(adverbSuffix) &&
        wordCharacterCount(lower) >= shortestSplitAdverb) {
        // An adverb keeps two primary stresses: «fácilmente» is read as «fácil» plus the suffix,
        // fˈaθilmˈente. The suffix is ASCII, so cutting its bytes splits no character, and each
        // recursion works on a shorter word.
        return phonemizeWord(std::string_view(lower).substr(0, lower.size() - adverbSuffix.size()),
                             Stress::primary) +
               "mˈente";
    }
    std::vector<Segment> segments = segment(foldForeign(lower));
    const std::vector<Syllable> syllables = syllabify(segments);
    std::string phonemes;
    // Without a vowel or glide there is nothing to stress: "pst" comes back as its plain phones.
    // Returning here also keeps the empty list from stressedSyllable, which subtracts from its
    // size.
    if (syllables.empty()) {
        appendPhones(phonemes, segments, {0, segments.size()});
        return phonemes;
    }
    const std::size_t stressed = stressedSyllable(lower, segments, syllables);
    for (std::size_t index = 0; index < syllables.size(); ++index) {
        const Syllable& syllable = syllables[index];
        auto [lead, main] = nucleus(syllable, segments);
        std::string_view mark;
        // In primary words the even syllables, counted from 0, get a secondary mark if at least
        // one syllable separates them from the stressed one. «universidad» is stressed on syllable
        // 4, so 0 and 2 are marked: ˌunibˌeɾsidˈad.
        if (index == stressed) {
            mark = stressMark(stress);
        } else if (stress == Stress::primary && index + 1 < stressed && index % 2 == 0) {
            mark = "ˌ";
        }
        // A stressed e opens to "ɛ" when n and a further consonant follow: «cuenta» gives kwˈɛnta.
        // In «bien» the n ends the word, so e stays: bjˈen.
        if (stress == Stress::primary && index == stressed && main == "e" &&
            !syllable.coda.empty() && segments[syllable.coda.begin].phone == "n") {
            const bool nextHasOnset =
                index + 1 < syllables.size() && !syllables[index + 1].onset.empty();
            if (syllable.coda.size() >= 2 || nextHasOnset) {
                main = "ɛ";
            }
        }
        appendPhones(phonemes, segments, syllable.onset);
        // The mark stands directly before the vowel, after the onset and any leading glide, not at
        // the start of the syllable.
        phonemes += lead;
        phonemes += mark;
        phonemes += main;
        appendPhones(phonemes, segments, syllable.coda);
    }
    return phonemes;
}

std::u32string foldForeign(std::string_view word) {
    std::u32string letters = text::unicodeScalars(word);
    if (std::all_of(letters.begin(), letters.end(), isSpanishLetter)) {
        return letters;
    }
    letters.clear();
    for (const std::string& character : text::graphemeClusters(word)) {
        std::u32string folded = text::unicodeScalars(character);
        // Letters such as ñ and á must be kept before the decomposition below, which would reduce
        // them to n and a.
        if (folded.size() == 1 && isSpanishLetter(folded.front())) {
            letters += folded;
            continue;
        }
        // ç loses its cedilla and becomes c. A character that still holds something outside the
        // alphabet, such as ø, which has no decomposition, is dropped whole, so the result may be
        // empty.
        folded = text::unicodeScalars(text::canonicalDecomposition(character));
        std::erase_if(folded, [](char32_t scalar) { return text::isDiacritic(scalar); });
        if (!folded.empty() && std::all_of(folded.begin(), folded.end(), isSpanishLetter)) {
            letters += folded;
        }
    }
    return letters;
}

// The accent itself survives in the segment's accented flag, which segment sets from the letter. ñ
// is returned unchanged.
char32_t stripAccent(char32_t letter) {
    switch (letter) {
        case U'á':
            return U'a';
        case U'é':
            return U'e';
        case U'í':
            return U'i';
        case U'ó':
            return U'o';
        case U'ú':
        case U'ü':
            return U'u';
        default:
            return letter;
    }
}

// Scans left to right, choosing each phone from the letter, its neighbours and the phone written
// before it; consumed is 2 where two letters make one sound. Expects the lower-case output of
// foldForeign.
std::vector<Segment> segment(std::u32string_view letters) {
    std::vector<Segment> segments;
    segments.reserve(letters.size() + 1);
    const auto consonant = [&segments](std::string_view phone) {
        segments.push_back({std::string(phone), SegmentKind::consonant, false});
    };
    const auto letterAt = [&letters](std::size_t index) -> std::optional<char32_t> {
        return index < letters.size() ? std::optional(letters[index]) : std::nullopt;
    };
    const auto previousPhoneIs = [&segments](std::string_view phone) {
        return !segments.empty() && segments.back().phone == phone;
    };
    std::size_t index = 0;
    while (index < letters.size()) {
        const char32_t letter = letters[index];
        const std::optional<char32_t> next = letterAt(index + 1);
        const bool isFirst = index == 0;
        const bool isLast = !next.has_value();
        std::size_t consumed = 1;
        switch (letter) {
            case U'a':
            case U'e':
            case U'o':
                segments.push_back({text::utf8(letter), SegmentKind::vowel, false});
                break;
            case U'á':
            case U'é':
            case U'ó':
            case U'í':
            case U'ú':
                segments.push_back({text::utf8(stripAccent(letter)), SegmentKind::vowel, true});
                break;
            case U'i':
            case U'u':
            case U'ü':
                // Unaccented i, u and ü all start as glides, and syllabify later promotes those
                // that must carry a syllable. Accented í and ú are vowels at once, which gives
                // «día» two syllables.
                segments.push_back({text::utf8(stripAccent(letter)), SegmentKind::glide, false});
                break;
            case U'y':
                // Makes «muy» mˈuj. Left as two glides, u and y would have the second promoted in
                // syllabify, giving mwˈi.
                if (isLast && previousPhoneIs("u")) {
                    segments.back().kind = SegmentKind::vowel;
                    consonant("j");
                } else if (!isLast && isIn(spanishVowelLetters, next)) {
                    consonant("ʝ");
                } else {
                    segments.push_back({"i", SegmentKind::glide, false});
                }
                break;
            case U'c':
                if (next == U'h') {
                    consonant("ʧ");
                    consumed = 2;
                } else {
                    consonant(isIn(frontVowelLetters, next) ? "θ" : "k");
                }
                break;
            case U'q':
                consonant("k");
                consumed = next == U'u' ? 2 : 1;
                break;
            case U'g':
                // A final "ng" is one sound: the n already written is changed and the g adds no
                // segment, so «parking» ends in "ŋ".
                if (isLast && previousPhoneIs("n")) {
                    segments.back().phone = "ŋ";
                } else if (isIn(frontVowelLetters, next)) {
                    consonant("x");
                } else {
                    consonant("ɡ");
                    // The u of "gue" and "gui" is silent and skipped. In «guapo» it stays as a
                    // glide, as does ü in «pingüino», which is a different letter.
                    consumed = next == U'u' && isIn(frontVowelLetters, letterAt(index + 2)) ? 2 : 1;
                }
                break;
            case U'j':
                consonant("x");
                break;
            case U'h':
                // An inner h is silent but leaves an empty consonant that keeps its neighbours
                // apart. In «prohibir» it makes the i a vowel of its own; without it o and i would
                // merge into "oɪ". At either end of the word h leaves nothing.
                if (!isFirst && !isLast) {
                    consonant("");
                }
                break;
            case U'l':
                consonant(next == U'l' ? "ʎ" : "l");
                consumed = next == U'l' ? 2 : 1;
                break;
            case U'r':
                if (next == U'r') {
                    consonant("r");
                    consumed = 2;
                } else {
                    // «honra» and «alrededor» have the trill after n and l, «pero» the tap between
                    // vowels.
                    const bool strong = isFirst || previousPhoneIs("n") || previousPhoneIs("l") ||
                                        previousPhoneIs("s");
                    consonant(strong ? "r" : "ɾ");
                }
                break;
            case U'ñ':
                consonant("ɲ");
                break;
            case U'v':
                consonant("b");
                break;
            case U'z':
                consonant("θ");
                break;
            case U'x':
                // Two segments rather than one let the syllable border fall between them: «taxi»
                // is divided tak-si.
                consonant("k");
                consonant("s");
                break;
            default:
                consonant(text::utf8(letter));
                break;
        }
        index += consumed;
    }
    return segments;
}

// Settles the glides in passes whose order matters, then cuts the segments into syllables. The
// ranges cover each segment exactly once, in order, and the kinds are changed in the caller's
// vector, where the later steps read them.
std::vector<Syllable> syllabify(std::vector<Segment>& segments) {
    const std::size_t count = segments.size();
    if (count == 0) {
        return {};
    }
    const auto kindAt = [&segments](std::size_t index) { return segments[index].kind; };
    constexpr auto consonant = SegmentKind::consonant;
    constexpr auto vowel = SegmentKind::vowel;
    constexpr auto glide = SegmentKind::glide;
    // A glide that cannot lean on a vowel carries the syllable itself.
    if (kindAt(0) == glide && (count == 1 || kindAt(1) == consonant)) {
        segments[0].kind = vowel;
    }
    for (std::size_t index = 1; index < count; ++index) {
        const bool nextIsConsonant = index + 1 == count || kindAt(index + 1) == consonant;
        // The i of «vino» stands between consonants and becomes a vowel; that of «bien» leans on
        // the e and stays a glide.
        if (kindAt(index) == glide && kindAt(index - 1) == consonant && nextIsConsonant) {
            segments[index].kind = vowel;
        }
    }
    // Hiatus after an onset cluster or "r": «cliente», «criado».
    for (std::size_t index = 1; index + 1 < count; ++index) {
        const std::string& before = segments[index - 1].phone;
        // The l or tap must itself follow a consonant or open the word: «cliente» gains a
        // syllable, while in «familia» a vowel precedes the l and the i stays a glide.
        if (kindAt(index) == glide && kindAt(index + 1) == vowel &&
            (before == "l" || before == "r" || before == "ɾ") &&
            (index == 1 || kindAt(index - 2) == consonant || before == "r")) {
            segments[index].kind = vowel;
        }
    }
    for (std::size_t index = 1; index < count; ++index) {
        // Of two glides in a row the second carries the syllable: «ciudad» gives θjudˈad. This
        // must follow the hiatus pass, or the i of «ruido» would already be a vowel there and
        // split the word into ru-i-do instead of rwˈido.
        if (kindAt(index - 1) == glide && kindAt(index) == glide) {
            segments[index].kind = vowel;
        }
    }
    const std::vector<SegmentRange> nuclei = nucleusGroups(segments);
    std::vector<Syllable> syllables;
    syllables.reserve(nuclei.size());
    // Starting at 0 gives the first syllable all consonants that open the word, whether or not
    // they form a known cluster.
    std::size_t onsetBegin = 0;
    for (std::size_t index = 0; index < nuclei.size(); ++index) {
        const SegmentRange& current = nuclei[index];
        Syllable syllable{{onsetBegin, current.begin}, current, {current.end, current.end}};
        if (index + 1 == nuclei.size()) {
            syllable.coda.end = count;
        } else {
            // The consonants up to the next nucleus: the next syllable's onset takes one, or
            // two that open a syllable together; this one's coda keeps the rest.
            const std::size_t nextBegin = nuclei[index + 1].begin;
            const std::size_t between = nextBegin - current.end;
            // Two vowels in hiatus have nothing between them, so opening is 0 and both coda and
            // onset stay empty. In «compra» "pɾ" moves on and m stays; in «instante» only t moves
            // on and "ns" stays.
            std::size_t opening = std::min<std::size_t>(between, 1);
            if (between >= 2 && opensTogether(segments[nextBegin - 2], segments[nextBegin - 1])) {
                opening = 2;
            }
            syllable.coda.end = nextBegin - opening;
            onsetBegin = syllable.coda.end;
        }
        syllables.push_back(syllable);
    }
    return syllables;
}

// A written accent wins, the first one if there are several. Otherwise the ending of the spelled
// word decides, not its phones: «estoy» ends in y and is stressed on the last syllable although
// that y is read as a glide. The syllable list must not be empty.
std::size_t stressedSyllable(std::string_view word, const std::vector<Segment>& segments,
                             const std::vector<Syllable>& syllables) {
    for (std::size_t index = 0; index < syllables.size(); ++index) {
        const SegmentRange nucleus = syllables[index].nucleus;
        for (std::size_t segment = nucleus.begin; segment < nucleus.end; ++segment) {
            if (segments[segment].accented) {
                return index;
            }
        }
    }
    // Must come before the ending rule, whose size minus 2 would wrap around for a single
    // syllable.
    if (syllables.size() == 1) {
        return 0;
    }
    // The letters looked for are ASCII, and no other scalar ends in an ASCII byte.
    const bool endsOpen =
        !word.empty() && std::string_view("aeiouns").find(word.back()) != std::string_view::npos;
    // «casa» is stressed on the last syllable but one, «reloj» on the last.
    return endsOpen ? syllables.size() - 2 : syllables.size() - 1;
}

// Splits a nucleus where the stress mark goes: leading glides first, then the vowel with whatever
// follows it.
std::pair<std::string, std::string> nucleus(const Syllable& syllable,
                                            const std::vector<Segment>& segments) {
    const SegmentRange range = syllable.nucleus;
    const auto written = [&segments](std::size_t begin, std::size_t end) {
        std::string phones;
        for (std::size_t index = begin; index < end; ++index) {
            phones += writtenPhone(segments[index]);
        }
        return phones;
    };
    if (range.size() > 1) {
        const Segment& last = segments[range.end - 1];
        const Segment& beforeLast = segments[range.end - 2];
        // Only a vowel and glide at the end of the nucleus can match, and what precedes them
        // becomes the lead: «buey» gives "w" and "A". A pair not in the table falls through and is
        // written as vowel plus "j" or "w".
        if (last.kind == SegmentKind::glide && beforeLast.kind == SegmentKind::vowel) {
            const std::string pair = beforeLast.phone + last.phone;
            for (const auto& [vowelAndGlide, symbol] : fallingDiphthongs) {
                if (pair == vowelAndGlide) {
                    return {written(range.begin, range.end - 2), std::string(symbol)};
                }
            }
        }
    }
    std::size_t firstVowel = range.begin;
    while (firstVowel < range.end && segments[firstVowel].kind != SegmentKind::vowel) {
        ++firstVowel;
    }
    // With no vowel in the range, the last segment takes the mark. The range must not be empty, as
    // the groups from nucleusGroups never are.
    if (firstVowel == range.end) {
        firstVowel = range.end - 1;
    }
    return {written(range.begin, firstVowel), written(firstVowel, range.end)};
}

}  // namespace sonavex::SpanishG2P
