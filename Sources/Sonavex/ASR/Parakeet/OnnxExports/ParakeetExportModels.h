#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetOnnxExports.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The ONNX exports' road from the model hub to a loaded bundle. A folder given here is the
// export's own folder inside a model cache root (by default the engine's models folder for
// its repository); the hub works in its parent. Downloads fetch only the files and check them
// against the hub's listing; loading runs through the hub's recovery (a cached file that does
// not load is fetched once more) and loads every model once, for the bundle it returns.
//
// Each export file takes its role (ParakeetOnnxExports.h) only after its tensors are checked
// against the role's contract: names, element types and ranks. The front end takes the band
// count the encoder declares. A file that fails, a vocabulary that cannot be read or whose
// blank is not the version's, a configuration whose band count is not the encoder's, are
// AsrModelsError loadingFailed naming the file and what is wrong; the hub's errors pass
// through unchanged.
struct ParakeetExportModels {
    // The export's folder in the engine's default models folder; only the path is computed.
    static std::filesystem::path defaultFolder(const ParakeetOnnxExport& onnxExport);

    // Whether every file of the export is in the folder; contents are not examined.
    static bool filesExist(const std::filesystem::path& folder,
                           const ParakeetOnnxExport& onnxExport);

    // Brings the export's files into the folder (by default its default folder), reporting
    // the fetch from 0 to 0.5, and returns the folder.
    static std::filesystem::path download(const ParakeetOnnxExport& onnxExport,
                                          const std::optional<std::filesystem::path>& folder,
                                          const DownloadProgressHandler& progressHandler);

    // The transducer bundle of the version's export: our front end as the preprocessor, the
    // bound encoder, the fused prediction network and joint, and the vocabulary. Reports the
    // loads from 0.5 to 1. Throws AsrModelsError loadingFailed for a version with no export.
    static AsrModels loadTransducer(const std::filesystem::path& folder, AsrModelVersion version,
                                    const DownloadProgressHandler& progressHandler);

    // The keyword spotter's models: our front end as the mel spectrogram and the bound CTC
    // model as its encoder, with the vocabulary; the variant it stands for is ctc06b. The
    // tokenizer its vocabulary stands for is written into the folder (ExportTokenizer.h).
    static CtcModels loadCtc(const std::filesystem::path& folder,
                             const DownloadProgressHandler& progressHandler);
};

}  // namespace sonavex
