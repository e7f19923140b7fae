#pragma once

#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// The tone changes of spoken Mandarin over a stretch of syllables. Pure; any thread.
namespace sonavex::MandarinToneSandhi {

// Rewrites the tones in place, in two passes: 不 (bu4) becomes bu2 before a fourth tone, and 一
// (yi1) becomes yi4 before tones 1 to 3 and yi2 before a fourth tone; then in every run of two
// or more third tones all but the last become second tones.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace sonavex::MandarinToneSandhi
