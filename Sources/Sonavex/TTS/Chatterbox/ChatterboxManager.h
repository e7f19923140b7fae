#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxModels.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxSynthesizer.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/SynthesizedAudio.h"

namespace sonavex {

// The public entry point of multilingual Chatterbox synthesis: loads the models once and turns
// text in one of 18 languages into 24 kHz mono speech.
//
// An actor: calls run one at a time on it, but each gives it up while models download or load
// and while a model predicts, so two requests may overlap in their predictions (the loaded
// models are shared read-only). Two initializations started while no models are loaded both
// load, and the one finishing last keeps its bundle. Once loaded the models stay for the
// manager's lifetime; a failed request leaves them in place. So does the decode state (a quarter
// of a gigabyte): kept from one request to the next and seeded anew by each, never held by two
// requests at once (one overlapping another makes its own), released with the manager.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (phonemes are
// refused with TTSError processingFailed), language ("en" when none) and seed, with the default
// sampling; it has one voice and no speed. A request is one chunk. Empty text is
// processingFailed "text is empty"; text beyond the prefill textTooLong; a failing model's
// runtime error passes unchanged.
class ChatterboxManager : public SpeechSynthesizer {
  public:
    using Audio = SynthesizedAudio;

    ChatterboxManager() = default;
    ChatterboxManager(const ChatterboxManager&) = delete;
    ChatterboxManager& operator=(const ChatterboxManager&) = delete;

    // Returns at once when the models are loaded (nothing logged); otherwise loads them from the
    // default cache root (ChatterboxModels::load, whose errors are thrown and leave the manager
    // without models) and logs "Chatterbox Multilingual models ready".
    void initialize(const DownloadProgressHandler& progressHandler = {});

    // Loads the models first when needed (without progress), then synthesizes with the
    // arguments unchanged and logs "Synthesized <s>s (<n> tokens): prefill <ms>ms, decode
    // <ms>ms/token, flow <ms>ms, vocoder <ms>ms". Errors of loading and synthesis pass
    // unchanged; processingFailed "models unavailable" when no models could be had.
    Audio synthesize(std::string_view text,
                     std::string_view language = ChatterboxConstants::defaultLanguage,
                     const ChatterboxSampling& sampling = {}, std::uint64_t seed = 0);

    // Category "ChatterboxManager".
    static const AppLogger& logger();

    // initialize() without progress.
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;

    platform::concurrency::ActorExecutor executor_;
    // The loaded models, with the decode state kept between requests.
    std::optional<ChatterboxSynthesizer> synthesizer_;
};

}  // namespace sonavex
