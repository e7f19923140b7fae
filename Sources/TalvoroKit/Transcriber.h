#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "TalvoroKit/SpeechModel.h"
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
// Time (the idle test of prewarm(), the figures of an output) is read from the platform clock
// that was current when the transcriber was made.
class Transcriber : public TranscriberText {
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

    // The model whose recognizer is installed.
    std::optional<SpeechModel> currentModel();

    // Loads the model and installs its recognizer, reporting loading (files present) or
    // downloading 0, then downloading with twice the engine's fraction (at most 1) and
    // compiling while the engine works (never when the files were present), then warming
    // and ready. Reloading the installed model reports ready at once. A load overtaken by a
    // newer one, or whose task was cancelled, returns without further report; if it had
    // installed its recognizer already, that one stays. The engine's download and load errors
    // are thrown unchanged, and then nothing installed changes.
    void load(SpeechModel model, const ProgressCallback& progress);

    // Transcribes one part: audio under one second is padded with silence to one second, and
    // every part starts from a fresh decoder state. Throws TranscriberError::notReady() when
    // no model is installed, and the recognizer's errors unchanged.
    TranscriptionOutput transcribe(std::vector<float> samples);

    // A silent one-second run when the recognizer has been idle for more than 3 s, so that the
    // first part of a dictation finds it warm. Never throws; does nothing with no model.
    void prewarm();

    // An audio file as 16 kHz mono samples, through a fresh engine converter (default target,
    // no diagnostics); its errors are thrown unchanged.
    static std::vector<float> loadAudioFile(const std::filesystem::path& file);

  private:
    // The transcription path of transcribe(), the load's warm-up and prewarm(); runs isolated.
    TranscriptionOutput transcribeSamples(std::vector<float> samples);
    // A newer load request arrived, or the calling task was cancelled, while `model` loaded.
    bool isSuperseded(SpeechModel model) const;

    // Where vocabulary boosting takes part in a transcription. Without a boosting session
    // (none is built yet) each does nothing.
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
    // The user's cleaned vocabulary; its terms are cased canonically in every transcript.
    std::vector<VocabularyEntry> vocabulary_;
    // When a recognition last started; the distant past at first.
    platform::time::Clock::TimePoint lastInference_ = platform::time::Clock::TimePoint::min();
};

}  // namespace talvoro::kit
