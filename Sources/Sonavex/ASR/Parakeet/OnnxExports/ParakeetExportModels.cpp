/*
 * Turns a folder of ONNX export files into a loaded bundle for the transducer recognizer or the
 * keyword spotter. Both loaders run inside ModelHub::loadWithRecovery and follow one order: read
 * the vocabulary, load the encoder and hold its tensors to a contract, size the mel front end,
 * then bind the encoder to the names the engine calls. The contract check has to come before the
 * band count is read, because that step dereferences the encoder's shape without testing it again.
 * A mismatch in the files throws loadingFailed before a bundle is built.
 */
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelBinding.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/NormalizedMelFrontEnd.h"
#include "Sonavex/Shared/Download/DownloadConfig.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureType;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
using platform::ml::MLMultiArrayDataType;
using Type = MLMultiArrayDataType;

// Keeps the exports on the CPU. loadFile loads with this configuration and both bundles record it,
// so what a bundle reports matches how its files were loaded.
MLModelConfiguration onProcessor() {
    MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    return configuration;
}

// One tensor a role calls for: its name, element type and rank.
struct TensorContract {
    // A view, not a copy: contracts are written from string literals and the inline
    // FusedDecoderJointTensors constants, which outlive the check. A name built at run time would
    // have to be kept alive by the caller.
    std::string_view name;
    Type dataType;
    std::size_t rank;
};

std::string describeFeature(const MLFeatureDescription& feature) {
    // A feature can fail the contract by not being a multi-array at all, or by carrying no
    // constraint. The error text then falls back to the bare feature type, since there is no
    // constraint to dereference.
    if (feature.type != MLFeatureType::multiArray || !feature.multiArrayConstraint) {
        return std::string(platform::ml::toString(feature.type));
    }
    const auto& constraint = *feature.multiArrayConstraint;
    return std::string(platform::ml::toString(constraint.dataType)) + " of rank " +
           std::to_string(constraint.shape.size());
}

// Holds one side of a model's description to the role's tensors.
void requireTensors(const std::map<std::string, MLFeatureDescription>& features,
                    std::initializer_list<TensorContract> contract, std::string_view side,
                    std::string_view file) {
    // Walks the contract rather than the model, so tensors the contract does not list pass
    // unnoticed. The fused decoder's "prednet_lengths" output, for one, is not checked.
    for (const auto& tensor : contract) {
        const auto found = features.find(std::string(tensor.name));
        const std::string expected = std::string(platform::ml::toString(tensor.dataType)) +
                                     " of rank " + std::to_string(tensor.rank);
        if (found == features.end()) {
            throw AsrModelsError::loadingFailed(std::string(file) + " has no " + std::string(side) +
                                                " '" + std::string(tensor.name) + "' (" + expected +
                                                ")");
        }
        const auto& feature = found->second;
        // The order of the tests matters: the constraint is known to be present before it is
        // dereferenced. Shapes are compared by rank alone, so [1, 80, 300] and [1, 128, 50] both
        // satisfy rank 3; the band count is settled later by featureBands.
        const bool fits = feature.type == MLFeatureType::multiArray &&
                          feature.multiArrayConstraint &&
                          feature.multiArrayConstraint->dataType == tensor.dataType &&
                          feature.multiArrayConstraint->shape.size() == tensor.rank;
        if (!fits) {
            throw AsrModelsError::loadingFailed(std::string(file) + " " + std::string(side) + " '" +
                                                std::string(tensor.name) + "' is " +
                                                describeFeature(feature) + ", not " + expected);
        }
    }
}

// The model of one export file on the processor, once its tensors are held to the role's.
std::shared_ptr<MLModel> loadFile(const fs::path& folder, std::string_view file,
                                  std::initializer_list<TensorContract> inputs,
                                  std::initializer_list<TensorContract> outputs) {
    auto model = MLModel::load(folder / file, onProcessor());
    // Inputs are checked before outputs and the first misfit throws, so an error names one tensor
    // even when several are wrong.
    requireTensors(model->description().inputDescriptionsByName, inputs, "input", file);
    requireTensors(model->description().outputDescriptionsByName, outputs, "output", file);
    return model;
}

