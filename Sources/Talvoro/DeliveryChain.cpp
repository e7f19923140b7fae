/*
 * Turns recorded samples into delivered text: the parts are transcribed and cleaned in detached
 * tasks, then joined, pasted or copied, and added to the history on the main queue. enqueue starts
 * one coroutine per dictation, which awaits its own parts and then the future of the dictation
 * enqueued before it, so a short dictation cannot overtake a long one. deliver does the rest for
 * one dictation in a single run without suspending, and its paths end by updating the busy state
 * kept in inFlight_. A failed dictation is held in lastFailed_ with its samples, from which
 * retryLastFailed builds a new one.
 */
#include "Talvoro/DeliveryChain.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Text/NumberFormatting.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/ClipboardCopy.h"
#include "Talvoro/DictationTime.h"
#include "Talvoro/FocusHandBack.h"
#include "TalvoroKit/TextPostProcessor.h"

namespace talvoro {

using dictationtime::milliseconds;
using platform::concurrency::Future;
using platform::concurrency::MainTask;
using platform::concurrency::Promise;
using platform::log::LogType;

std::shared_ptr<DeliveryChain> DeliveryChain::create(
    const DictationDesktop& desktop, SettingsStore& settings, HistoryStore& history,
    std::shared_ptr<kit::Transcriber> transcriber, HUDController& hud, Paster& paster,
    CorrectionWatcher& watcher, KeptRecordings& recordings, kit::KnownWordPredicate isKnownWord) {
    // The object must be owned by a shared_ptr before enqueue is called, because weak_from_this()
    // there gives the delivery coroutine its way back to the chain.
    return std::shared_ptr<DeliveryChain>(
        new DeliveryChain(desktop, settings, history, std::move(transcriber), hud, paster, watcher,
                          recordings, std::move(isKnownWord)));
}

DeliveryChain::DeliveryChain(const DictationDesktop& desktop, SettingsStore& settings,
                             HistoryStore& history, std::shared_ptr<kit::Transcriber> transcriber,
                             HUDController& hud, Paster& paster, CorrectionWatcher& watcher,
                             KeptRecordings& recordings, kit::KnownWordPredicate isKnownWord)
    : desktop_(desktop),
      settings_(settings),
      history_(history),
      transcriber_(std::move(transcriber)),
      hud_(hud),
      paster_(paster),
      watcher_(watcher),
      recordings_(recordings),
      isKnownWord_(std::move(isKnownWord)) {}

double DeliveryChain::now() const {
    return dictationtime::absoluteNow(*desktop_.clock);
}

// Answers the future of the dictation enqueued last, which covers those before it since each
// awaits its predecessor. Dictations enqueued after the call are not covered. Before the first one
// the future is already fulfilled, so callers need no special case.
Future<void> DeliveryChain::done() const {
    if (chain_) {
        return *chain_;
    }
    Promise<void> none;
    none.setValue();
    return none.future();
}

// The task captures its own copies of what it uses and never touches the chain, so it can outlive
// it. The settings are read when the part starts.
PartTask DeliveryChain::startPart(std::vector<float> samples) {
    return platform::concurrency::startDetached(
        [transcriber = transcriber_, recognizer = desktop_.languageRecognizer,
         options = settings_.value().postProcessOptions(), samples = std::move(samples)]() mutable {
            PartOutput part{transcriber->transcribe(std::move(samples)), {}};
            // Post-processing is pure and the recognizer may be called from any thread.
            part.cleaned.text =
                kit::TextPostProcessor::process(part.output.text, options, *recognizer);
            // Kept beside the text so that deliver can tell whether the settings have changed
            // since this part was cleaned.
            part.cleaned.options = std::move(options);
            return part;
        });
}

DeliveryChain::~DeliveryChain() {
    if (cleaningWarmUp_) {
        cleaningWarmUp_->waitFor(std::chrono::minutes(1));
    }
}

// Runs the clean-up once on a throwaway text and drops the result; only the future is kept, for
// the destructor to wait on, at most a minute.
void DeliveryChain::warmUpCleaning() {
    cleaningWarmUp_ =
        platform::concurrency::startDetached([recognizer = desktop_.languageRecognizer,
                                              options = settings_.value().postProcessOptions()] {
            kit::TextPostProcessor::process("Warming up.", options, *recognizer);
        }).future();
}

void DeliveryChain::enqueue(CaptureContext context, std::vector<float> samples, bool interrupted,
                            std::optional<std::string> file) {
    // The identifier goes in before onBusyChanged() runs, so that a listener already sees this
    // dictation as in flight. deliver takes it out again.
    inFlight_.insert(context.id);
    jobsInFlight_.set(static_cast<std::int64_t>(inFlight_.size()));
    onBusyChanged();
    if (!capturing()) {
        hud_.show(HUDModel::Phase::transcribing());
    }
    // chain_ holds only the tail: the new coroutine takes over the old future and its own becomes
    // the tail. With A then B enqueued, B waits for A, and a later C waits for B alone.
    auto previous = std::move(chain_);
    chain_ = deliveryTask(weak_from_this(), desktop_.mainQueue, desktop_.clock, std::move(context),
                          std::move(samples), interrupted, std::move(file), std::move(previous))
                 .start(desktop_.mainQueue);
}

// Only marks the dictations enqueued so far; their transcription runs on and each still takes its
// turn in the chain, where deliver drops it. One enqueued afterwards is not affected.
void DeliveryChain::cancelWaiting() {
    cancelled_.insert(inFlight_.begin(), inFlight_.end());
}

void DeliveryChain::offer(FailedDictation failed) {
    lastFailed_.set(std::move(failed));
}

// A failed dictation must be held when this is called, as it is dereferenced unchecked. The whole
// recording becomes a single part, whatever parts it was first cut into.
void DeliveryChain::retryLastFailed(std::int64_t id, bool toClipboard) {
    FailedDictation failed = std::move(*lastFailed_.value());
    lastFailed_.set(std::nullopt);

    CaptureContext context;
    context.id = id;
    context.toClipboard = toClipboard;
    context.pressedAt = now();
    context.app = desktop_.workspace.frontmostApplication();
    // Copies the samples, because enqueue below still needs them in case this attempt fails too.
    context.segments.push_back(startPart(failed.samples));
    std::optional<std::string> file = failed.file;
    // A recording saved at the first attempt is used again, so a retry does not save the same
    // audio twice.
    if (!file && settings_.value().keepRecordings) {
        file = recordings_.save(failed.samples);
    }
    enqueue(std::move(context), std::move(failed.samples), false, std::move(file));
}

// The queue, the clock and the rest are parameters by value, so they live in the coroutine's frame
// and stay valid across each co_await even when the chain is destroyed meanwhile.
MainTask DeliveryChain::deliveryTask(std::weak_ptr<DeliveryChain> weak,
                                     std::shared_ptr<platform::concurrency::MainQueue> queue,
                                     std::shared_ptr<platform::time::Clock> clock,
                                     CaptureContext context, std::vector<float> samples,
                                     bool interrupted, std::optional<std::string> file,
                                     std::optional<Future<void>> previous) {
    // The parts in order; the first error ends the wait.
    Outcome outcome;
    for (const auto& part : context.segments) {
        try {
            PartOutput output = co_await platform::concurrency::resumeOnMain(queue, part.future());
            outcome.outputs.push_back(std::move(output.output));
            outcome.cleaned.push_back(std::move(output.cleaned));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (outcome.error) {
            break;
        }
    }
    // Taken before the wait for the previous dictation, so that this wait is logged as "clean-up
    // and queue" and not as "resume".
    const double transcribedAt = dictationtime::absoluteNow(*clock);
    // The previous dictation is pasted first, whatever finished transcribing first.
    if (previous) {
        try {
            co_await platform::concurrency::resumeOnMain(queue, *previous);
        } catch (...) {
            // Its own failure is its own.
        }
    }
    std::optional<Future<void>> taken;
    // The strong reference ends with this block, so the wait below does not keep the chain alive.
    // If the chain is already gone, the result is dropped.
    if (const auto self = weak.lock()) {
        self->deliver(std::move(outcome), std::move(samples), context, interrupted, std::move(file),
                      transcribedAt);
        taken = self->paster_.pasteTaken();
    }
    // The next dictation's write to the clipboard would replace this text before the
    // application has read it; the chain goes on once it has.
    if (taken) {
        co_await platform::concurrency::resumeOnMain(queue, *taken);
    }
}

void DeliveryChain::deliver(Outcome outcome, std::vector<float> samples,
                            const CaptureContext& context, bool interrupted,
                            std::optional<std::string> file, double transcribedAt) {
    inFlight_.erase(context.id);
    jobsInFlight_.set(static_cast<std::int64_t>(inFlight_.size()));

    // Run on each way out, after the identifier has left inFlight_. The HUD is hidden only while
    // it still shows the transcribing phase, so that another phase is not cut off.
    const auto finish = [this] {
        onBusyChanged();
        if (!capturing() && inFlight_.empty() &&
            hud_.model().phase.value() == HUDModel::Phase::transcribing()) {
            hud_.hide();
        }
        onSettled();
    };

    // Checked before the error, so that a cancelled dictation which also failed is not offered for
    // a retry.
    if (cancelled_.erase(context.id) > 0) {
        recordings_.remove(file);
        finish();
        return;
    }
    if (outcome.error) {
        const std::string description = platform::Error::from(outcome.error).localizedDescription();
        log_.log(LogType::error, "Transcription failed: " + description);
        lastFailed_.set(
            FailedDictation{std::move(samples), desktop_.clock->now(), description, false, file});
        notify(
            "Transcription failed. Use \"Retry Last Dictation\" in " + desktop_.menuPlace() + ".",
            3.5);
        finish();
        return;
    }
    // The calls of outputs.back() below rely on there being at least one part.
    if (outcome.outputs.empty()) {
        finish();
        return;
    }

    const TalvoroSettings settings = settings_.value();
    const kit::PostProcessOptions options = settings.postProcessOptions();
    std::vector<std::string> texts;
    texts.reserve(outcome.outputs.size());
    // A part is cleaned again from its transcribed text only if the options changed since it
    // started, so that all parts follow the same settings. Both vectors were filled together, so
    // one index fits both.
    for (std::size_t index = 0; index < outcome.outputs.size(); ++index) {
        const CleanedText& cleaned = outcome.cleaned[index];
        texts.push_back(cleaned.options == options
                            ? cleaned.text
                            : kit::TextPostProcessor::process(outcome.outputs[index].text, options,
                                                              *desktop_.languageRecognizer));
    }
    const std::string joined =
        kit::TextPostProcessor::join(texts, context.pauses, options.protectedTerms, isKnownWord_);
    if (joined.empty()) {
        recordings_.remove(file);
        notify("Didn't catch that.", 2.5);
        finish();
        return;
    }

    const double pasteStart = now();
    // The trailing space goes only into the pasted text; the history and the correction watcher
    // get the text without it.
    const std::string pasted = settings.addTrailingSpace ? joined + " " : joined;
    Paster::Outcome pasteOutcome = Paster::Outcome::pasted();
    if (context.toClipboard) {
        copyToClipboard(paster_, desktop_.pasteboard, pasted);
        pasteOutcome =
            Paster::Outcome::clipboardOnly(std::string(FocusHandBack::kOnClipboardMessage));
    } else {
        pasteOutcome = paster_.paste(pasted, settings.restoreClipboard);
    }
    const double pasteEnd = now();

    double audioSeconds = 0;
    for (const auto& output : outcome.outputs) {
        audioSeconds += output.audioSeconds;
    }
    std::int64_t latency = 0;
    if (context.releasedAt > 0) {
        // With release at 50.00 s, capture end 50.10, last part 50.15 to 50.60, resume 50.62 and
        // paste 50.70 to 50.75, the log gives 100 + 50 + 450 + 20 + 80 + 50 = 750 ms. If the last
        // part began before the capture ended, the wait counts as 0 and the figures add up to more
        // than the latency.
        latency = milliseconds(pasteEnd - context.releasedAt);
        lastLatencyMs_.set(latency);
        const auto& last = outcome.outputs.back();
        // The last part is one cut while the user still spoke when the rest was silent: it
        // began before the capture ended and waited for nothing after it.
        const double lastWaited = std::max(0.0, last.startedAt - context.capturedAt);
        log_.log(LogType::defaultType,
                 "Dictated " + platform::text::fixedDecimal(audioSeconds, 1) + "s in " +
                     std::to_string(outcome.outputs.size()) + " part(s), " +
                     std::to_string(latency) + "ms after release: tail " +
                     std::to_string(milliseconds(context.capturedAt - context.releasedAt)) +
                     "ms, last part waited " + std::to_string(milliseconds(lastWaited)) +
                     "ms + ran " + std::to_string(milliseconds(last.finishedAt - last.startedAt)) +
                     "ms, resume " + std::to_string(milliseconds(transcribedAt - last.finishedAt)) +
                     "ms, clean-up and queue " +
                     std::to_string(milliseconds(pasteStart - transcribedAt)) + "ms, paste " +
                     std::to_string(milliseconds(pasteEnd - pasteStart)) + "ms");
    } else {
        // A retried or recovered dictation has no release: the menu's figure is still this
        // dictation's own, from the request to the end of its paste, never the one before's.
        lastLatencyMs_.set(milliseconds(pasteEnd - context.pressedAt));
    }
    // A delivered text ends the offer to retry an earlier failure, but a held dictation marked as
    // cancelled stays on offer.
    if (lastFailed_.value() && !lastFailed_.value()->cancelled) {
        lastFailed_.set(std::nullopt);
    }

    HistoryEntry entry;
    entry.date = desktop_.clock->now();
    entry.text = joined;
    std::string rawText;
    for (const auto& output : outcome.outputs) {
        rawText += (rawText.empty() ? "" : " ") + output.rawText;
    }
    entry.rawText = std::move(rawText);
    if (context.app) {
        entry.appName = context.app->name;
        entry.appBundleID = context.app->identifier;
    }
    entry.model = std::string(outcome.outputs.back().model.rawValue());
    entry.audioSeconds = audioSeconds;
    // Stays 0 for a dictation without a release, though lastLatencyMs_ then holds the time since
    // the request.
    entry.latencyMs = latency;
    entry.recordingFile = file;
    history_.add(entry);

    if (!pasteOutcome.isPasted()) {
        notify(*pasteOutcome.message(), 3.5);
    } else {
        if (interrupted) {
            notify("The microphone changed mid-dictation, so the end may be missing.", 3.5);
        }
        // Comes after the entry was added to the history, since the watcher reports an edit under
        // that entry's identifier.
        watchForCorrections(joined, entry);
    }
    finish();
}

void DeliveryChain::watchForCorrections(const std::string& pasted, const HistoryEntry& entry) {
    if (!settings_.value().learnCorrections || desktop_.accessibility.isSecureEventInputEnabled()) {
        return;
    }
    // Asks for the application in front now, after the paste, and not for context.app, which was
    // noted earlier and may no longer be in front.
    const auto front = desktop_.workspace.frontmostApplication();
    if (!front) {
        return;
    }
    if (front->identifier == std::optional<std::string>(AppIdentity::kIdentifier)) {
        return;
    }
    if (CorrectionWatcher::skippedBundles().contains(front->identifier.value_or(""))) {
        return;
    }
    watcher_.start(pasted, entry.rawText, entry.id.uuidString(), front->processID,
                   front->identifier);
}

}  // namespace talvoro
