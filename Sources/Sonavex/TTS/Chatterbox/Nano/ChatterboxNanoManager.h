#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/Chatterbox/Nano/Assets/ChatterboxNanoModels.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSampler.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/SynthesizedAudio.h"

namespace sonavex {

// The public entry point of Chatterbox Nano synthesis for one output capacity: loads the models
// once and turns text into 24 kHz mono speech.
//
// An actor: calls run one at a time on it, but each gives it up while models download or load
// and while a model predicts, so two requests may overlap in their predictions. Two
// initializations started while no models are loaded both load, and the one finishing last
// keeps its bundle. Once loaded the models stay for the manager's lifetime.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (phonemes are
// refused with TTSError processingFailed) and seed, with the default sampling; it has one voice,
// no speed and speaks English. A request is one chunk. Empty text is processingFailed "text is
// empty"; text beyond the prefill textTooLong; a failing model's runtime error passes unchanged.
class ChatterboxNanoManager : public SpeechSynthesizer {
  public:
    using Audio = SynthesizedAudio;

    explicit ChatterboxNanoManager(
        ChatterboxNanoOutputCapacity outputCapacity = ChatterboxNanoOutputCapacity::standard);
    ChatterboxNanoManager(const ChatterboxNanoManager&) = delete;
    ChatterboxNanoManager& operator=(const ChatterboxNanoManager&) = delete;

    // Returns at once when the models are loaded (nothing logged); otherwise loads them for the
    // capacity from the default cache root (errors thrown, leaving the manager without models)
    // and logs "Chatterbox Nano models ready (<capacity> capacity)".
    void initialize(const DownloadProgressHandler& progressHandler = {});

    // Loads the models first when needed (without progress), then synthesizes with the
    // arguments unchanged and logs "Synthesized <s>s (<n> tokens): prefill <ms>ms, decode
    // <ms>ms/token, flow <ms>ms, vocoder <ms>ms". Errors of loading and synthesis pass
    // unchanged; processingFailed "models unavailable" when no models could be had.
    Audio synthesize(std::string_view text, const ChatterboxNanoSamplingSettings& settings = {},
                     std::uint64_t seed = 0);

    // Category "ChatterboxNanoManager".
    static const AppLogger& logger();

    // initialize() without progress.
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;

    platform::concurrency::ActorExecutor executor_;
    std::optional<ChatterboxNanoModels> models_;
    ChatterboxNanoOutputCapacity outputCapacity_;
};

}  // namespace sonavex
