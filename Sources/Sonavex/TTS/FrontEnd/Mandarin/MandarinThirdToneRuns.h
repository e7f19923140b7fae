#pragma once

#include <span>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// The third-tone rule shared by both tone-sandhi variants.
namespace sonavex::MandarinThirdToneRuns {

// In every maximal run of two or more consecutive third tones, all but the last syllable take
// the second tone (3-3 gives 2-3, 3-3-3 gives 2-2-3).
void raiseAllButLast(std::span<MandarinPinyinNormalizer::Syllable> syllables);

}  // namespace sonavex::MandarinThirdToneRuns
