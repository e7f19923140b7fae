#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudTextRouting.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudComputeUnits.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudVersion.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"

namespace sonavex {

// The entry of the Kokoro synthesizer for one language variant: it owns one model store and
// turns text or Kokoro phoneme strings into 24 kHz mono speech through the legacy chain or the
// v3 pipeline, as the store's version says. Text goes through the variant's front end (the
// English one the manager keeps itself, the others the store's); its phoneme string runs in
// chunks of at most 510 scalars cut at punctuation or spaces, joined end to end by the shared
// chunk loop. Usable at once: every request loads the store itself.
//
// An actor: calls run one at a time and give the manager up while the store loads or the models
// run, so two requests may interleave.
//
// Behind the synthesis door (SpeechSynthesizer.h) it reads the request's text (through the
// variant's front end) or Kokoro phonemes (chunked as they are), its voice name (the default
// voice when empty) and speed (1 when none); the language is the variant's and there is no
// seed. Empty text is inputProcessingFailed "(empty input)"; a failing model predictionFailed.
class RovizeRudManager : public SpeechSynthesizer {
  public:
    // Without `defaultVoice` the variant's own. A given `modelStore` is used as it is, and
    // `directory`, `computeUnits` and `version` are then ignored. Loads nothing.
    explicit RovizeRudManager(
        RovizeRudVariant variant, std::optional<std::string> defaultVoice = std::nullopt,
        std::optional<std::filesystem::path> directory = std::nullopt,
        RovizeRudComputeUnits computeUnits = RovizeRudComputeUnits::defaultUnits(),
        std::shared_ptr<RovizeRudModelStore> modelStore = nullptr,
        RovizeRudVersion version = RovizeRudVersion::legacy);

    // Warns on a host with the known crash, loads the store, warms the variant's front end
    // (RovizeRudTextRouting::warmUp), then loads each voice of `preloadVoices`; the first failure
    // is thrown, voices loaded before it stay.
    void initialize(const std::optional<std::set<std::string>>& preloadVoices = std::nullopt);

    // Whether the store has loaded.
    bool isAvailable();

    // Unchecked: a bad name fails at the next request that uses it.
    void setDefaultVoice(std::string voice);

    // Drops the store's models and the English phonemizer; the next request loads them again.
    // The English preparation and the custom lexicons stay.
    void cleanup();

    // The user's Mandarin readings, kept by the store for the Mandarin front end, built or not.
    void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);
    // The user's English pronunciations (word to phoneme string) for the next English request.
    void setEnglishCustomLexicon(RovizeRudEnglishFrontEnd::CustomLexicon lexicon);

    // The English front end made ready once (RovizeRudEnglishFrontEnd::prepare).
    void prepareEnglishFrontend();
    // English phonemes of any text, whatever the variant; prepares the English front end.
    std::string englishPhonemes(std::string_view text);

    // The text through the variant's front end (RovizeRudTextRouting::resolve).
    RovizeRudTextRouting::FrontEndResult resolveFrontend(std::string_view text);
    // Its phoneme string.
    std::string phonemes(std::string_view text);

    // The text spoken: a phoneme string of fewer than two chunks runs whole with the front
    // end's normalized text; longer ones run chunk by chunk, joined end to end; each chunk after
    // a cancellation check (CancellationError, no partial result). The result's phonemes are the
    // whole string. The front end's and the chunks' errors are thrown unchanged.
    RovizeRudSynthesisResult synthesizeDetailed(std::string_view text,
                                                const std::optional<std::string>& voice,
                                                float speed);
    // The same as a 16-bit mono WAV file, not normalized.
    std::vector<std::uint8_t> synthesize(std::string_view text,
                                         const std::optional<std::string>& voice, float speed);

    // One phoneme string of at most 510 scalars, without chunking: phonemeSequenceTooLong
    // beyond; the store's, the voice's and the models' errors unchanged. The speed reaches the
    // models as it is.
    RovizeRudSynthesisResult synthesizeFromPhonemesDetailed(const std::string& phonemes,
                                                            const std::optional<std::string>& voice,
                                                            float speed);
    // The same as a 16-bit mono WAV file, not normalized; audioConversionFailed when the
    // encoder refuses the samples.
    std::vector<std::uint8_t> synthesizeFromPhonemes(const std::string& phonemes,
                                                     const std::optional<std::string>& voice,
                                                     float speed);

    // Whether the host runs a system release with the known intermittent synthesis crash:
    // macOS 26.4 and 26.5.
    static bool hostHasKnownSynthesisCrash();

    const std::shared_ptr<RovizeRudModelStore>& store() const { return store_; }

    // initialize().
    void loadModels() override;

  private:
    SynthesizedAudio speakRequest(const SpeechSynthesisRequest& request,
                                  const SynthesisProgressHandler& progress) override;
    // The phoneme string spoken as synthesizeDetailed speaks the front end's, with its text.
    RovizeRudSynthesisResult speakPhonemes(std::string phonemes,
                                           std::optional<std::string> normalizedText,
                                           const std::optional<std::string>& voice, float speed,
                                           const SynthesisProgressHandler& progress);
    RovizeRudSynthesisResult runChain(const std::string& phonemes,
                                      std::optional<std::string> normalizedText,
                                      const std::optional<std::string>& voice, float speed);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    const std::shared_ptr<RovizeRudModelStore> store_;
    const RovizeRudVariant variant_;
    std::string defaultVoice_;
    RovizeRudEnglishFrontEnd englishFrontEnd_;
};

// The WAV form of a result: its samples at its sample rate, 16-bit mono, not normalized.
// RovizeRudError audioConversionFailed with the encoder's description when it refuses them.
std::vector<std::uint8_t> rovizeRudWAV(const RovizeRudSynthesisResult& result);

}  // namespace sonavex
