/*
 * Changes tones in place by comparing neighbouring syllables, first for bu and yi, then for runs
 * of third tones.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinToneSandhi.h"

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinThirdToneRuns.h"

namespace sonavex::MandarinToneSandhi {

void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    if (syllables.size() < 2) {
        return;
    }
    for (std::size_t index = 1; index < syllables.size(); ++index) {
        // The earlier syllable changes while the later tone is still unchanged, so three bu4 in a
        // row become 2-2-4.
        auto& previous = syllables[index - 1];
        const int tone = syllables[index].tone;
        if (previous.base == "bu" && previous.tone == 4 && tone == 4) {
            previous.tone = 2;
        } else if (previous.base == "yi" && previous.tone == 1) {
            if (tone >= 1 && tone <= 3) {
                previous.tone = 4;
            } else if (tone == 4) {
                previous.tone = 2;
            }
        }
    }
    MandarinThirdToneRuns::raiseAllButLast(syllables);
}

}  // namespace sonavex::MandarinToneSandhi
