#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3VoiceStyle.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3LatentSampler.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3Synthesizer.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

namespace sonavex {

// Supertonic-3 speech: text in one of 32 languages, in a preset voice, to mono float samples at
// the configuration's rate (44,100 Hz). The voice comes from
// Supertonic3ResourceDownloader::loadVoiceStyle.
//
// Calling order: construct (or downloadAndCreate), initialize (downloads and loads; again
// after cleanup), any number of synthesize, cleanup. Ready exactly while a synthesizer is
// held; a failed initialize leaves the manager as it was.
//
// An actor: calls run one at a time, and synthesize runs its chunks one after another through the
// shared chunk loop, which checks the calling task's cancellation before every chunk.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (phonemes are
// refused with TTSError processingFailed), its voice's name (a preset, "M1" when empty, fetched
// by Supertonic3ResourceDownloader::loadVoiceStyle into the manager's folder; an unknown name is
// voiceStyleLoadFailed), speed and language ("en" when none), with the default steps and
// silence; the noise comes from the manager's uniform source, not the request's seed. Empty text
// is emptyText; a failing model inferenceFailed; the audio is at the configuration's rate.
class Supertonic3Manager : public SpeechSynthesizer {
  public:
    struct Synthesis {
        std::vector<float> samples;
        // The predicted durations plus the silence per gap, in seconds (not the sample count).
        float duration = 0.0f;
    };

    // `uniformSource` draws the latent noise; the system generator unless a test scripts it.
    explicit Supertonic3Manager(
        std::optional<std::filesystem::path> directory = std::nullopt,
        platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::all,
        Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultChoice(),
        Supertonic3LatentSampler::UniformSource uniformSource =
            Supertonic3LatentSampler::systemUniformSource());
    Supertonic3Manager(const Supertonic3Manager&) = delete;
    Supertonic3Manager& operator=(const Supertonic3Manager&) = delete;

    // A manager over `cacheDirectory`, initialized; initialize's errors pass through.
    static std::unique_ptr<Supertonic3Manager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory,
        platform::ml::MLComputeUnits computeUnits,
        Supertonic3VectorEstimator vectorEstimator = Supertonic3VectorEstimator::defaultChoice());

    bool isAvailable();

    // Does nothing when ready. Otherwise loads a store (its errors pass through), reads
    // "unicode_indexer.json" as an array of 64-bit integers (Supertonic3Error
    // unicodeIndexerLoadFailed otherwise) and logs "Supertonic-3 ready (compute units: …)".
    void initialize();

    // The text cut into chunks (57 characters for "ja" and "ko", else 70), each spoken in turn
    // and joined by Int(silenceDuration × rate) zeros (none when that is 0 or less). A chunk
    // whose processed text exceeds the models' 128 scalars is cut again at half the length,
    // and again, each piece a chunk of its own, so no word is lost; a single word that alone
    // exceeds them fails with textTooLong(its scalars, 128).
    //
    // Supertonic3Error notInitialized before initialize, unsupportedLanguage for a code not
    // among the 32, emptyText for text without a chunk, and any failure of a chunk, which
    // abandons the whole call; the platform's CancellationError before a chunk once the calling
    // task is cancelled, with nothing returned. totalSteps is at least 0 and silenceDuration ×
    // rate a finite number in the integer range.
    Synthesis synthesize(std::string_view text, std::string_view language,
                         const Supertonic3VoiceStyle& style,
                         int totalSteps = Supertonic3Constants::defaultTotalSteps,
                         float speed = Supertonic3Constants::defaultSpeed,
                         float silenceDuration = Supertonic3Constants::defaultSilenceDuration);

    // Unloads the models and drops the store and the synthesizer; the files stay.
    void cleanup();

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    std::vector<std::string> fittingChunks(std::string_view text, std::string_view language) const;
    // The synthesis and the rate its samples play at.
    std::pair<Synthesis, int> speakChunks(std::string_view text, std::string_view language,
                                          const Supertonic3VoiceStyle& style, int totalSteps,
                                          float speed, float silenceDuration,
                                          const SynthesisProgressHandler& progress);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    Supertonic3VectorEstimator vectorEstimatorOption_;
    Supertonic3LatentSampler::UniformSource uniformSource_;
    std::shared_ptr<Supertonic3ModelStore> store_;
    std::optional<Supertonic3Synthesizer> synthesizer_;
};

}  // namespace sonavex
