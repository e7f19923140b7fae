#pragma once

// The speech engine with a hand on it: every call goes to the engine itself, but the test can
// hold a model load or a transcription until it lets go, or make either fail, to arrange
// orders and faults that real timing would only give by chance.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TalvoroKit/TranscriberEngine.h"

namespace talvorotests {

class ControlledEngine final : public talvoro::kit::TranscriberEngine {
  public:
    // Which transcriptions a hold or a fault applies to, by their audio.
    using AudioMatch = std::function<bool(std::span<const float>)>;
    // Matches audio that holds the scripted word's tone.
    static AudioMatch hearing(std::string_view word);

    // Over the engine itself unless given another.
    explicit ControlledEngine(std::shared_ptr<TranscriberEngine> inner = nullptr);

    // Model loads wait until released (or until their task is cancelled), then go on or, with
    // a failure set, throw it.
    void holdLoads();
    void releaseLoads();
    void failLoads(std::exception_ptr error);
    // How many loads are waiting now.
    std::size_t heldLoads() const;

    // Transcriptions whose audio matches wait until released; matching ones throw the error
    // (a held one when it is let go).
    void holdTranscriptions(AudioMatch match);
    void releaseTranscriptions();
    void failTranscriptions(AudioMatch match, std::exception_ptr error);
    std::size_t heldTranscriptions() const;
    // Waits until a transcription whose audio matches has ended (with text or an error), so
    // that a test can tell one that finished from one still running on its thread; false when
    // none has after 60 s.
    bool waitForEndedTranscription(const AudioMatch& match) const;

    // The first term of every boosting session built, in order, and of the session each
    // rescoring went to.
    std::vector<std::string> builtSessions() const;
    std::vector<std::string> rescoringSessions() const;

    // TranscriberEngine
    std::filesystem::path defaultModelsDirectory(sonavex::Repo repo) override;
    bool modelsExist(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                     sonavex::ParakeetEncoderPrecision precision) override;
    std::filesystem::path download(sonavex::AsrModelVersion version,
                                   sonavex::ParakeetEncoderPrecision precision,
                                   const sonavex::DownloadProgressHandler& progress) override;
    std::shared_ptr<const Models> load(const std::filesystem::path& folder,
                                       sonavex::AsrModelVersion version,
                                       sonavex::ParakeetEncoderPrecision precision,
                                       const sonavex::DownloadProgressHandler& progress) override;
    std::shared_ptr<Recognizer> makeRecognizer(const Models& models) override;
    std::filesystem::path downloadCtcModels(sonavex::CtcModelVariant variant) override;
    std::shared_ptr<const SpottingModels> loadCtcModels(const std::filesystem::path& folder,
                                                        sonavex::CtcModelVariant variant) override;
    std::shared_ptr<BoostingSession> makeBoostingSession(
        sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
        const sonavex::VocabularyRescorerConfig& config) override;

  private:
    class ControlledRecognizer;
    struct Controls {
        mutable std::mutex mutex;
        std::condition_variable_any changed;
        bool holdLoads = false;
        std::size_t heldLoads = 0;
        std::exception_ptr loadFailure;
        AudioMatch holdMatch;
        std::size_t heldTranscriptions = 0;
        // The audio of every transcription that has ended.
        std::vector<std::vector<float>> ended;
        AudioMatch failMatch;
        std::exception_ptr transcriptionFailure;
        std::vector<std::string> built;
        std::vector<std::string> rescored;
    };
    class RecordingSession;

    std::shared_ptr<TranscriberEngine> inner_;
    std::shared_ptr<Controls> controls_ = std::make_shared<Controls>();
};

}  // namespace talvorotests
