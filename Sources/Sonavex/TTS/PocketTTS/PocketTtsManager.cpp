/*
 * Puts readiness and the choice of voice in front of the model store and the synthesizer's free
 * functions. A synthesis, streaming or session call passes the readiness check, settles its voice,
 * then binds modelStore_ through a scoped object and calls the synthesizer while that binding
 * lives. After construction, isInitialized_ and defaultVoice_ are touched only inside
 * executor_.isolated, while loading, cloning and synthesis run outside it. Cloning goes straight
 * to the store, and voice files go straight to the cloner.
 */
#include "Sonavex/TTS/PocketTTS/PocketTtsManager.h"

#include <string_view>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

namespace synthesizer = PocketTtsSynthesizer;
using ScopedModelStore = synthesizer::Context::ScopedModelStore;

// The store and language_ get the same language, and language_ is const, so the language handed to
// the synthesizer keeps matching the pack the store was built for.
PocketTtsManager::PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language,
                                   std::optional<std::filesystem::path> directory,
                                   PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                   PocketTtsComputeUnits computeUnits)
    : modelStore_(language, std::move(directory), precision, placement, std::move(computeUnits)),
      defaultVoice_(std::move(defaultVoice)),
      language_(language) {}

const AppLogger& PocketTtsManager::logger() {
    static const AppLogger instance("PocketTtsManager");
    return instance;
}

bool PocketTtsManager::isAvailable() {
    // The answer is a snapshot: another thread may call initialize() or cleanup() right after it
    // is read.
    return executor_.isolated([&] { return isInitialized_; });
}

void PocketTtsManager::initialize() {
    // Loading comes before the flag is set, so an exception here leaves the flag as it was and no
    // request passes the check on account of a failed load.
    modelStore_.loadIfNeeded();
    executor_.isolated([&] { isInitialized_ = true; });
    logger().notice("PocketTtsManager initialized");
}

void PocketTtsManager::cleanup() {
    // Requests look at the flag once, at their start, so one that has already passed the check is
    // not stopped by this.
    executor_.isolated([&] { isInitialized_ = false; });
}

void PocketTtsManager::setDefaultVoice(std::string voice) {
    executor_.isolated([&] { defaultVoice_ = std::move(voice); });
}

void PocketTtsManager::requireReady() {
    executor_.isolated([&] {
        if (!isInitialized_) {
            throw PocketTTSError::modelNotFound("PocketTTS model not initialized");
        }
    });
}

