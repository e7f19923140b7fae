#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// Tone changes that know the words and their parts of speech: 不 keeps its tone in an
// A-not-A question, a numeral 一 keeps its tone, and third tones are raised within words first,
// then across word boundaries. Pure; any thread.
namespace sonavex::MandarinToneSandhiPOS {

// The syllables of one word: a half-open range of syllable indices.
struct WordRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Rewrites the tones in place given one range and one part-of-speech tag ("m" for a numeral)
// per word. Leaves the syllables alone when there are fewer than two, when there are no words,
// or when the words and tags differ in number. Ranges past the syllables count only up to them.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables,
           std::span<const WordRange> words, std::span<const std::string> tags);

}  // namespace sonavex::MandarinToneSandhiPOS
