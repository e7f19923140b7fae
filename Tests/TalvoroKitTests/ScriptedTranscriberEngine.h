#pragma once

// An engine for the transcriber that answers from a script and records every call, in order,
// with what it was given. Downloads, the CTC models' download and boosting session builds can
// be held open until the test releases them, so that a test can make a second call while the
// first waits on the engine. Boosting sessions answer from the test's script and record what
// they were asked.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "TalvoroKit/TranscriberEngine.h"
#include "TalvoroKit/TranscriberLoadState.h"

namespace talvoro::kit {

inline void PrintTo(const TranscriberLoadState& state, std::ostream* stream) {
    static const char* const names[] = {"idle",    "downloading", "compiling", "loading",
                                        "warming", "ready",       "failed"};
    *stream << names[static_cast<int>(state.stateCase())];
    if (state.stateCase() == TranscriberLoadState::Case::downloading) {
        *stream << "(" << state.fraction() << ")";
    } else if (state.stateCase() == TranscriberLoadState::Case::failed) {
        *stream << "(\"" << state.message() << "\")";
    }
}

namespace testing {

// Keeps every load state reported, from whichever thread it comes.
class ProgressLog {
  public:
    std::function<void(const TranscriberLoadState&)> callback() {
        return [this](const TranscriberLoadState& state) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
        };
    }
    std::vector<TranscriberLoadState> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<TranscriberLoadState> states_;
};

// What one recognition was given.
struct RecognitionCall {
    sonavex::AsrModelVersion version;
    std::vector<float> samples;
    // The decoder state it was handed was fresh: zeroed arrays of the recognizer's layer
    // count, no last token, no predictor output, no time jump.
    bool freshState = false;
};

// What one boosting session was built from.
struct SessionBuild {
    // The build's number among all builds, from 0; its session carries the same number.
    int number = 0;
    sonavex::CustomVocabularyContext vocabulary;
    sonavex::VocabularyRescorerConfig config;
};

// What one rescoring was asked.
struct RescoreCall {
    // The number of the build that made the session.
    int session = 0;
    std::string text;
    std::vector<sonavex::TokenTiming> tokenTimings;
    std::vector<float> samples;
};

class ScriptedTranscriberEngine final : public TranscriberEngine {
  public:
    using RecognizerScript =
        std::function<sonavex::ASRResult(sonavex::AsrModelVersion, std::span<const float>)>;
    using RescoreScript =
        std::function<std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput>(
            const RescoreCall&)>;

    // --- Script ---

    // Versions whose files the model folder already holds.
    std::set<sonavex::AsrModelVersion> cached;
    // Progress values the engine reports while downloading and while loading each version.
    std::map<sonavex::AsrModelVersion, std::vector<sonavex::DownloadProgress>> downloadProgress;
    std::map<sonavex::AsrModelVersion, std::vector<sonavex::DownloadProgress>> loadProgress;
    // Failures thrown by the step for a version.
    std::map<sonavex::AsrModelVersion, std::exception_ptr> downloadFailures;
    std::map<sonavex::AsrModelVersion, std::exception_ptr> loadFailures;
    std::map<sonavex::AsrModelVersion, std::exception_ptr> installFailures;
    std::map<sonavex::AsrModelVersion, std::exception_ptr> recognizerFailures;
    // Decoder layers of every installed recognizer.
    int decoderLayers = 2;
    // Runs inside each download, for instance to move a manual clock on.
    std::function<void(sonavex::AsrModelVersion)> duringDownload;
    // What a recognizer answers; by default the version's name as text, framed by white space.
    RecognizerScript recognize = [](sonavex::AsrModelVersion version, std::span<const float>) {
        sonavex::ASRResult result;
        result.text = "  " + std::string(sonavex::toString(version)) + " text\n";
        return result;
    };

    // Failures of the CTC models' download and load, while set.
    std::exception_ptr ctcDownloadFailure;
    std::exception_ptr ctcLoadFailure;
    // Failures of the builds of sessions by their first term.
    std::map<std::string, std::exception_ptr> sessionFailures;
    // What every session answers; by default nothing (no term heard).
    RescoreScript rescore = [](const RescoreCall&) {
        return std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput>();
    };

    // Holds the version's next downloads open until releaseDownload().
    void holdDownload(sonavex::AsrModelVersion version);
    void releaseDownload(sonavex::AsrModelVersion version);
    // Blocks until a download of the version waits in the hold; false after the safety limit.
    bool waitUntilDownloadHeld(sonavex::AsrModelVersion version,
                               std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // The same for the CTC models' download ...
    void holdCtcDownload();
    void releaseCtcDownload();
    bool waitUntilCtcDownloadHeld(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));
    // ... and for the builds of sessions whose first term is `term`.
    void holdSessionBuild(const std::string& term);
    void releaseSessionBuild(const std::string& term);
    bool waitUntilSessionBuildHeld(
        const std::string& term, std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // --- Record ---

    // Every call, in order, as "name argument...".
    std::vector<std::string> calls() const;
    std::vector<RecognitionCall> recognitions() const;
    std::vector<SessionBuild> sessionBuilds() const;
    std::vector<RescoreCall> rescoreCalls() const;

    // --- The engine ---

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
    class ScriptedRecognizer;
    class ScriptedSession;

    void record(std::string call);
    void recordRecognition(RecognitionCall call);
    // Holds, releases, passes and waits for a step named by a text.
    void hold(const std::string& step);
    void release(const std::string& step);
    void pass(const std::string& step);
    bool waitUntilHeld(const std::string& step, std::chrono::milliseconds safetyLimit);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<RecognitionCall> recognitions_;
    std::vector<SessionBuild> sessionBuilds_;
    std::vector<RescoreCall> rescoreCalls_;
    std::set<std::string> held_;
    std::multiset<std::string> waiting_;
};

}  // namespace testing
}  // namespace talvoro::kit
