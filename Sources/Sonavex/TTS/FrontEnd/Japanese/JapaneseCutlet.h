#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"

// The romanizer of the Japanese front end, in the manner of the cutlet romanizer with Kokoro
// phonemes in place of romaji: text is normalized (numbers read out), split into words, each
// word's kana reading mapped to phonemes with the rules of small kana, the small tsu, the long
// vowel mark, the moraic nasal and the iteration marks; compound words of the word list stay
// together, and words and punctuation are spaced. Character categories 3, 6 and 7 of the
// dictionary's "char.bin" are taken as symbol, hiragana and katakana. Pure functions; any thread.
namespace sonavex::JapaneseCutlet {

// One word to romanize: as written, its reading in hiragana, and 6 for kana words (every known
// word and unknown katakana), else the category of an unknown word.
struct Word {
    std::string surface;
    std::string hira;
    int charType = 0;
};

// The text the tokenizer reads for the text: the text normalized (numbers read out), as
// JapaneseCutletNormalization.h says.
std::string textForPhonemizer(std::string_view text);

// The phoneme string of the text, words separated by single spaces, ( and ) written « and »;
// empty when nothing in it is spoken. Never fails.
std::string phonemize(std::string_view text, const JapaneseTokenizer& tokenizer,
                      const std::unordered_set<std::string>& dictionaryWords);

// The phonemes of one word: an all-ASCII surface unchanged; a symbol word through the kana
// table character by character; a kana word by its reading's kana in context; anything else
// (an unknown kanji) silent.
std::string romajiWord(const Word& word);

// Katakana ァ...ヶ (U+30A1...U+30F6) lowered to hiragana; everything else unchanged.
std::string katakanaToHiragana(std::string_view text);

// Spaces next to a glottal stop ʔ removed, so that a small tsu at a word's start joins the word
// before: kept only at the very start, after a closing mark (! " , . : ; ? » — … ”) before ʔ,
// and before an opening quotation mark (" « “) after ʔ.
std::string removingSpacesAroundGlottalStop(std::string_view text);

}  // namespace sonavex::JapaneseCutlet
