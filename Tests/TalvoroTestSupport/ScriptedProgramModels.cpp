// The scripted speech models of the program's build for tests: the settings' default model and
// the keyword-spotting models in the model cache of the program's data folder, understanding
// the scripted speech's words, as the dictation rig has them.

#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/TalvoroSettings.h"
#include "TalvoroApp/ProgramModels.h"
#include "TalvoroKit/TranscriberBoosting.h"
#include "TestSupport/CtcModelFolders.h"

namespace talvoro::app {

void registerProgramModels() {
    const kit::SpeechModel model = TalvoroSettings{}.model;
    // The program hears its speech through the sound server, which keeps loudness only to
    // about a percent.
    testsupport::speech::writeModelFolder(model.cacheDirectory(), model.asrVersion(),
                                          {.levelTolerance = 0.009f});
    // An encoder that spots nothing, so that boosting leaves the text as heard.
    testsupport::ctc::CtcModelFolderOptions ctc;
    ctc.encoder.script = [](const testsupport::ctc::EncoderQuery&) { return std::vector<float>{}; };
    testsupport::ctc::writeCtcModelFolder(
        sonavex::CtcModels::defaultCacheDirectory(kit::TranscriberBoosting::ctcVariant), ctc);
}

}  // namespace talvoro::app
