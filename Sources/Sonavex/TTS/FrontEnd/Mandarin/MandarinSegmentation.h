#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// The planner of the Mandarin front end: cuts the normalized text's characters into the
// segments assembly turns into phonemes, and lists the characters the polyphone model may
// reread. Pure; any thread.
//
// At each position, in this order: punctuation of `MandarinBopomofoMap::allowedPunctuation` or
// a character starting below U+0080 ends the pending Hanzi run (punctuation its own segment,
// ASCII gathered into a literal); else the custom lexicon's longest word there; else the
// longest phrase of min(characters left, L) down to 2 characters, L the dictionary's longest
// phrase and at least 2; else the character joins the Hanzi run. A run is flushed as words
// (the jieba splitter's, or one per character without it): a word of several characters the
// phrases hold is one pinyin segment, any other character reads its first single reading, a
// polyphone target when it has several, or passes as a literal when it has none.
namespace sonavex::MandarinSegmentation {

// Readings in tone-mark form, one per character, and the characters they read. Views into the
// dictionary and into the characters segmented: valid while both are.
struct PinyinSegment {
    std::span<const std::string> readings;
    std::span<const std::string> characters;
};
// Syllables of a custom-lexicon word.
struct SyllablesSegment {
    std::vector<MandarinPinyinNormalizer::Syllable> syllables;
};
// One allowed punctuation character, the space included.
struct PunctuationSegment {
    std::string character;
};
// ASCII runs, characters without reading, custom-lexicon bopomofo: passed through as they are.
struct LiteralSegment {
    std::string text;
};
// The polyphone model's reading of one character, bopomofo with its tone digit.
struct BopomofoOverrideSegment {
    std::string bopomofo;
};

using Segment = std::variant<PinyinSegment, SyllablesSegment, PunctuationSegment, LiteralSegment,
                             BopomofoOverrideSegment>;

// A polyphonic character: the index of its one-character pinyin segment and its position in
// the characters.
struct PolyphoneTarget {
    std::size_t segmentIdx = 0;
    std::size_t charPos = 0;
    bool operator==(const PolyphoneTarget&) const = default;
};

struct SegmentResult {
    std::vector<Segment> segments;
    std::vector<PolyphoneTarget> targets;
};

// What the planner reads; the splitter may be absent.
struct SegmentationSources {
    const MandarinPinyinDict& dict;
    const MandarinJiebaHmm* jiebaHmm;
    const MandarinCustomLexicon& customLexicon;
};

// The segments and targets of the characters (grapheme clusters), in text order.
SegmentResult segment(std::span<const std::string> chars, const SegmentationSources& sources);

// Appends a custom-lexicon word's tokens: consecutive syllables as one syllables segment,
// consecutive bopomofo tokens joined as one literal; a change of kind emits the other kind's
// gathering first.
void emitLexiconHit(std::span<const MandarinCustomLexicon::Token> tokens,
                    std::vector<Segment>& into);

}  // namespace sonavex::MandarinSegmentation
