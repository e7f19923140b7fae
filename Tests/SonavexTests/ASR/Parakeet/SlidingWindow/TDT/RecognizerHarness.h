#pragma once

// Recognizers over the scripted Parakeet models, with what their front end saw recorded, and
// the audio the tests feed them.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "SonavexTestSupport/ParakeetModelFolders.h"
#include "TestSupport/TemporaryDirectory.h"

namespace recognizertest {

using namespace testsupport::parakeet;
using sonavex::AsrModelVersion;

inline JointAnswer blankFor(AsrModelVersion version, int duration = 1) {
    return token(sonavex::blankId(version), duration);
}

// Alternating ±amplitude: audible at any amplitude above 0.003.
inline std::vector<float> tone(std::size_t count, float amplitude = 0.1f) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = i % 2 == 0 ? amplitude : -amplitude;
    }
    return samples;
}

// What the front end was given at each pass, in order.
struct FrontEndPass {
    std::int64_t audioLength = 0;        // the preprocessor's "audio_length"
    std::int64_t windowSamples = 0;      // samples of its "audio_signal"
    std::int64_t audibleSamples = 0;     // nonzero samples of "audio_signal"
    std::int64_t encoderMelLength = -1;  // the encoder's "mel_length" (split front end)
};

class FrontEndLog {
  public:
    void preprocessed(const MLFeatureProvider& input) {
        const auto samples = inputArray(input, "audio_signal");
        FrontEndPass pass;
        pass.audioLength = static_cast<std::int64_t>(inputArray(input, "audio_length")->value(0));
        pass.windowSamples = samples->count();
        for (std::int64_t i = 0; i < samples->count(); ++i) {
            pass.audibleSamples += samples->value(i) != 0 ? 1 : 0;
        }
        std::lock_guard lock(mutex_);
        passes_.push_back(pass);
    }
    void encoded(const MLFeatureProvider& input) {
        std::lock_guard lock(mutex_);
        passes_.back().encoderMelLength =
            static_cast<std::int64_t>(inputArray(input, "mel_length")->value(0));
    }
    std::vector<FrontEndPass> passes() const {
        std::lock_guard lock(mutex_);
        return passes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<FrontEndPass> passes_;
};

// Wraps a model so that its inputs are seen first.
inline ProgrammaticModel observed(ProgrammaticModel model,
                                  std::function<void(const MLFeatureProvider&)> observe) {
    return {model.description, [function = std::move(model.function), observe = std::move(observe)](
                                   const MLFeatureProvider& input, platform::ml::MLState* state) {
                observe(input);
                return function(input, state);
            }};
}

struct BundleOptions {
    JointScript script{};
    std::shared_ptr<ScriptedModelLog> log = std::make_shared<ScriptedModelLog>();
    std::shared_ptr<FrontEndLog> frontEnd = std::make_shared<FrontEndLog>();
    std::optional<sonavex::TokenVocabulary> vocabulary{};
};

// A bundle of the version's scripted models, loaded from a folder of its own, whose front
// end reports to `options.frontEnd` and whose vocabulary is `options.vocabulary` when given.
inline sonavex::AsrModels scriptedBundle(const testsupport::TemporaryDirectory& folder,
                                         AsrModelVersion version, const BundleOptions& options) {
    const auto root = folder / sonavex::cacheFolderName(version);
    writeParakeetModelFolder(root, version,
                             {.encoderPrecision = sonavex::ParakeetEncoderPrecision::int8,
                              .vocabularyFormat = VocabularyFormat::pieceArray,
                              .vocabulary = std::nullopt,
                              .script = options.script,
                              .log = options.log,
                              .encoderLayout = FeatureLayout::featuresThenTime});
    auto bundle = sonavex::AsrModels::loadLocal(
        root, version, std::nullopt, sonavex::ParakeetEncoderPrecision::int8, std::nullopt);
    // Loaded from the version's whole vocabulary, which loading from a folder insists on.
    if (options.vocabulary) {
        bundle.vocabulary = *options.vocabulary;
    }
    const int hiddenSize = sonavex::encoderHiddenSize(version);
    const auto frontEnd = options.frontEnd;
    const std::string prefix = "observed-" + folder.path().filename().string() + "-" +
                               std::string(sonavex::toString(version)) + "-";
    const auto preprocessorWatch = [frontEnd](const MLFeatureProvider& input) {
        frontEnd->preprocessed(input);
    };
    if (sonavex::hasFusedEncoder(version)) {
        bundle.preprocessor = loadProgrammaticModel(
            folder.path(), prefix + "preprocessor",
            observed(scriptedFusedPreprocessorModel(hiddenSize), preprocessorWatch));
    } else {
        bundle.preprocessor =
            loadProgrammaticModel(folder.path(), prefix + "preprocessor",
                                  observed(scriptedPreprocessorModel(), preprocessorWatch));
        bundle.encoder = loadProgrammaticModel(
            folder.path(), prefix + "encoder",
            observed(scriptedEncoderModel(hiddenSize),
                     [frontEnd](const MLFeatureProvider& input) { frontEnd->encoded(input); }));
    }
    return bundle;
}

inline std::shared_ptr<sonavex::AsrManager> recognizer(const sonavex::AsrModels& bundle,
                                                       sonavex::ASRConfig config = {}) {
    auto manager = sonavex::AsrManager::make(std::move(config));
    manager->loadModels(bundle);
    return manager;
}

}  // namespace recognizertest