std::string PocketTtsManager::readyVoice(const std::optional<std::string>& voice) {
    requireReady();
    // Only an absent voice selects the default; an empty string counts as a name and is returned
    // as it is. The check and this read are separate turns on the executor, so a setDefaultVoice()
    // that lands between them takes effect for this request.
    return voice ? *voice : executor_.isolated([&] { return defaultVoice_; });
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(std::string_view text,
                                                       std::optional<std::string> voice,
                                                       float temperature, bool deEss,
                                                       std::int64_t maxTokensPerChunk) {
    // No check is needed here, because synthesizeDetailed does it through readyVoice before any
    // work.
    return synthesizeDetailed(text, std::move(voice), temperature, deEss, maxTokensPerChunk).audio;
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(std::string_view text,
                                                       const PocketTtsVoiceData& voiceData,
                                                       float temperature, bool deEss,
                                                       std::int64_t maxTokensPerChunk) {
    requireReady();
    // The binding must be a named local: a temporary would be destroyed at the end of its own
    // statement, before the synthesizer runs.
    const ScopedModelStore binding(modelStore_);
    return synthesizer::synthesize(text, voiceData, temperature, std::nullopt, deEss,
                                   maxTokensPerChunk, language_)
        .audio;
}

synthesizer::SynthesisResult PocketTtsManager::synthesizeDetailed(std::string_view text,
                                                                  std::optional<std::string> voice,
                                                                  float temperature, bool deEss,
                                                                  std::int64_t maxTokensPerChunk) {
    const std::string resolved = readyVoice(voice);
    // The voice is passed on by name and looked up in the bound store, so the binding has to be in
    // place before the call.
    const ScopedModelStore binding(modelStore_);
    return synthesizer::synthesize(text, resolved, temperature, std::nullopt, deEss,
                                   maxTokensPerChunk, language_);
}

void PocketTtsManager::synthesizeToFile(std::string_view text,
                                        const std::filesystem::path& outputFile,
                                        std::optional<std::string> voice, float temperature,
                                        bool deEss, std::int64_t maxTokensPerChunk) {
    const std::vector<std::uint8_t> audio =
        synthesize(text, std::move(voice), temperature, deEss, maxTokensPerChunk);
    // The view borrows the bytes of `audio` without copying them, so the vector has to stay alive
    // until the write returns.
    platform::files::writeAtomically(
        outputFile, std::string_view(reinterpret_cast<const char*>(audio.data()), audio.size()));
    logger().notice("Saved synthesized audio to: " + outputFile.filename().string());
}

PocketTtsManager::FrameStream PocketTtsManager::synthesizeStreaming(
    std::string_view text, std::optional<std::string> voice, float temperature,
    std::int64_t maxTokensPerChunk) {
    const std::string resolved = readyVoice(voice);
    // The binding covers only the setting up of the stream. It ends when this method returns,
    // while the caller still holds the stream.
    const ScopedModelStore binding(modelStore_);
    return synthesizer::synthesizeStreaming(text, resolved, temperature, std::nullopt,
                                            maxTokensPerChunk, language_);
}

PocketTtsManager::FrameStream PocketTtsManager::synthesizeStreaming(
    std::string_view text, const PocketTtsVoiceData& voiceData, float temperature,
    std::int64_t maxTokensPerChunk) {
    requireReady();
    const ScopedModelStore binding(modelStore_);
    return synthesizer::synthesizeStreaming(text, voiceData, temperature, std::nullopt,
                                            maxTokensPerChunk, language_);
}

std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(std::optional<std::string> voice,
                                                                float temperature,
                                                                std::optional<std::uint64_t> seed) {
    const std::string resolved = readyVoice(voice);
    // The synthesizer is given voice data rather than a name, so the lookup is done here on the
    // store itself. An unknown voice therefore fails before a session is built.
    const PocketTtsVoiceData voiceData = modelStore_.voiceData(resolved);
    const ScopedModelStore binding(modelStore_);
    return synthesizer::makeSession(voiceData, temperature, seed, language_);
}

std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(const PocketTtsVoiceData& voiceData,
                                                                float temperature,
                                                                std::optional<std::uint64_t> seed) {
    requireReady();
    const ScopedModelStore binding(modelStore_);
    return synthesizer::makeSession(voiceData, temperature, seed, language_);
}

bool PocketTtsManager::isVoiceCloningAvailable() {
    return modelStore_.isMimiEncoderAvailable();
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(const std::filesystem::path& audioFile) {
    // The encoder is loaded on demand, which lets cloning work without initialize(). This must
    // come before the clone call, which fails when no encoder is loaded.
    modelStore_.loadMimiEncoderIfNeeded();
    return modelStore_.cloneVoice(audioFile);
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(std::span<const float> samples) {
    modelStore_.loadMimiEncoderIfNeeded();
    return modelStore_.cloneVoice(samples);
}

PocketTtsVoiceData PocketTtsManager::cloneVoiceToFile(const std::filesystem::path& audioFile,
                                                      const std::filesystem::path& voiceFile) {
    // If saving throws, the cloned voice is lost with the exception and the caller gets no result.
    PocketTtsVoiceData voice = cloneVoice(audioFile);
    PocketTtsVoiceCloner::saveVoice(voice, voiceFile);
    return voice;
}

void PocketTtsManager::saveClonedVoice(const PocketTtsVoiceData& voiceData,
                                       const std::filesystem::path& voiceFile) const {
    PocketTtsVoiceCloner::saveVoice(voiceData, voiceFile);
}

PocketTtsVoiceData PocketTtsManager::loadClonedVoice(const std::filesystem::path& voiceFile) const {
    return PocketTtsVoiceCloner::loadVoice(voiceFile);
}

void PocketTtsManager::loadModels() {
    initialize();
}

SynthesizedAudio PocketTtsManager::speakRequest(const SpeechSynthesisRequest& request,
                                                const SynthesisProgressHandler& progress) {
    // The two input checks come before the readiness check, so a phoneme or blank request gets its
    // own error even when the manager is not initialized.
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        throw TTSError::processingFailed("PocketTTS speaks text, not phonemes");
    }
    if (isBlankText(request.text)) {
        throw PocketTTSError::processingFailed("text is empty");
    }
    // An empty name is turned into nullopt here, because readyVoice would otherwise take it as a
    // voice called "".
    const std::string resolved =
        readyVoice(request.voice.name.empty() ? std::nullopt : std::optional(request.voice.name));
    // The overload that reports progress takes voice data, not a name, so the voice is fetched
    // first.
    const PocketTtsVoiceData voiceData = modelStore_.voiceData(resolved);
    const ScopedModelStore binding(modelStore_);
    // The request's seed is handed on, so unlike the other whole-text calls, which pass nullopt, a
    // request with a fixed seed can be repeated.
    auto result = synthesizer::synthesize(request.text, voiceData, PocketTtsConstants::temperature,
                                          request.seed, true, PocketTtsConstants::maxTokensPerChunk,
                                          language_, progress);
    // The float samples are returned and the WAV bytes in `result.audio` are dropped, so the
    // caller gets audio without the peak normalization applied to the WAV.
    return {std::move(result.samples), PocketTtsConstants::audioSampleRate};
}

}  // namespace sonavex
