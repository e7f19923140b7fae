#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Corvina/Assets/CorvinaModelStore.h"
#include "Sonavex/TTS/Corvina/Assets/CorvinaVariant.h"
#include "Sonavex/TTS/Corvina/CorvinaConstants.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"

namespace sonavex {

// Speaks English text, or Kokoro phonemes, as mono 24000 Hz samples with the Corvina models,
// over the Kokoro English front end: the shared G2P assets and English lexicon in the cache's
// "Models/kokoro", the Kokoro English phonemizer, and the shared neural G2P model for words
// the lexicon lacks. Text is cut into sentences, each sentence's phonemes into chunks of at
// most 510 scalars; every chunk is synthesized on its own and the audio joined end to end.
//
// Calling order: initialize(), then any synthesis; cleanup() unloads the models (synthesis
// then fails with notInitialized until initialize() runs again) but keeps the front end
// prepared.
//
// An actor: calls run one at a time, but a call gives the actor up while it waits for the
// store, a download or the G2P model, so a second call may run meanwhile (two first calls may
// both build a phonemizer; the later one is kept). The models run inside the actor, one chunk
// after another, through the shared chunk loop.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text or phonemes, its
// speed (1 when none) and seed; there is one voice and one language. Empty text is
// inputProcessingFailed "no speakable phonemes in input"; a failing model predictionFailed.
class CorvinaManager : public SpeechSynthesizer {
  public:
    // Loads and downloads nothing. `directory` replaces the cache's "Models" folder as the base
    // of the Corvina models (the front end's assets always lie in the cache).
    CorvinaManager(CorvinaVariant variant, std::optional<std::filesystem::path> directory,
                   platform::ml::MLComputeUnits computeUnits);
    CorvinaManager(const CorvinaManager&) = delete;
    CorvinaManager& operator=(const CorvinaManager&) = delete;

    static constexpr int sampleRate() { return CorvinaConstants::sampleRate; }

    // Loads the models (the store's errors pass through), then, once per manager, fetches the
    // G2P assets when missing, loads the shared G2P model and fetches the English lexicon (a
    // lexicon that cannot be fetched is only a warning). Their errors pass through.
    void initialize();

    // Whether the store holds both models.
    bool isAvailable();

    // The audio of the text: its sentences phonemized one by one, chunked and synthesized with
    // seeds noiseSeed, noiseSeed + 1, ... (wrapping; a chunk without a known symbol is skipped
    // but still takes its seed). Throws the errors of phonemes(for:) for the first sentence
    // that fails; CorvinaError notInitialized without models or vocabulary, inputProcessingFailed
    // "no speakable phonemes in input" when nothing is left to speak, and the synthesizer's
    // errors for the first chunk that fails; the platform's CancellationError before a chunk
    // once the task is cancelled. Audio of earlier chunks is dropped on failure.
    std::vector<float> synthesize(std::string_view text,
                                  float speed = CorvinaConstants::defaultSpeed,
                                  std::uint64_t noiseSeed = 0);

    // The audio of a phoneme string in the Kokoro vocabulary's symbols, chunked as one piece.
    // Needs the models and the vocabulary only; fails as synthesize.
    std::vector<float> synthesizePhonemes(std::string_view phonemes,
                                          float speed = CorvinaConstants::defaultSpeed,
                                          std::uint64_t noiseSeed = 0);

    // The phonemes the manager speaks for the text, whole: numbers (every digit) and roman
    // list markers spelled, words looked up in the lexicon or given to the G2P model, flaps "ɾ"
    // written "T" and glottal stops "ʔ" written "t". Throws CorvinaError notInitialized before
    // initialize(), and the phonemizer's and the G2P model's errors unchanged.
    std::string phonemes(std::string_view text);

    // The text phonemes() hands the phonemizer: the roman list markers and every number spelled
    // (EnglishTextNormalizer::normalize). Pure; any thread.
    static std::string textForPhonemizer(std::string_view text);

    // Unloads the models and the vocabulary and drops the phonemizer.
    void cleanup();

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    std::vector<float> speakText(std::string_view text, float speed, std::uint64_t noiseSeed,
                                 const SynthesisProgressHandler& progress);
    std::vector<float> speakPhonemes(std::string_view phonemes, float speed,
                                     std::uint64_t noiseSeed,
                                     const SynthesisProgressHandler& progress);
    std::vector<float> speakChunks(std::vector<std::string> chunks, float speed,
                                   std::uint64_t noiseSeed,
                                   const SynthesisProgressHandler& progress);
    RovizeRudEnglishPhonemizer ensureEnglishPhonemizer();

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    CorvinaModelStore store_;
    LexiconAssetCache englishLexiconCache_;
    std::optional<RovizeRudEnglishPhonemizer> englishPhonemizer_;
    bool englishFrontendReady_ = false;
};

}  // namespace sonavex
