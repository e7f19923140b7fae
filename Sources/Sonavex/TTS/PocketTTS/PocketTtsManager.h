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
#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/ModelNames/PocketTtsPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsWholeTextSynthesis.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsComputeUnits.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"

namespace sonavex {

// The public entry point of Pocket synthesis for one language pack: initialize once, then ask
// for whole texts (WAV data at 24 kHz), streamed frames, long-lived text sessions, or cloned
// voices. It owns the pack's model store for its whole life and binds it for the synthesizer
// during every synthesis and session-building call.
//
// Not ready until initialize() succeeds, and again after cleanup() (which keeps the loaded
// models, so a second initialize() is quick). Synthesis, streaming and sessions check readiness
// first and fail with modelNotFound "PocketTTS model not initialized" before doing anything;
// cloning and voice files need no readiness. Whole texts draw a fresh seed every time.
//
// An actor: the readiness check and the reads of the default voice happen on it, but it does
// not stay busy while the work runs (in the store and the synthesizer), so several requests may
// be in flight at once. Logs under the category "PocketTtsManager".
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (phonemes are
// refused with TTSError processingFailed), the voice's name (the default voice when empty) and
// the seed, with the default temperature and chunk budget, de-essed; it has no speed and speaks
// its pack's language. Empty text is processingFailed "text is empty"; a failing model's error
// passes unchanged.
class PocketTtsManager : public SpeechSynthesizer {
  public:
    using FrameStream = PocketTtsSynthesizer::FrameStream;

    // Loads nothing. Without a directory the pack lives below the synthesis cache root.
    explicit PocketTtsManager(
        std::string defaultVoice = std::string(PocketTtsConstants::defaultVoice),
        PocketTtsLanguage language = PocketTtsLanguage::english,
        std::optional<std::filesystem::path> directory = std::nullopt,
        PocketTtsPrecision precision = PocketTtsPrecision::fp16,
        PocketTtsModelPlacement placement = PocketTtsModelPlacement::gpu,
        PocketTtsComputeUnits computeUnits = {});
    PocketTtsManager(const PocketTtsManager&) = delete;
    PocketTtsManager& operator=(const PocketTtsManager&) = delete;

    PocketTtsLanguage language() const { return language_; }
    bool isAvailable();

    // Downloads and loads the pack when needed, then becomes ready and logs the notice
    // "PocketTtsManager initialized". The store's errors pass through, readiness unchanged.
    void initialize();
    // Not ready any more; the models stay loaded.
    void cleanup();
    // Used by requests that name no voice. Unknown names fail when a request uses them.
    void setDefaultVoice(std::string voice);

    // WAV data of the text spoken in the named voice (the default one when none is named).
    std::vector<std::uint8_t> synthesize(
        std::string_view text, std::optional<std::string> voice = std::nullopt,
        float temperature = PocketTtsConstants::temperature, bool deEss = true,
        std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    std::vector<std::uint8_t> synthesize(
        std::string_view text, const PocketTtsVoiceData& voiceData,
        float temperature = PocketTtsConstants::temperature, bool deEss = true,
        std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    PocketTtsSynthesizer::SynthesisResult synthesizeDetailed(
        std::string_view text, std::optional<std::string> voice = std::nullopt,
        float temperature = PocketTtsConstants::temperature, bool deEss = true,
        std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    // Writes the WAV data of synthesize() to `outputFile`, replacing a file there only once the
    // speech is made, atomically: when the manager is not ready or synthesis or the write fails,
    // an old file stays as it was. Logs the notice "Saved synthesized audio to: {file name}".
    void synthesizeToFile(std::string_view text, const std::filesystem::path& outputFile,
                          std::optional<std::string> voice = std::nullopt,
                          float temperature = PocketTtsConstants::temperature, bool deEss = true,
                          std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);

    // Frames as they are decoded, without de-essing.
    FrameStream synthesizeStreaming(
        std::string_view text, std::optional<std::string> voice = std::nullopt,
        float temperature = PocketTtsConstants::temperature,
        std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);
    FrameStream synthesizeStreaming(
        std::string_view text, const PocketTtsVoiceData& voiceData,
        float temperature = PocketTtsConstants::temperature,
        std::int64_t maxTokensPerChunk = PocketTtsConstants::maxTokensPerChunk);

    // A started session in the named voice; the seed, present or not, goes on unchanged.
    std::shared_ptr<PocketTtsSession> makeSession(
        std::optional<std::string> voice = std::nullopt,
        float temperature = PocketTtsConstants::temperature,
        std::optional<std::uint64_t> seed = std::nullopt);
    std::shared_ptr<PocketTtsSession> makeSession(
        const PocketTtsVoiceData& voiceData, float temperature = PocketTtsConstants::temperature,
        std::optional<std::uint64_t> seed = std::nullopt);

    // Whether a Mimi encoder for cloning lies on disk.
    bool isVoiceCloningAvailable();
    // Loads the Mimi encoder when needed, then clones (the store's errors, modelNotFound "Mimi
    // encoder not loaded. Call loadMimiEncoderIfNeeded() first." without an encoder).
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile);
    PocketTtsVoiceData cloneVoice(std::span<const float> samples);
    // Clones from the audio file and saves the voice; returns it only once it is saved.
    PocketTtsVoiceData cloneVoiceToFile(const std::filesystem::path& audioFile,
                                        const std::filesystem::path& voiceFile);
    void saveClonedVoice(const PocketTtsVoiceData& voiceData,
                         const std::filesystem::path& voiceFile) const;
    PocketTtsVoiceData loadClonedVoice(const std::filesystem::path& voiceFile) const;

    static const AppLogger& logger();

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;

    // Fails unless ready; returns the voice a request uses.
    std::string readyVoice(const std::optional<std::string>& voice);
    void requireReady();

    platform::concurrency::ActorExecutor executor_;
    PocketTtsModelStore modelStore_;
    std::string defaultVoice_;
    bool isInitialized_ = false;
    const PocketTtsLanguage language_;
};

}  // namespace sonavex
