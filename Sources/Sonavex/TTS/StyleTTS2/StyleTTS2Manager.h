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
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Preprocess/StyleTTS2MelExtractor.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Synthesizer.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"

namespace sonavex {

// Speaks English text, IPA or StyleTTS2 symbol ids as mono float samples at 24 kHz in the voice
// of a reference recording (any file the platform decodes, mixed to mono and resampled to
// 24 kHz, its mel computed anew on every call that takes a file).
//
// Text is phonemized (StyleTTS2Phonemizer), and an IPA string of more than 255 characters is
// cut into chunks of at most 255 (PhonemeChunker, breaking after punctuation or white space);
// each chunk is synthesized with the same seed and the waveforms are joined end to end, each
// already short of its last 50 samples, by the shared chunk loop, which checks the calling
// task's cancellation before every chunk. IPA and ids are synthesized whole.
//
// Calling order: initialize(), then any synthesis; cleanup() unloads everything, after which
// synthesis throws StyleTTS2Error::notInitialized until initialize() runs again.
//
// An actor: calls run one at a time, but a call gives the actor up while it waits for the
// store, a download, the G2P model, the phonemizer, the reference recording or the synthesizer,
// so another call (cleanup() among them) may run meanwhile. A call on one utterance keeps the
// synthesizer it took; a chunked call takes it again before every chunk, so a cleanup() between
// chunks ends the call with notInitialized.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text, or IPA spoken in
// one utterance, the voice's recording as the reference, and the seed, with the default alpha
// and beta; it has no speed and speaks English. Empty text is phonemizationFailed "text is
// empty"; a failing model inferenceFailed.
class StyleTTS2Manager : public SpeechSynthesizer {
  public:
    // Loads nothing. `directory` replaces the synthesis cache's "Models" as the root of the
    // StyleTTS2 models; the G2P assets and the lexicon always lie in the cache's
    // "Models/kokoro", where the shared G2P model reads them.
    explicit StyleTTS2Manager(
        std::optional<std::filesystem::path> directory = std::nullopt,
        platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::all);
    StyleTTS2Manager(const StyleTTS2Manager&) = delete;
    StyleTTS2Manager& operator=(const StyleTTS2Manager&) = delete;

    // A manager with the folder and units, initialized; initialize()'s errors pass through.
    static std::unique_ptr<StyleTTS2Manager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory,
        platform::ml::MLComputeUnits computeUnits);

    // Returns at once when ready. Otherwise loads the models (downloading the default ones when
    // missing), fetches the G2P assets and the lexicon when missing, loads the shared G2P model,
    // then the lexicon trimmed to the StyleTTS2 symbols (a failure there is a warning, and the
    // phonemizer works without a lexicon), and makes the mel front end and the synthesizer.
    // The errors of the store, the downloads and the G2P model pass through and leave the
    // manager not ready; a later call starts again with a new store.
    void initialize();

    // Whether initialize() completed and no cleanup() followed.
    bool isAvailable();

    // The text's audio: phonemized, chunked, synthesized chunk by chunk. Throws notInitialized
    // when not ready; the phonemizer's phonemizationFailed; unsupportedReferenceAudio with the
    // converter's description when the recording cannot be read, or "reference audio at <file
    // name> yielded 0 mel frames"; and the synthesizer's errors. No partial audio is returned.
    std::vector<float> synthesize(std::string_view text,
                                  const std::filesystem::path& referenceAudio,
                                  float alpha = StyleTTS2Constants::defaultAlpha,
                                  float beta = StyleTTS2Constants::defaultBeta,
                                  std::uint64_t noiseSeed = 0);

    // The audio of an IPA string in one utterance (more than 255 symbols fail in the
    // synthesizer with noBucketAvailable); fails as synthesize.
    std::vector<float> synthesizeIPA(std::string_view ipa,
                                     const std::filesystem::path& referenceAudio,
                                     float alpha = StyleTTS2Constants::defaultAlpha,
                                     float beta = StyleTTS2Constants::defaultBeta,
                                     std::uint64_t noiseSeed = 0);

    // The audio of symbol ids as given, in one utterance; fails as synthesize.
    std::vector<float> synthesizeTokenIds(std::span<const std::int32_t> tokenIds,
                                          const std::filesystem::path& referenceAudio,
                                          float alpha = StyleTTS2Constants::defaultAlpha,
                                          float beta = StyleTTS2Constants::defaultBeta,
                                          std::uint64_t noiseSeed = 0);

    // The audio of symbol ids with a mel from referenceMel(), handed to the synthesizer as
    // they are; notInitialized when not ready, else the synthesizer's errors.
    std::vector<float> synthesizeTokenIds(std::span<const std::int32_t> tokenIds,
                                          std::span<const float> referenceMel,
                                          std::int64_t referenceMelFrames,
                                          float alpha = StyleTTS2Constants::defaultAlpha,
                                          float beta = StyleTTS2Constants::defaultBeta,
                                          std::uint64_t noiseSeed = 0);

    // The recording's mel, to compute once and pass to synthesizeTokenIds many times.
    // notInitialized when not ready; unsupportedReferenceAudio when it cannot be read. Not
    // checked for frames.
    StyleTTS2MelExtractor::Mel referenceMel(const std::filesystem::path& referenceAudio);

    // Unloads the models and forgets the phonemizer, the mel front end and the synthesizer.
    void cleanup();

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    std::vector<float> speakText(std::string_view text, const std::filesystem::path& referenceAudio,
                                 float alpha, float beta, std::uint64_t noiseSeed,
                                 const SynthesisProgressHandler& progress);
    // Each IPA string an utterance of its own, with one seed, joined end to end.
    std::vector<float> speakUtterances(std::vector<std::string> utterances,
                                       const std::filesystem::path& referenceAudio, float alpha,
                                       float beta, std::uint64_t noiseSeed,
                                       const SynthesisProgressHandler& progress);
    std::vector<float> synthesizeUtterance(std::span<const std::int32_t> tokenIds,
                                           const std::filesystem::path& referenceAudio, float alpha,
                                           float beta, std::uint64_t noiseSeed);
    void prepareFrontEnd();
    StyleTTS2MelExtractor::Mel checkedReferenceMel(const StyleTTS2MelExtractor& extractor,
                                                   const std::filesystem::path& referenceAudio);
    StyleTTS2MelExtractor::Mel computeReferenceMel(const StyleTTS2MelExtractor& extractor,
                                                   const std::filesystem::path& referenceAudio);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    std::optional<std::filesystem::path> directory_;
    platform::ml::MLComputeUnits computeUnits_;
    std::shared_ptr<StyleTTS2ModelStore> store_;
    std::optional<StyleTTS2Phonemizer> phonemizer_;
    std::shared_ptr<const StyleTTS2MelExtractor> melExtractor_;
    // Set last by initialize(): its presence means ready.
    std::shared_ptr<StyleTTS2Synthesizer> synthesizer_;
};

}  // namespace sonavex
