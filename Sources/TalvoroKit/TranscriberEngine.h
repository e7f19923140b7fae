#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModelVariant.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

// Handed on by value, never opened here: its header brings the CTC models and the model runtime,
// which the sources that only reach the engine through this interface do not need.
namespace sonavex {
struct CustomVocabularyContext;
}  // namespace sonavex

namespace talvoro::kit {

// The engine as the transcriber reaches it, and nothing more of it: the road of a dictation
// model from the model cache to an installed recognizer, the recognizer's calls for one part,
// and the vocabulary boosting over the keyword-spotting CTC models. The engine's own form
// (SonavexTranscriberEngine) makes exactly the engine call each member names; tests put a scripted
// engine in its place.
//
// Any member may take as long as the engine works and may throw the engine's errors, which the
// transcriber hands on unchanged. The transcriber calls the waiting members (download, load,
// makeRecognizer, the recognizer's, the CTC models' download and load, makeBoostingSession and
// the session's) with its actor released, so that they may run while another call of the
// transcriber proceeds.
class TranscriberEngine {
  public:
    // A loaded model bundle, handed back unopened to makeRecognizer.
    class Models {
      public:
        virtual ~Models() = default;
    };

    // An installed batch recognizer. Its calls run one at a time, as the engine's actor does.
    class Recognizer {
      public:
        virtual ~Recognizer() = default;
        // The decoder layers of the installed models (AsrManager::decoderLayerCount).
        virtual int decoderLayerCount() = 0;
        // 16 kHz mono samples to a result, advancing `decoderState`, with no language hint
        // (AsrManager::transcribe).
        virtual sonavex::ASRResult transcribe(std::span<const float> samples,
                                              sonavex::TdtDecoderState& decoderState) = 0;
    };

    // A loaded keyword-spotting CTC model pair, handed back unopened to makeBoostingSession.
    class SpottingModels {
      public:
        virtual ~SpottingModels() = default;
    };

    // A vocabulary boosting session over a vocabulary and loaded CTC models. A plain value
    // once made: it may rescore on several threads at once.
    class BoostingSession {
      public:
        virtual ~BoostingSession() = default;
        // The transcript with its token timings and the 16 kHz mono samples it came from,
        // rescored; none when nothing was heard or spotting failed
        // (VocabularyBoostingSession::rescore).
        virtual std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput> rescore(
            std::string_view text, std::span<const sonavex::TokenTiming> tokenTimings,
            std::span<const float> audioSamples) = 0;
    };

    virtual ~TranscriberEngine() = default;

    // The repository's folder in the engine's default models folder; computed only
    // (MLModelConfigurationUtils::defaultModelsDirectory).
    virtual std::filesystem::path defaultModelsDirectory(sonavex::Repo repo) = 0;
    // Whether the version's model files exist at the folder (AsrModels::modelsExist).
    virtual bool modelsExist(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                             sonavex::ParakeetEncoderPrecision precision) = 0;
    // Fetches what the version's default cache folder lacks, not forced, reporting to
    // `progress` from any thread, and returns the model folder (AsrModels::download).
    virtual std::filesystem::path download(sonavex::AsrModelVersion version,
                                           sonavex::ParakeetEncoderPrecision precision,
                                           const sonavex::DownloadProgressHandler& progress) = 0;
    // Loads the version's models from the folder with the engine's default configuration and
    // encoder compute units, reporting to `progress` (AsrModels::load).
    virtual std::shared_ptr<const Models> load(
        const std::filesystem::path& folder, sonavex::AsrModelVersion version,
        sonavex::ParakeetEncoderPrecision precision,
        const sonavex::DownloadProgressHandler& progress) = 0;
    // A recognizer with the default settings, without models, then given these
    // (AsrManager::make with ASRConfig's defaults, then AsrManager::loadModels).
    virtual std::shared_ptr<Recognizer> makeRecognizer(const Models& models) = 0;

    // Fetches what the variant's default cache folder lacks, not forced, and returns the
    // folder (CtcModels::download).
    virtual std::filesystem::path downloadCtcModels(sonavex::CtcModelVariant variant) = 0;
    // Loads the variant's model pair and vocabulary from the folder (CtcModels::load).
    virtual std::shared_ptr<const SpottingModels> loadCtcModels(
        const std::filesystem::path& folder, sonavex::CtcModelVariant variant) = 0;
    // A boosting session over the vocabulary and the models, with the rescorer settings
    // (VocabularyBoostingSession's constructor).
    virtual std::shared_ptr<BoostingSession> makeBoostingSession(
        sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
        const sonavex::VocabularyRescorerConfig& config) = 0;
};

}  // namespace talvoro::kit
