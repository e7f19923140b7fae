#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinThirdToneRuns.h"

namespace sonavex::MandarinThirdToneRuns {

void raiseAllButLast(std::span<MandarinPinyinNormalizer::Syllable> syllables) {
    // Each third tone followed by a third tone is not the last of its run.
    for (std::size_t index = 0; index + 1 < syllables.size(); ++index) {
        if (syllables[index].tone == 3 && syllables[index + 1].tone == 3) {
            syllables[index].tone = 2;
        }
    }
}

}  // namespace sonavex::MandarinThirdToneRuns