// Inclusive upper limit for a band count from either source: 512 is accepted, 513 is refused.
constexpr int mostFeatureBands = 512;

// The band count the encoder's "audio_signal" [B, bands, T] declares, when it fixes one.
std::optional<std::int64_t> declaredBands(const MLModel& encoder) {
    // Relies on loadFile having accepted the encoder: "audio_signal" is then present, is a
    // multi-array with a constraint and has rank 3. Without that check the at() could throw and
    // the dereference would be undefined.
    const auto& constraint =
        *encoder.description().inputDescriptionsByName.at("audio_signal").multiArrayConstraint;
    const auto& ranges = constraint.shapeConstraint.sizeRangeForDimension;
    switch (constraint.shapeConstraint.type) {
        case platform::ml::MLShapeConstraintType::unspecified:
            // With no flexible shape declared, the plain shape is taken as fixed: [1, 128, 100]
            // gives 128. Index 1 exists because the rank was checked to be 3.
            return constraint.shape.at(1);
        case platform::ml::MLShapeConstraintType::range:
            // A range counts as a fixed band count when both its ends agree: 128 to 128 gives 128,
            // while 80 to 128 leaves the choice to the configuration or the default.
            if (ranges.size() > 1 && ranges[1].lowerBound == ranges[1].upperBound) {
                return ranges[1].lowerBound;
            }
            return std::nullopt;
        // Enumerated shapes are not searched for a band count they might share; the encoder is
        // treated as declaring none.
        case platform::ml::MLShapeConstraintType::enumerated:
            return std::nullopt;
    }
    return std::nullopt;
}

// The configuration's "features_size", when the export has a configuration that gives one.
std::optional<int> configuredBands(const fs::path& folder, const ParakeetOnnxExport& onnxExport) {
    const fs::path file = folder / onnxExport.configFile;
    if (!platform::files::fileExists(file)) {
        return std::nullopt;
    }
    // Parsing without exceptions yields a discarded value for malformed text. That value is not an
    // object, so broken JSON and valid JSON of another kind end in the same error below.
    const auto json =
        platform::json::Value::parse(platform::files::readContents(file), nullptr, false);
    if (!json.is_object()) {
        throw AsrModelsError::loadingFailed(std::string(onnxExport.configFile) +
                                            " is not a JSON object");
    }
    const auto size = json.find("features_size");
    if (size == json.end()) {
        return std::nullopt;
    }
    // The value must be a JSON integer from 1 to 512. 128 passes, while 0, 600, 128.5 and the text
    // "128" throw instead of being treated as absent.
    if (!size->is_number_integer() || *size < 1 || *size > mostFeatureBands) {
        throw AsrModelsError::loadingFailed(std::string(onnxExport.configFile) +
                                            " gives no usable features_size");
    }
    return size->get<int>();
}

// The front end's mel band count: the one the encoder declares, which a configuration that
// names one must agree with; the configuration's alone when the encoder fixes none; the
// export's default when neither names one.
int featureBands(const fs::path& folder, const ParakeetOnnxExport& onnxExport,
                 const MLModel& encoder) {
    // Read before the encoder's count is considered, so a malformed configuration throws even when
    // the encoder alone would have settled the number.
    const auto configured = configuredBands(folder, onnxExport);
    const auto declared = declaredBands(encoder);
    if (!declared) {
        // With no count from the encoder, a configured 80 gives 80; without a configuration the v2
        // export gives its default of 128.
        return configured.value_or(onnxExport.defaultFeatureSize);
    }
    // Refuses zero, negative and oversized dimensions here, which also guarantees that the
    // narrowing cast at the end fits an int.
    if (*declared < 1 || *declared > mostFeatureBands) {
        throw AsrModelsError::loadingFailed(std::string(onnxExport.encoderFile) + " takes " +
                                            std::to_string(*declared) +
                                            " mel bands, not a usable count");
    }
    if (configured && *configured != *declared) {
        throw AsrModelsError::loadingFailed(std::string(onnxExport.configFile) + " gives " +
                                            std::to_string(*configured) + " mel bands, but " +
                                            std::string(onnxExport.encoderFile) + " takes " +
                                            std::to_string(*declared));
    }
    return static_cast<int>(*declared);
}

