#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroSynthesizer.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace sonavex {

// Speaks English text, or IPA phonemes, as mono 24000 Hz samples with the Tessaro models of one
// variant. Text goes through the English front end Tessaro shares with StyleTTS2 (the StyleTTS2
// phonemizer over the English lexicon and the shared G2P model, whose assets always lie in the
// synthesis cache's "Models/kokoro", wherever the Tessaro models are kept). The phonemes are
// cut into chunks of at most 240 characters; each chunk is synthesized with seed noiseSeed + i
// (i its place among the chunks, wrapping), and chunks are joined by a silence chosen by the
// last character of the chunk before: "?" 6720 samples, "!" 5760, "." 5280, ";" 3840, ":" 3120,
// "," 2160, anything else 1920.
//
// Calling order: construct (or downloadAndCreate), initialize, any synthesis, cleanup (then
// initialize again). Available exactly while a synthesizer is held.
//
// An actor: calls run one at a time, but a call gives the actor up while it waits for a
// download, a model load or a prediction, so another call may run meanwhile. A synthesis keeps
// the synthesizer it took at its start; after a cleanup in between, its next chunk fails with
// notInitialized. Chunks of one call run one after another, through the shared chunk loop.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text or IPA phonemes,
// its speed (the manager's own when none) and seed; there is one voice and one language. Empty
// text is inputProcessingFailed "no speakable phonemes in input"; a failing model
// predictionFailed.
class TessaroManager : public SpeechSynthesizer {
  public:
    // Stores the values; nothing is loaded or checked. `directory` replaces the synthesis
    // cache's "Models" folder as the root of the Tessaro models only.
    TessaroManager(TessaroVariant variant, std::optional<std::filesystem::path> directory,
                   platform::ml::MLComputeUnits computeUnits,
                   float noiseScale = TessaroConstants::defaultNoiseScale,
                   float speed = TessaroConstants::defaultSpeed);
    TessaroManager(const TessaroManager&) = delete;
    TessaroManager& operator=(const TessaroManager&) = delete;

    // A manager with the default noise scale and speed, initialized; initialize's errors pass
    // through.
    static std::unique_ptr<TessaroManager> downloadAndCreate(
        TessaroVariant variant, std::optional<std::filesystem::path> directory,
        platform::ml::MLComputeUnits computeUnits);

    static constexpr int sampleRate() { return TessaroConstants::sampleRate; }

    bool isAvailable();

    // Does nothing when available. Otherwise loads a new store (TessaroModelStore::loadIfNeeded;
    // its errors pass through and nothing is kept), makes the synthesizer, then sets up the
    // English front end: the G2P assets and the English lexicon fetched into the synthesis
    // cache when missing, the shared G2P model loaded, the lexicon read for the Tessaro
    // symbols, and logs "Tessaro <variant> ready — lexicon <n> entries, compute <units>". A
    // front end that fails is only a warning: the phonemizer then has empty tables, and text
    // synthesis leans on its fallbacks.
    void initialize();

    // The audio of English text: phonemized, then spoken as synthesizeIPA. TessaroError
    // notInitialized before initialize (before any phonemization); phonemizationFailed with
    // the phonemizer's description; then as synthesizeIPA.
    std::vector<float> synthesize(std::string_view text, std::uint64_t noiseSeed);

    // The audio of IPA phonemes. A chunk with no symbol of the table is skipped (no audio, no
    // pause), but the pause before a chunk always comes from the chunk before it. TessaroError
    // notInitialized without a synthesizer; inputProcessingFailed "no speakable phonemes in
    // input" when there is no chunk, "synthesis produced no audio" when every chunk was
    // skipped; the synthesizer's errors for the first chunk that fails, and the platform's
    // CancellationError before a chunk once the task is cancelled; either drops the audio made
    // so far.
    std::vector<float> synthesizeIPA(std::string_view ipa, std::uint64_t noiseSeed);

    // Unloads the store's models and drops the store, the synthesizer and the phonemizer; the
    // files stay.
    void cleanup();

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    std::vector<float> speakText(std::string_view text, std::uint64_t noiseSeed, float speed,
                                 const SynthesisProgressHandler& progress);
    std::vector<float> speakIPA(std::string_view ipa, std::uint64_t noiseSeed, float speed,
                                const SynthesisProgressHandler& progress);
    void setUpEnglishFrontEnd();

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    TessaroVariant variant_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    float noiseScale_;
    float speed_;
    std::shared_ptr<TessaroModelStore> store_;
    std::optional<TessaroSynthesizer> synthesizer_;
    std::optional<StyleTTS2Phonemizer> phonemizer_;
};

}  // namespace sonavex
