#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/ModelNamesLuxTts.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/LuxTts/LuxTtsConstants.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSynthesizer.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"

namespace sonavex {

class LuxTtsModelStore;

// LuxTTS voice cloning: given a short recording of a voice (any file the platform's audio
// reader opens, read at 24 kHz) and its transcript, speaks English text, phonemes or token ids
// in that voice as mono samples at 48 kHz.
//
// Input that one fixed-shape pass cannot hold is cut into balanced spans (LuxTtsSpanPlan); each
// span after the first takes the previous span's ids and audio as its prompt, at speed 1.0
// since that prompt already has the pace asked for, and span i draws its noise from seed + 64·i.
// A span whose audio pauses more often than its punctuation (and the caller's allowance)
// explains is drawn again with seed + 64·i + 1, + 2, … up to maxRedraws times, and the pass with
// the fewest such pauses (the earliest among equals) kept. The spans run through the shared
// chunk loop, each joining the recording as soon as it is chosen, by LuxTtsSpanJoin's join.
//
// Calling order: construct (or downloadAndCreate), initialize (downloads and loads; again after
// cleanup), any number of synthesis calls, cleanup. Text needs the G2P resources installed
// (LuxTtsG2p::fromInstalledResources); phonemes and token ids do not.
//
// An actor: its fields change one call at a time. A synthesis call takes its own references to
// the store and the synthesizer and runs its passes without holding the manager, so calls may
// overlap and cleanup may run meanwhile; the running call then fails with notInitialized at its
// next use of the encoder, decoder or tokenizer. The calling task's cancellation is checked
// before every pass (the platform's CancellationError).
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text or phonemes, the
// voice's recording as the prompt and its transcript (phonemes when the input is), speed and
// seed, with the default redraws; it speaks English. Empty text is tokenizerFailed "text
// produced no tokens"; a failing model inferenceFailed.
class LuxTtsManager : public SpeechSynthesizer {
  public:
    // Stores the values; no disk access. No directory selects the synthesis cache's "Models";
    // the variant is "gpu" unless SONAVEX_LUXTTS_VARIANT asks for "ane".
    explicit LuxTtsManager(
        std::optional<std::filesystem::path> directory = std::nullopt,
        std::string variant = ModelNames::LuxTts::defaultVariant(),
        std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);
    ~LuxTtsManager();
    LuxTtsManager(const LuxTtsManager&) = delete;
    LuxTtsManager& operator=(const LuxTtsManager&) = delete;

    // A manager over `cacheDirectory`, initialized; initialize's errors pass through.
    static std::unique_ptr<LuxTtsManager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory, std::string variant,
        std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);

    // Whether initialize has succeeded since construction or the last cleanup.
    bool isAvailable();

    // Does nothing when ready. Otherwise loads a new store (its errors pass through, leaving the
    // manager as it was), makes the synthesizer and logs "LuxTTS ready (variant: <variant>)".
    void initialize(const DownloadProgressHandler& progressHandler = {});

    // The text and the prompt's transcript phonemized by the G2P, then as synthesizeTokenIds;
    // the text's "...", "…", quotes, parentheses, brackets and guillemets allow a pause each at
    // their place. Throws notInitialized before initialize, and the G2P's errors.
    LuxTtsSynthesisResult synthesize(std::string_view text,
                                     const std::filesystem::path& promptAudio,
                                     std::string_view promptText,
                                     float speed = LuxTtsConstants::defaultSpeed,
                                     std::uint64_t seed = LuxTtsConstants::defaultSeed,
                                     int maxRedraws = LuxTtsConstants::spuriousPauseRetries);

    // Phonemes in the tokenizer's alphabet (symbols it lacks are skipped with a warning), then
    // as synthesizeTokenIds.
    LuxTtsSynthesisResult synthesizePhonemes(std::string_view phonemes,
                                             const std::filesystem::path& promptAudio,
                                             std::string_view promptPhonemes,
                                             float speed = LuxTtsConstants::defaultSpeed,
                                             std::uint64_t seed = LuxTtsConstants::defaultSeed,
                                             int maxRedraws = LuxTtsConstants::spuriousPauseRetries,
                                             int extraPauseAllowance = 0);

    // The audio of the ids in the prompt's voice: redraws and residualPauses are the totals over
    // all spans, promptFrames those of span 0, generatedFrames the sum over the spans.
    // `extraPauseAllowance` pauses beyond the punctuation are allowed, spread evenly. Throws
    // LuxTtsError: notInitialized; invalidPromptAudio "cannot load <path>: <cause>" for a prompt
    // the reader refuses; inputTooLong when the prompt leaves spans too short (LuxTtsSpanPlan);
    // the first failing pass's error (LuxTtsSynthesizer), after which nothing is returned.
    LuxTtsSynthesisResult synthesizeTokenIds(std::span<const std::int64_t> tokenIds,
                                             const std::filesystem::path& promptAudio,
                                             std::span<const std::int64_t> promptTokenIds,
                                             float speed = LuxTtsConstants::defaultSpeed,
                                             std::uint64_t seed = LuxTtsConstants::defaultSeed,
                                             int maxRedraws = LuxTtsConstants::spuriousPauseRetries,
                                             int extraPauseAllowance = 0);

    // The G2P, loaded on first use and kept as long as the manager; its errors pass through.
    std::shared_ptr<const LuxTtsG2p> englishG2p();

    // Unloads the store's models and drops the store and the synthesizer; the G2P stays.
    void cleanup();

    // initialize() without progress.
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    LuxTtsSynthesisResult speakText(std::string_view text, const std::filesystem::path& promptAudio,
                                    std::string_view promptText, float speed, std::uint64_t seed,
                                    int maxRedraws, const SynthesisProgressHandler& progress);
    LuxTtsSynthesisResult speakPhonemes(std::string_view phonemes,
                                        const std::filesystem::path& promptAudio,
                                        std::string_view promptPhonemes, float speed,
                                        std::uint64_t seed, int maxRedraws, int extraPauseAllowance,
                                        const SynthesisProgressHandler& progress);
    struct Loaded {
        std::shared_ptr<LuxTtsModelStore> store;
        std::shared_ptr<const LuxTtsSynthesizer> synthesizer;
    };

    Loaded loaded();
    LuxTtsSynthesisResult synthesizeSpans(const Loaded& models,
                                          std::span<const std::int64_t> tokenIds,
                                          const std::filesystem::path& promptAudio,
                                          std::span<const std::int64_t> promptTokenIds, float speed,
                                          std::uint64_t seed, int maxRedraws,
                                          std::span<const double> extraPausePositions,
                                          const SynthesisProgressHandler& progress) const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    std::string variant_;
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
    std::shared_ptr<LuxTtsModelStore> store_;
    std::shared_ptr<const LuxTtsSynthesizer> synthesizer_;
    std::shared_ptr<const LuxTtsG2p> g2p_;
};

}  // namespace sonavex