ExportVocabulary vocabularyWithBlank(const fs::path& folder, const ParakeetOnnxExport& onnxExport,
                                     std::int64_t blank) {
    auto vocabulary = ExportVocabulary::read(folder / onnxExport.vocabularyFile);
    // Decoding depends on the blank id, so a vocabulary numbered differently from the model is
    // refused at load rather than producing wrong text later.
    if (vocabulary.blankId != blank) {
        throw AsrModelsError::loadingFailed(
            std::string(onnxExport.vocabularyFile) + " gives the blank id " +
            std::to_string(vocabulary.blankId) + ", the model's is " + std::to_string(blank));
    }
    return vocabulary;
}

// Reports the loads of `count` models over the second half of the scale.
class LoadProgress {
  public:
    // The handler is held by reference and must outlive this object. Both loaders create it inside
    // the call that received the handler.
    LoadProgress(const DownloadProgressHandler& handler, int count)
        : handler_(handler), count_(count) {}

    void loading(int index, std::string_view file) const {
        // The lower half of the scale belongs to the download. With two models, index 0 reports
        // 0.5 and index 1 reports 0.75; done() then reports 1.0. Multiplying by 0.5 first keeps
        // the division in floating point.
        tell(0.5 + 0.5 * index / count_, DownloadPhase::compiling(std::string(file)));
    }
    void done() const { tell(1.0, DownloadPhase::compiling("")); }

  private:
    void tell(double fraction, DownloadPhase phase) const {
        // An empty handler means nobody is listening; calling an empty std::function would throw.
        if (handler_) {
            handler_({fraction, std::move(phase)});
        }
    }

    const DownloadProgressHandler& handler_;
    int count_;
};

}  // namespace

fs::path ParakeetExportModels::defaultFolder(const ParakeetOnnxExport& onnxExport) {
    return MLModelConfigurationUtils::defaultModelsDirectory(onnxExport.repo);
}

bool ParakeetExportModels::filesExist(const fs::path& folder,
                                      const ParakeetOnnxExport& onnxExport) {
    // Checks the names from files(), which omit the configuration, so a folder without one still
    // counts as complete.
    for (const auto& file : onnxExport.files()) {
        if (!platform::files::fileExists(folder / file)) {
            return false;
        }
    }
    return true;
}

fs::path ParakeetExportModels::download(const ParakeetOnnxExport& onnxExport,
                                        const std::optional<fs::path>& folder,
                                        const DownloadProgressHandler& progressHandler) {
    const fs::path target = folder.value_or(defaultFolder(onnxExport));
    // The hub is asked when at least one file is absent; a complete folder returns at once and
    // reports no progress. The target's parent is passed because the hub works in the cache root.
    if (!filesExist(target, onnxExport)) {
        ModelHub::download(onnxExport.repo, target.parent_path(), std::nullopt, {},
                           DownloadConfig{}, progressHandler);
    }
    return target;
}

