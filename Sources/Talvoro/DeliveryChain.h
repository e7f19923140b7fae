#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Concurrency/Future.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainTask.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/CorrectionWatcher.h"
#include "Talvoro/DictationDesktop.h"
#include "Talvoro/HUDController.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/KeptRecordings.h"
#include "Talvoro/Paster.h"
#include "Talvoro/SettingsStore.h"
#include "TalvoroKit/CorrectionLearner.h"
#include "TalvoroKit/PostProcessOptions.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKit/TranscriptionOutput.h"

namespace talvoro {

// A part's text cleaned by post-processing, with the options it was cleaned with.
struct CleanedText {
    kit::PostProcessOptions options;
    std::string text;
};

// One part's transcription, and its text cleaned ahead on the part's own thread with the
// options of the moment the part began: cleaning is the costliest step of a delivery, and a
// long dictation's earlier parts are then cleaned while the user still speaks. The delivery
// cleans a part again only when the settings changed since.
struct PartOutput {
    kit::TranscriptionOutput output;
    CleanedText cleaned;
};

// One part of a dictation being transcribed.
using PartTask = platform::concurrency::DetachedTask<PartOutput>;

// One capture, from the press to its delivery.
struct CaptureContext {
    // The dictation's number.
    std::int64_t id = 0;
    // Absolute times of the press, of the start of the tail (0 until then) and of the
    // recorder's stop (0 until then).
    double pressedAt = 0;
    double releasedAt = 0;
    double capturedAt = 0;
    // The front application at the press.
    std::optional<platform::workspace::RunningApplication> app;
    // One transcription per part, in audio order.
    std::vector<PartTask> segments;
    // Seconds of pause after each part cut while recording.
    std::vector<double> pauses;
    // Samples of the recording already handed to part tasks.
    std::int64_t committed = 0;
    // The capture was a tap and waits for a second one.
    bool awaitingSecondTap = false;
    // The recorder's number for this recording.
    std::int64_t recording = 0;
    // The recorder has reported this recording's first audio.
    bool micLive = false;
    // The start cue has played for the current stretch of this capture.
    bool cuePlayed = false;
    // The text goes onto the clipboard, with a notice, instead of where the keyboard is: a
    // retry chosen in our own window, which could not hand the keyboard back.
    bool toClipboard = false;
};

// The one dictation on offer for another try.
struct FailedDictation {
    // The whole recording, 16 kHz mono.
    std::vector<float> samples;
    platform::time::Clock::TimePoint date{};
    // The error's description, or "Cancelled".
    std::string reason;
    // Cancelled by the user rather than failed in transcription.
    bool cancelled = false;
    // The file name of its kept recording.
    std::optional<std::string> file;

    friend bool operator==(const FailedDictation&, const FailedDictation&) = default;
};

// The dictations on their way from the recorder to the text field: each part is transcribed
// and cleaned on a thread of its own as soon as it is cut, and the dictations are delivered
// one at a time, in the order they were captured, whatever finished transcribing first. A
// delivery joins its parts, pastes the text where the user types, adds it to the history,
// starts the watch for the user's corrections and reports the latency; one that failed is
// offered for another try. The next delivery waits until the target application has read the
// paste from the clipboard.
//
// A part of the dictation controller, which wires it to the capture. It lives on the main
// thread: deliveries resume it there, hold it weakly and do nothing once it is gone.
class DeliveryChain : public std::enable_shared_from_this<DeliveryChain> {
  public:
    // The services and components outlive the chain.
    static std::shared_ptr<DeliveryChain> create(const DictationDesktop& desktop,
                                                 SettingsStore& settings, HistoryStore& history,
                                                 std::shared_ptr<kit::Transcriber> transcriber,
                                                 HUDController& hud, Paster& paster,
                                                 CorrectionWatcher& watcher,
                                                 KeptRecordings& recordings,
                                                 kit::KnownWordPredicate isKnownWord);
    DeliveryChain(const DeliveryChain&) = delete;
    DeliveryChain& operator=(const DeliveryChain&) = delete;
    // Waits for the cleaning's warm-up, whose thread must not outlive what it uses.
    ~DeliveryChain();

