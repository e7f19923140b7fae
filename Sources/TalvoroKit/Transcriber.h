#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/TranscriberBoosting.h"
#include "TalvoroKit/TranscriberEngine.h"
#include "TalvoroKit/TranscriberError.h"
#include "TalvoroKit/TranscriberLoadState.h"
#include "TalvoroKit/TranscriberText.h"
#include "TalvoroKit/TranscriptionOutput.h"
#include "TalvoroKit/VocabularyEntry.h"

namespace talvoro::kit {

// The kit's front over the speech engine: it loads one dictation model, reports the load's
// progress, keeps the recognizer warm and turns 16 kHz mono samples into a transcription.
//
// An actor: its calls run one at a time, and callers wait for the result. While a call waits on
// the engine (a download, a model load, a recognition), the actor is released and other calls
// run, so a part can be transcribed by the installed recognizer while a new model loads, and a
// newer load request overtakes an older one: the older ends quietly, without report or error,
// at its next look after a wait. State read before such a wait is read again after it.
//
// With the user's vocabulary set, a boosting session of the engine listens for the user's terms
// in each part and proposes swaps, of which the transcriber applies those whose heard words
// already resemble the term. Sessions are built while the actor is released; a newer
// vocabulary overtakes an older one's build, whose session is then dropped.
//
// Time (the idle test of prewarm(), the spacing of boosting retries, the figures of an output)
// is read from the platform clock that was current when the transcriber was made.
class Transcriber : public TranscriberText, public TranscriberBoosting {
  public:
    // Receives load states from the transcriber and from the engine's download progress, on
    // any thread and possibly at once: it hands the state to its owner's thread itself.
    using ProgressCallback = std::function<void(const TranscriberLoadState&)>;

    // Samples per second of the audio transcribed.
    static constexpr int sampleRate = 16000;

    // A transcriber over the engine itself; nothing is loaded or started.
    Transcriber();
    // A transcriber over the given engine.
    explicit Transcriber(std::shared_ptr<TranscriberEngine> engine);
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;
    // Stops the CTC model load and the boosting rebuilds still running and waits for them.
    // No other call may be in progress or follow.
    ~Transcriber();

    // The model whose recognizer is installed.
    std::optional<SpeechModel> currentModel();

    // Loads the model and installs its recognizer, reporting loading (files present) or
    // downloading 0, then downloading with twice the engine's fraction (at most 1) and
    // compiling while the engine works (never when the files were present), then warming
    // and ready. Reloading the installed model reports ready at once. A load overtaken by a
    // newer one, or whose task was cancelled, returns without further report; if it had
    // installed its recognizer already, that one stays. The engine's download and load errors
    // are thrown unchanged, and then nothing installed changes. A model this platform does
    // not run loads the one that runs in its place (SpeechModel::runsAs), and counts as the
    // model chosen.
    void load(SpeechModel model, const ProgressCallback& progress);

    // Transcribes one part: audio under one second is padded with silence to one second, and
    // every part starts from a fresh decoder state. Throws TranscriberError::notReady() when
    // no model is installed, and the recognizer's errors unchanged.
    TranscriptionOutput transcribe(std::vector<float> samples);

    // A silent one-second run when the recognizer has been idle for more than 3 s, so that the
    // first part of a dictation finds it warm. Never throws; does nothing with no model.
    void prewarm();

    // Takes the user's dictionary: its cleaned entries serve the canonical casing and the safety
    // check at once, and a boosting session is built for them over the CTC models, which are
    // fetched and loaded on first need and kept from then on (callers at the same time share
    // one load). The previous session serves until the new one is ready; a call overtaken by
    // a newer one drops its session or failure quietly. An empty dictionary removes the
    // session; one equal to the current one, cleaned, with a session installed, changes
    // nothing. Never throws: a failed build is logged, leaves no session, and is tried again
    // from a transcription at most once every 900 s.
    void setVocabulary(std::vector<VocabularyEntry> entries);

    // Whether a boosting session is installed.
    bool isBoosting();

    // An audio file as 16 kHz mono samples, through a fresh engine converter (default target,
    // no diagnostics); its errors are thrown unchanged.
    static std::vector<float> loadAudioFile(const std::filesystem::path& file);

  private:
    // The transcription path of transcribe(), the load's warm-up and prewarm(); runs isolated.
    TranscriptionOutput transcribeSamples(std::vector<float> samples);
    // A newer load request arrived, or the calling task was cancelled, while `model` loaded.
    bool isSuperseded(SpeechModel model) const;

    // The CTC models, loaded once and shared: a caller arriving while a load runs waits for
    // that load. A failed load is tried afresh by the next caller. Runs isolated.
    std::shared_ptr<const TranscriberEngine::SpottingModels> loadCtcModels();

    // Where vocabulary boosting takes part in a transcription. Without a boosting session
    // each does nothing.
    // Starts a rebuild of a failed boosting session in the background when one is due.
    void retryBoostingIfDue();
    // Applies the session's safe swaps to `text`, adding the replacement words to
    // `boostedTerms`.
    void applyVocabularyBoosting(std::string& text, const sonavex::ASRResult& result,
                                 std::span<const float> samples,
                                 std::vector<std::string>& boostedTerms);
    // Runs the session once on the silent warm-up audio.
    void warmBoostingSession(std::span<const float> samples);

    platform::concurrency::ActorExecutor executor_;
    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "transcriber"};
    const std::shared_ptr<TranscriberEngine> engine_;
    const std::shared_ptr<platform::time::Clock> clock_;

    // The installed recognizer and its model.
    std::shared_ptr<TranscriberEngine::Recognizer> asr_;
    std::optional<SpeechModel> loadedModel_;
    // The model of the most recent load request.
    std::optional<SpeechModel> loadingModel_;
    // When a recognition last started; the distant past at first.
    platform::time::Clock::TimePoint lastInference_ = platform::time::Clock::TimePoint::min();

    using CtcLoad =
        platform::concurrency::Task<std::shared_ptr<const TranscriberEngine::SpottingModels>>;

    // Dictation's rescorer settings, made once.
    const sonavex::VocabularyRescorerConfig dictationRescorerConfig_ =
        makeDictationRescorerConfig();
    // The user's cleaned vocabulary; its terms are cased canonically in every transcript.
    std::vector<VocabularyEntry> vocabulary_;
    // The key of the vocabulary whose session was last asked for.
    std::vector<std::string> vocabularyKey_;
    // Counts accepted vocabulary changes; a build that ends under an older one is dropped.
    std::uint64_t vocabularyGeneration_ = 0;
    // Session builds started and not yet finished.
    int vocabularyUpdatesInFlight_ = 0;
    // The CTC models once loaded, and the load while one runs.
    std::shared_ptr<const TranscriberEngine::SpottingModels> ctcModels_;
    std::shared_ptr<CtcLoad> ctcLoad_;
    // The installed boosting session.
    std::shared_ptr<TranscriberEngine::BoostingSession> boosting_;
    // When a failed build was last retried; the distant past at first.
    platform::time::Clock::TimePoint lastBoostingRetry_ = platform::time::Clock::TimePoint::min();

    // Work of the transcriber's own that outlives the call that started it (the CTC load, the
    // rebuilds) follows this, not the caller's cancellation; tear-down stops it.
    std::stop_source lifetime_;
    // The rebuilds started, each with a flag it sets when done. Declared last: they are
    // waited for while everything they use still exists.
    struct Rebuild {
        std::shared_ptr<std::atomic<bool>> finished;
        platform::concurrency::Task<void> task;
    };
    std::vector<Rebuild> rebuilds_;
};

}  // namespace talvoro::kit
