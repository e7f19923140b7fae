/*
 * Describes the supported exports as constants and gives the bindings that let the engine call
 * their encoders. onnxExport picks a transducer export by version and ctcOnnxExport returns the
 * spotter's; files() derives the names that loading and presence checks go by. The bindings pair
 * the engine's tensor names with the export's and keep the engine's lengths int32 where the export
 * has int64.
 */
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetOnnxExports.h"

#include "Sonavex/ModelNames/ModelNamesParakeet.h"

namespace sonavex {

namespace {

using platform::ml::MLModelBinding;
using platform::ml::MLMultiArrayDataType;
namespace Files = ModelNames::ParakeetOnnx;

constexpr ParakeetOnnxExport v2Export{
    .repo = Repo::parakeetV2Onnx,
    .revision = "main",
    .encoderFile = Files::encoderFile,
    .decoderJointFile = Files::decoderJointFile,
    .vocabularyFile = Files::vocabularyFile,
    .configFile = Files::configFile,
    .defaultFeatureSize = 128,
    .downloadBytes = 661'000'000,
};

constexpr ParakeetOnnxExport v3Export{
    .repo = Repo::parakeetV3Onnx,
    .revision = "main",
    .encoderFile = Files::encoderFile,
    .decoderJointFile = Files::decoderJointFile,
    .vocabularyFile = Files::vocabularyFile,
    .configFile = Files::configFile,
    .defaultFeatureSize = 128,
    .downloadBytes = 670'500'000,
};

constexpr ParakeetOnnxExport ctcExport{
    .repo = Repo::parakeetCtc06bOnnx,
    .revision = "main",
    .encoderFile = Files::ctcModelFile,
    .decoderJointFile = "",
    .vocabularyFile = Files::vocabularyFile,
    .configFile = Files::configFile,
    .defaultFeatureSize = 80,
    .downloadBytes = 654'000'000,
};

}  // namespace

std::set<std::string> ParakeetOnnxExport::files() const {
    std::set<std::string> names{std::string(encoderFile), std::string(vocabularyFile)};
    // An empty name is left out: joined to a folder it would denote the folder itself, not a file.
    if (!decoderJointFile.empty()) {
        names.emplace(decoderJointFile);
    }
    return names;
}

std::optional<ParakeetOnnxExport> onnxExport(AsrModelVersion version) {
    switch (version) {
        case AsrModelVersion::v2:
            return v2Export;
        case AsrModelVersion::v3:
            return v3Export;
        // Other versions yield no value, which loadTransducer turns into a loadingFailed error.
        default:
            return std::nullopt;
    }
}

const ParakeetOnnxExport& ctcOnnxExport() {
    return ctcExport;
}

MLModelBinding transducerEncoderBinding() {
    MLModelBinding binding;
    // In each pair the engine's name comes first and the export's second; the type maps below are
    // keyed by the engine's name.
    binding.inputNames = {{"mel", "audio_signal"}, {"mel_length", "length"}};
    binding.outputNames = {{"encoder", "outputs"}, {"encoder_length", "encoded_lengths"}};
    binding.inputDataTypes = {{"mel_length", MLMultiArrayDataType::int32}};
    binding.outputDataTypes = {{"encoder_length", MLMultiArrayDataType::int32}};
    return binding;
}

MLModelBinding ctcEncoderBinding() {
    MLModelBinding binding;
    binding.inputNames = {{"melspectrogram_features", "audio_signal"}, {"mel_length", "length"}};
    binding.outputNames = {{"ctc_head_raw_output", "logprobs"}};
    // Only the input length needs a type here, since this binding names no length output.
    binding.inputDataTypes = {{"mel_length", MLMultiArrayDataType::int32}};
    return binding;
}

}  // namespace sonavex
