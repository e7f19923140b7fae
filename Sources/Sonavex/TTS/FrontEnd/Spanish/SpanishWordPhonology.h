#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One Spanish word, written in letters, to its phonemes in the notation of the Kokoro voice
// (IPA letters, the diphthong letters "I", "A", "W", the stress marks "ˈ" and "ˌ"): foreign
// letters folded, letters mapped to segments, segments grouped into syllables, the stressed
// syllable found by the written accent or the word's last letter, and each syllable written with
// its mark. The word half of the Spanish front end. Pure functions; any thread.
namespace sonavex::SpanishG2P {

enum class Stress { primary, secondary, none };

enum class SegmentKind { consonant, vowel, glide };

struct Segment {
    // One phone; an "h" inside a word is a consonant with the empty phone, so that the vowels
    // around it stay in syllables of their own («prohibir», «ahora»).
    std::string phone;
    SegmentKind kind = SegmentKind::consonant;
    // The letter carried a written accent (á, é, í, ó, ú).
    bool accented = false;

    bool operator==(const Segment&) const = default;
};

// Consecutive segment indexes [begin, end).
struct SegmentRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool empty() const { return begin == end; }
    std::size_t size() const { return end - begin; }
    bool operator==(const SegmentRange&) const = default;
};

// A syllable's parts as runs of the word's segments, in order: consonants that open it, its
// vowels and glides, consonants that close it.
struct Syllable {
    SegmentRange onset;
    SegmentRange nucleus;
    SegmentRange coda;

    bool operator==(const Syllable&) const = default;
};

// The word's phonemes. The word is composed (NFC) and lower-cased first. For `primary`, a word
// of seven or more characters ending in "mente" is its stem's reading followed by "mˈente"
// (two primary stresses); other syllables before the one before the stressed one take "ˌ" at
// even positions. `secondary` marks only the stressed syllable with "ˌ", `none` marks nothing.
// The stressed "e" of a `primary` word is open ("ɛ") before a coda "n" that has another
// consonant after it in the coda or in the next syllable («gente»: xˈɛnte; «bien»: bjˈen). A
// word without a vowel gives its consonants unmarked, a word without Spanish letters "".
std::string phonemizeWord(std::string_view word, Stress stress);

// The word's letters with foreign ones folded: each character that is not a Spanish letter
// (a to z, á, é, í, ó, ú, ü, ñ) loses its diacritics (the Unicode Diacritic property, after
// canonical decomposition) and takes their place when only Spanish letters remain ("ç" is
// "c", "à" "a"); otherwise it is dropped ("ß", "ø", digits, other scripts).
std::u32string foldForeign(std::string_view word);

// The vowel without its accent or diaeresis: á to a ... ú and ü to u; any other letter as it is.
char32_t stripAccent(char32_t letter);

// The letters as segments, left to right: vowels, accented vowels (vowels that keep a hiatus),
// i, u and ü as glides, and the consonant digraphs and contextual letters (ch, ll, rr, qu, gu
// before e or i, c and g before e or i, initial r and r after n, l or s, x as "k" and "s", y
// as a consonant before a vowel and as a glide elsewhere, a final y after u as "j", a final g
// after n as "ŋ", h silent).
std::vector<Segment> segment(std::u32string_view letters);

// The syllables of the segments, with glides turned into vowels where they must carry a
// syllable: a first glide before a consonant or alone, a glide between consonants (or after
// one at the end), a glide before a vowel after an onset cluster or "r" («cliente»,
// «criado»), the second of two glides. A vowel arriving where the current nucleus already
// has one opens a new syllable. Consonants between nuclei: one opens the next syllable; of
// more, the last two open it when they form a cluster (pr, bl...), else only the last.
// None when there is no vowel or glide.
std::vector<Syllable> syllabify(std::vector<Segment>& segments);

// The index of the stressed syllable: the first with an accented vowel; else the only one;
// else the one before the last when the word (lower-cased, as written) ends in a vowel, "n"
// or "s", the last otherwise. The syllables are not empty.
std::size_t stressedSyllable(std::string_view word, const std::vector<Segment>& segments,
                             const std::vector<Syllable>& syllables);

// The syllable's nucleus written as what goes before the stress mark and what after it: glides
// as "j" and "w"; a falling diphthong at its end as one symbol (ai I, au W, ei A, oi oɪ, eu eʊ,
// ui uj, ou oʊ), the glides before it leading; otherwise the glides before its first vowel lead.
std::pair<std::string, std::string> nucleus(const Syllable& syllable,
                                            const std::vector<Segment>& segments);

}  // namespace sonavex::SpanishG2P
