// The speech models of the program's build for tests: stand-ins of the dictation model's ONNX
// export (the settings' default model) and of the keyword spotter's, in the model cache of the
// program's data folder, where the program finds them as if downloaded. They hear the stand-ins'
// tone speech (SonavexTestSupport/StandInSpeech.h).

#include <filesystem>

#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"
#include "Talvoro/TalvoroSettings.h"
#include "TalvoroApp/ProgramModels.h"
#include "TestSupport/OnnxTestGraphs.h"

namespace talvoro::app {

namespace {

void copyStandIn(const std::filesystem::path& standIn, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(standIn, folder,
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
}

}  // namespace

void registerProgramModels() {
    const kit::SpeechModel model = TalvoroSettings{}.model;
    copyStandIn(testsupport::parakeetExportStandIn("tdt-v3"), model.cacheDirectory());
    copyStandIn(testsupport::parakeetExportStandIn("ctc"),
                sonavex::ParakeetExportModels::defaultFolder(sonavex::ctcOnnxExport()));
}

}  // namespace talvoro::app