AsrModels ParakeetExportModels::loadTransducer(const fs::path& folder, AsrModelVersion version,
                                               const DownloadProgressHandler& progressHandler) {
    // The version is resolved before the hub is involved, so an unsupported one fails without
    // touching the folder or the network.
    const auto found = onnxExport(version);
    if (!found) {
        throw AsrModelsError::loadingFailed("no ONNX export stands for " +
                                            std::string(toString(version)));
    }
    const ParakeetOnnxExport onnx = *found;
    // The recovery may run the body again after fetching a bad file anew, so the body builds
    // everything from local values and hands over a bundle only at its end.
    return ModelHub::loadWithRecovery(
        onnx.repo, folder.parent_path(), onnx.files(), std::nullopt, DownloadConfig{},
        progressHandler, [&] {
            const LoadProgress progress(progressHandler, 2);
            // Read first, so that a wrong blank id is found before either model is loaded.
            auto vocabulary = vocabularyWithBlank(folder, onnx, blankId(version));

            progress.loading(0, onnx.encoderFile);
            const auto exportedEncoder =
                loadFile(folder, onnx.encoderFile,
                         {{"audio_signal", Type::float32, 3}, {"length", Type::int64, 1}},
                         {{"outputs", Type::float32, 3}, {"encoded_lengths", Type::int64, 1}});
            // Takes the exported model, not the bound one, since declaredBands looks for the
            // export's own name "audio_signal".
            auto preprocessor =
                makeNormalizedMelFrontEnd(featureBands(folder, onnx, *exportedEncoder));
            auto encoder = platform::ml::bindModel(exportedEncoder, transducerEncoderBinding());

            progress.loading(1, onnx.decoderJointFile);
            namespace Tensors = FusedDecoderJointTensors;
            // Not bound to other names: the decoder calls this model's tensors by the names
            // checked here. Its targets and length are int32, unlike the encoder's int64 length.
            auto decoderJoint = loadFile(folder, onnx.decoderJointFile,
                                         {{Tensors::encoderFrame, Type::float32, 3},
                                          {Tensors::targets, Type::int32, 2},
                                          {Tensors::targetLength, Type::int32, 1},
                                          {Tensors::hiddenStateIn, Type::float32, 3},
                                          {Tensors::cellStateIn, Type::float32, 3}},
                                         {{Tensors::logits, Type::float32, 4},
                                          {Tensors::hiddenStateOut, Type::float32, 3},
                                          {Tensors::cellStateOut, Type::float32, 3}});
            progress.done();

            AsrModels models;
            models.encoder = std::move(encoder);
            models.preprocessor = std::move(preprocessor);
            models.decoderJoint = std::move(decoderJoint);
            models.configuration = onProcessor();
            // The pieces are moved out and their ids cast to int, the key this bundle uses. The
            // local vocabulary is not used afterwards.
            for (auto& [id, piece] : vocabulary.pieces) {
                models.vocabulary.emplace(static_cast<int>(id), std::move(piece));
            }
            models.version = version;
            return models;
        });
}

CtcModels ParakeetExportModels::loadCtc(const fs::path& folder,
                                        const DownloadProgressHandler& progressHandler) {
    // A reference is enough, as the description has static storage.
    const ParakeetOnnxExport& onnx = ctcOnnxExport();
    return ModelHub::loadWithRecovery(
        onnx.repo, folder.parent_path(), onnx.files(), std::nullopt, DownloadConfig{},
        progressHandler, [&] {
            const LoadProgress progress(progressHandler, 1);
            const fs::path vocabularyFile = folder / onnx.vocabularyFile;
            // The blank id is not compared here, because loadCtc receives no version to compare it
            // with.
            auto vocabulary = ExportVocabulary::read(vocabularyFile);
            // Must run before the pieces are moved into the bundle. It also precedes the model
            // load, so the tokenizer file can be left in the folder even if the encoder then
            // fails.
            writeTokenizerFile(folder, vocabulary, vocabularyFile);
            progress.loading(0, onnx.encoderFile);
            const auto exportedEncoder =
                loadFile(folder, onnx.encoderFile,
                         {{"audio_signal", Type::float32, 3}, {"length", Type::int64, 1}},
                         {{"logprobs", Type::float32, 3}});
            // The two feature names equal the engine-side input names in ctcEncoderBinding, so the
            // front end's outputs go into the bound encoder under the same names. Changing one
            // means changing the other.
            auto melSpectrogram =
                makeNormalizedMelFrontEnd(featureBands(folder, onnx, *exportedEncoder),
                                          {.audio = "audio",
                                           .audioLength = "audio_length",
                                           .features = "melspectrogram_features",
                                           .featureLength = "mel_length"});
            auto encoder = platform::ml::bindModel(exportedEncoder, ctcEncoderBinding());
            progress.done();

            CtcModels models;
            models.melSpectrogram = std::move(melSpectrogram);
            models.encoder = std::move(encoder);
            models.configuration = onProcessor();
            models.vocabulary = std::move(vocabulary.pieces);
            models.variant = CtcModelVariant::ctc06b;
            // The same folder writeTokenizerFile wrote into above.
            models.tokenizerFolder = folder;
            return models;
        });
}

}  // namespace sonavex
