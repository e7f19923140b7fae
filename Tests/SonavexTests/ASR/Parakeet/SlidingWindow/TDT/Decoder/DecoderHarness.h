/*
 * Runs the sliding-window decoder against scripted models instead of real ones. A test supplies a
 * joint script, takes a fresh state and a window, adjusts the window's arguments if needed, and
 * decodes. The state carries results from one window to the next, while the shared log records the
 * model calls of every decode made through the same harness.
 */
#pragma once

#include <memory>
#include <string>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace decodertest {

using namespace testsupport::parakeet;

// blankStep answers with this id whatever the configuration says, so a test that sets another
// blankId has to script that id itself.
inline constexpr int blank = 8192;
// Narrow frames keep the tests quick; the fixture needs three features.
inline constexpr int hiddenSize = 16;

// The duration is an index into the configured bins, not a frame count: with bins {1, 3, 6},
// blankStep(2) advances six frames.
inline JointAnswer blankStep(int duration = 1) {
    return token(blank, duration);
}

// The greedy decoder over scripted models whose calls are logged.
class DecoderHarness {
  public:
    struct Options {
        sonavex::TdtConfig tdtConfig = {};
        int decoderLayers = 2;
        bool topK = true;
        FeatureLayout projectionLayout = FeatureLayout::featuresThenTime;
    };

    explicit DecoderHarness(JointScript script) : DecoderHarness(std::move(script), Options{}) {}

    // The log must exist before the body runs, because both models are handed a pointer to it.
    DecoderHarness(JointScript script, Options options)
        : options_(options), log(std::make_shared<ScriptedModelLog>()) {
        decoderModel = loadProgrammaticModel(folder_.path(), "decoder",
                                             scriptedPredictionNetworkModel({
                                                 .decoderLayers = options.decoderLayers,
                                                 .projectionLayout = options.projectionLayout,
                                                 .log = log,
                                             }));
        jointModel = loadProgrammaticModel(
            folder_.path(), "joint",
            scriptedJointModel(std::move(script),
                               {.hiddenSize = hiddenSize, .topK = options.topK, .log = log}));
    }

    // Uses the same hiddenSize as window(), since the encoder view refuses an output whose hidden
    // size differs from the configured one.
    sonavex::ASRConfig config() const {
        return sonavex::ASRConfig(
            {.tdtConfig = options_.tdtConfig, .encoderHiddenSize = hiddenSize});
    }

    sonavex::TdtDecoderState freshState() const {
        return sonavex::TdtDecoderState(options_.decoderLayers);
    }

    // A window of `frames` encoder frames, all valid and all audio.
    sonavex::TdtDecoderV3::Arguments window(int frames) const {
        return {
            .encoderOutput = scriptedEncoderOutput(hiddenSize, frames, frames),
            .encoderSequenceLength = frames,
            .actualAudioFrames = frames,
            .decoderModel = decoderModel,
            .jointModel = jointModel,
        };
    }

    // A new decoder is built for each call, so continuity between windows comes from the state
    // alone.
    sonavex::TdtHypothesis decode(const sonavex::TdtDecoderV3::Arguments& arguments,
                                  sonavex::TdtDecoderState& state) const {
        sonavex::TdtDecoderV3 decoder(config());
        return decoder.decodeWithTimings(arguments, state);
    }

    // The token a projection was computed for, as the fixture writes it.
    static int projectionToken(const sonavex::TdtDecoderState& state) {
        // Needs a state that still holds a projection; a window ending in punctuation or a last
        // window leaves none.
        return static_cast<int>(state.predictorOutput->value(0));
    }

  private:
    // Declared before the models, so it is destroyed after this object has released them.
    testsupport::TemporaryDirectory folder_;
    Options options_;

  public:
    std::shared_ptr<ScriptedModelLog> log;
    std::shared_ptr<platform::ml::MLModel> decoderModel;
    std::shared_ptr<platform::ml::MLModel> jointModel;
};

}  // namespace decodertest
