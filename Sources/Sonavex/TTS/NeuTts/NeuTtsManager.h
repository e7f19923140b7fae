#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/NeuTts/Assets/NeuTtsModels.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/SynthesizedAudio.h"

namespace sonavex {

// NeuTTS synthesis for embedding programs: text to 24 kHz audio in one of the preset voices
// (NeuTtsConstants::speakers) with an emotion (NeuTtsConstants::emotions). The models are
// loaded once, downloaded into the synthesis cache on first use, and kept for the manager's
// life; there is no unload.
//
// An actor: calls run one at a time, but a call gives the actor up while it downloads, loads
// or waits for a prediction, so another call may run meanwhile (two syntheses interleave, each
// with its own decode state; two loads both run and the last to finish is kept).
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (phonemes are
// refused with TTSError processingFailed), the voice's name as the speaker ("emily" when empty)
// and the seed, with the neutral emotion and NeuTtsConstants' temperature and top-k; it has no
// speed and speaks English. A request is one chunk. Empty text is NeuTtsSynthesisError
// emptyText; text beyond the prefill window PromptError promptTooLong; a failing model's runtime
// error passes unchanged.
class NeuTtsManager : public SpeechSynthesizer {
  public:
    using Audio = SynthesizedAudio;

    // An empty manager; loads nothing. Its models live below the synthesis cache root +
    // "Models".
    NeuTtsManager();
    NeuTtsManager(const NeuTtsManager&) = delete;
    NeuTtsManager& operator=(const NeuTtsManager&) = delete;

    // Returns at once when the models are loaded; otherwise loads them (NeuTtsModels::load,
    // the handler receiving the hub download's progress), keeps them and logs "NeuTTS-2E models
    // ready". The loader's errors pass on unchanged and leave the manager without models.
    void initialize(const DownloadProgressHandler& progressHandler = {});

    // Loads the models first when needed (without progress), runs the synthesis with every
    // argument unchanged (NeuTtsSynthesizer::synthesize; callers pass NeuTtsConstants' choices
    // for defaults) and logs its timing line, such as "Synthesized 3.52s (176 codes): prefill
    // 412ms, decode 21.7ms/token, codec 95ms" (whole milliseconds truncated; the per-token
    // figure over max(tokens drawn, 1)). Errors of loading and synthesis pass on unchanged.
    Audio synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                     float temperature, int topK, std::uint64_t seed);

    // initialize() without progress.
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<NeuTtsModels> models_;
};

}  // namespace sonavex