    // What the chain asks of its owner, on the main thread; set before the first enqueue.
    // Whether a capture is under way: the panel then shows it, not the transcription.
    std::function<bool()> capturing;
    // Shows a notice to the user for `seconds`.
    std::function<void(const std::string& text, double seconds)> notify;
    // A dictation joined or left the chain.
    std::function<void()> onBusyChanged;
    // A delivery ended and the panel is in line with it: notices held back may show.
    std::function<void()> onSettled;

    // --- Published state (observers hear every assignment, on the main thread) ---
    const platform::concurrency::Published<std::int64_t>& jobsInFlight() const {
        return jobsInFlight_;
    }
    const platform::concurrency::Published<std::optional<std::int64_t>>& lastLatencyMs() const {
        return lastLatencyMs_;
    }
    const platform::concurrency::Published<std::optional<FailedDictation>>& lastFailed() const {
        return lastFailed_;
    }

    // Whether a dictation waits for its delivery.
    bool hasWork() const { return !inFlight_.empty(); }

    // Starts transcribing and cleaning one part, on a thread of its own.
    PartTask startPart(std::vector<float> samples);
    // Cleans a short text once, on a thread of its own, so that the first part does not wait
    // for what the cleaning compiles on first use (the patterns of the protected phrases).
    // Called once.
    void warmUpCleaning();
    // Queues a captured dictation behind the ones before it. `samples` is the whole
    // recording, `file` its kept recording.
    void enqueue(CaptureContext context, std::vector<float> samples, bool interrupted,
                 std::optional<std::string> file);
    // The dictations waiting are transcribed on, but nothing of them is pasted.
    void cancelWaiting();
    // Offers a dictation for another try, in place of the one on offer.
    void offer(FailedDictation failed);
    // Transcribes the dictation on offer again and queues it as dictation `id`; its text goes
    // onto the clipboard instead of being pasted when `toClipboard` is set.
    void retryLastFailed(std::int64_t id, bool toClipboard = false);
    // Settles when the last queued delivery (none: at once) and the work it started are done.
    platform::concurrency::Future<void> done() const;

  private:
    // What a delivery waited for: every part's output in order, or the first error.
    struct Outcome {
        std::vector<kit::TranscriptionOutput> outputs;
        // Each output's text as its part cleaned it.
        std::vector<CleanedText> cleaned;
        std::exception_ptr error;
    };

    DeliveryChain(const DictationDesktop& desktop, SettingsStore& settings, HistoryStore& history,
                  std::shared_ptr<kit::Transcriber> transcriber, HUDController& hud, Paster& paster,
                  CorrectionWatcher& watcher, KeptRecordings& recordings,
                  kit::KnownWordPredicate isKnownWord);

    double now() const;
    static platform::concurrency::MainTask deliveryTask(
        std::weak_ptr<DeliveryChain> weak, std::shared_ptr<platform::concurrency::MainQueue> queue,
        std::shared_ptr<platform::time::Clock> clock, CaptureContext context,
        std::vector<float> samples, bool interrupted, std::optional<std::string> file,
        std::optional<platform::concurrency::Future<void>> previous);
    void deliver(Outcome outcome, std::vector<float> samples, const CaptureContext& context,
                 bool interrupted, std::optional<std::string> file, double transcribedAt);
    void watchForCorrections(const std::string& pasted, const HistoryEntry& entry);

    const platform::log::Logger log_{"com.ostrelbimna.talvoro", "dictation"};
    DictationDesktop desktop_;
    SettingsStore& settings_;
    HistoryStore& history_;
    std::shared_ptr<kit::Transcriber> transcriber_;
    HUDController& hud_;
    Paster& paster_;
    CorrectionWatcher& watcher_;
    KeptRecordings& recordings_;
    kit::KnownWordPredicate isKnownWord_;

    platform::concurrency::Published<std::int64_t> jobsInFlight_{0};
    platform::concurrency::Published<std::optional<std::int64_t>> lastLatencyMs_;
    platform::concurrency::Published<std::optional<FailedDictation>> lastFailed_;

    std::set<std::int64_t> inFlight_;
    std::set<std::int64_t> cancelled_;
    std::optional<platform::concurrency::Future<void>> chain_;
    std::optional<platform::concurrency::Future<void>> cleaningWarmUp_;
};

}  // namespace talvoro
