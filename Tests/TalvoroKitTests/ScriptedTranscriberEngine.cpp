/*
 * Plays the transcriber's engine from the public script fields and logs what it was asked. A step
 * typically records its call, waits in pass() if the test holds it, throws the scripted failure if
 * there is one, and otherwise returns a scripted value. Models, recognizers and sessions are small
 * objects that carry a version, variant or number from one step to the next. One mutex guards the
 * records and the holds, and one condition variable serves both the held calls and the test
 * waiting for them. The script fields are read without that mutex, so a test sets them before the
 * calls that read them begin.
 */
#include "TalvoroKitTests/ScriptedTranscriberEngine.h"

#include <utility>

namespace talvoro::kit::testing {
namespace {

std::string nameOf(sonavex::AsrModelVersion version) {
    return std::string(sonavex::toString(version));
}

std::string nameOf(sonavex::ParakeetEncoderPrecision precision) {
    return std::string(sonavex::toString(precision));
}

// The folder the scripted engine gives a version: a name, never a place on disk.
std::filesystem::path folderOf(sonavex::AsrModelVersion version) {
    return std::filesystem::path("/scripted/models") / nameOf(version);
}

// Carries the version through the engine interface, which hands the models around as the base
// type; makeRecognizer() casts back to read it.
class ScriptedModels final : public TranscriberEngine::Models {
  public:
    explicit ScriptedModels(sonavex::AsrModelVersion version) : version(version) {}
    const sonavex::AsrModelVersion version;
};

class ScriptedSpottingModels final : public TranscriberEngine::SpottingModels {
  public:
    explicit ScriptedSpottingModels(sonavex::CtcModelVariant variant) : variant(variant) {}
    const sonavex::CtcModelVariant variant;
};

// Names the step for holding only. It leaves out the precision, which the recorded call does
// include, so a hold stops the version's downloads at any precision.
std::string downloadStep(sonavex::AsrModelVersion version) {
    return "download " + nameOf(version);
}

const std::string ctcDownloadStep = "downloadCtcModels";

// Uses the first term alone. A session for Anna and Bob is held under "makeBoostingSession Anna",
// while its recorded call also has the variant and the full list "Anna,Bob".
std::string sessionStep(const std::string& term) {
    return "makeBoostingSession " + term;
}

// Accepts a state only if nothing has been decoded into it: the three carried values are unset,
// and both arrays exist, have the layer count as their first dimension and hold nothing but zeros.
bool isFresh(const sonavex::TdtDecoderState& state, int layers) {
    if (state.lastToken || state.predictorOutput || state.timeJump || !state.hiddenState ||
        !state.cellState) {
        return false;
    }
    for (const auto* array : {state.hiddenState.get(), state.cellState.get()}) {
        // The empty check has to come first, since front() on an empty shape is undefined.
        if (array->shape().empty() || array->shape().front() != layers) {
            return false;
        }
        for (std::int64_t index = 0; index < array->count(); ++index) {
            if (array->value(index) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Refers back to the engine for its script and records, so the engine must outlive every
// recognizer it made.
class ScriptedTranscriberEngine::ScriptedRecognizer final : public TranscriberEngine::Recognizer {
  public:
    ScriptedRecognizer(ScriptedTranscriberEngine& engine, sonavex::AsrModelVersion version)
        : engine_(engine), version_(version) {}

    int decoderLayerCount() override {
        engine_.record("decoderLayerCount " + nameOf(version_));
        return engine_.decoderLayers;
    }

    sonavex::ASRResult transcribe(std::span<const float> samples,
                                  sonavex::TdtDecoderState& decoderState) override {
        engine_.record("transcribe " + nameOf(version_) + " " + std::to_string(samples.size()));
        // Must run before lastToken is set below, or every state would look used. The samples are
        // copied because the span only borrows the caller's buffer. A call that goes on to fail is
        // recorded too.
        engine_.recordRecognition({version_, std::vector<float>(samples.begin(), samples.end()),
                                   isFresh(decoderState, engine_.decoderLayers)});
        // Advances the state as a real decoder would, so that a state handed on to the next
        // part would show.
        decoderState.lastToken = 7;
        // The entry stays in the map after the throw, so the version keeps failing until the test
        // removes it.
        if (const auto failure = engine_.recognizerFailures.find(version_);
            failure != engine_.recognizerFailures.end()) {
            std::rethrow_exception(failure->second);
        }
        return engine_.recognize(version_, samples);
    }

  private:
    ScriptedTranscriberEngine& engine_;
    const sonavex::AsrModelVersion version_;
};

class ScriptedTranscriberEngine::ScriptedSession final : public TranscriberEngine::BoostingSession {
  public:
    ScriptedSession(ScriptedTranscriberEngine& engine, int number)
        : engine_(engine), number_(number) {}

    std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput> rescore(
        std::string_view text, std::span<const sonavex::TokenTiming> tokenTimings,
        std::span<const float> audioSamples) override {
        // Copies the text, timings and samples, so the record stays valid after the caller's
        // buffers are gone.
        RescoreCall call{
            number_, std::string(text),
            std::vector<sonavex::TokenTiming>(tokenTimings.begin(), tokenTimings.end()),
            std::vector<float>(audioSamples.begin(), audioSamples.end())};
        // record() locks the same non-recursive mutex, so it has to be called outside the locked
        // block below.
        engine_.record("rescore " + std::to_string(number_) + " " + call.text);
        {
            std::lock_guard lock(engine_.mutex_);
            engine_.rescoreCalls_.push_back(call);
        }
        // Runs the script without the lock, so the script may itself read calls() or
        // rescoreCalls() without a deadlock.
        return engine_.rescore(call);
    }

  private:
    ScriptedTranscriberEngine& engine_;
    const int number_;
};

// Only stops calls that reach pass() afterwards, so a test holds a step before starting the work.
// Holding twice still needs a single release, as held_ is a set.
void ScriptedTranscriberEngine::hold(const std::string& step) {
    std::lock_guard lock(mutex_);
    held_.insert(step);
}

void ScriptedTranscriberEngine::release(const std::string& step) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(step);
    }
    // Wakes everyone because calls held at different steps and the waiting test share this
    // condition variable; waking just one could pick a thread whose condition is still false.
    changed_.notify_all();
}

// Lets a step through at once unless it is held. A held call first enters itself in waiting_ and
// wakes waitUntilHeld(), then sleeps until the step is released. There is no time limit here, so
// the test must release what it holds. Callers must not own mutex_.
void ScriptedTranscriberEngine::pass(const std::string& step) {
    std::unique_lock lock(mutex_);
    if (held_.contains(step)) {
        const auto waiting = waiting_.insert(step);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_.contains(step); });
        // Erases by iterator to remove this call's own entry; erasing by name would also drop
        // other calls waiting at the same step.
        waiting_.erase(waiting);
    }
}

bool ScriptedTranscriberEngine::waitUntilHeld(const std::string& step,
                                              std::chrono::milliseconds safetyLimit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a call that got to the hold earlier is noticed
    // at once.
    return changed_.wait_for(lock, safetyLimit, [&] { return waiting_.contains(step); });
}

void ScriptedTranscriberEngine::holdDownload(sonavex::AsrModelVersion version) {
    hold(downloadStep(version));
}

void ScriptedTranscriberEngine::releaseDownload(sonavex::AsrModelVersion version) {
    release(downloadStep(version));
}

bool ScriptedTranscriberEngine::waitUntilDownloadHeld(sonavex::AsrModelVersion version,
                                                      std::chrono::milliseconds safetyLimit) {
    return waitUntilHeld(downloadStep(version), safetyLimit);
}

void ScriptedTranscriberEngine::holdCtcDownload() {
    hold(ctcDownloadStep);
}

void ScriptedTranscriberEngine::releaseCtcDownload() {
    release(ctcDownloadStep);
}

bool ScriptedTranscriberEngine::waitUntilCtcDownloadHeld(std::chrono::milliseconds safetyLimit) {
    return waitUntilHeld(ctcDownloadStep, safetyLimit);
}

void ScriptedTranscriberEngine::holdSessionBuild(const std::string& term) {
    hold(sessionStep(term));
}

void ScriptedTranscriberEngine::releaseSessionBuild(const std::string& term) {
    release(sessionStep(term));
}

bool ScriptedTranscriberEngine::waitUntilSessionBuildHeld(const std::string& term,
                                                          std::chrono::milliseconds safetyLimit) {
    return waitUntilHeld(sessionStep(term), safetyLimit);
}

// Returns a copy taken under the lock, so a test can look through it while engine calls on other
// threads add more.
std::vector<std::string> ScriptedTranscriberEngine::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecognitionCall> ScriptedTranscriberEngine::recognitions() const {
    std::lock_guard lock(mutex_);
    return recognitions_;
}

std::vector<SessionBuild> ScriptedTranscriberEngine::sessionBuilds() const {
    std::lock_guard lock(mutex_);
    return sessionBuilds_;
}

std::vector<RescoreCall> ScriptedTranscriberEngine::rescoreCalls() const {
    std::lock_guard lock(mutex_);
    return rescoreCalls_;
}

void ScriptedTranscriberEngine::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void ScriptedTranscriberEngine::recordRecognition(RecognitionCall call) {
    std::lock_guard lock(mutex_);
    recognitions_.push_back(std::move(call));
}

std::filesystem::path ScriptedTranscriberEngine::defaultModelsDirectory(sonavex::Repo repo) {
    record("defaultModelsDirectory " + std::string(sonavex::folderName(repo)));
    return std::filesystem::path("/scripted/cache") / std::string(sonavex::folderName(repo));
}

bool ScriptedTranscriberEngine::modelsExist(const std::filesystem::path& folder,
                                            sonavex::AsrModelVersion version,
                                            sonavex::ParakeetEncoderPrecision precision) {
    record("modelsExist " + folder.string() + " " + nameOf(version) + " " + nameOf(precision));
    // The answer depends on the version alone; the folder and precision are only recorded.
    return cached.contains(version);
}

std::filesystem::path ScriptedTranscriberEngine::download(
    sonavex::AsrModelVersion version, sonavex::ParakeetEncoderPrecision precision,
    const sonavex::DownloadProgressHandler& progress) {
    // Recorded before the hold, so calls() already lists a download that is still held open.
    record("download " + nameOf(version) + " " + nameOf(precision));
    pass(downloadStep(version));
    // Runs once the hold is over and before any progress is reported, with the mutex free.
    if (duringDownload) {
        duringDownload(version);
    }
    // Indexing adds an empty list for a version without a script, so such a download reports no
    // progress.
    for (const auto& value : downloadProgress[version]) {
        progress(value);
    }
    // Checked after the progress values, which lets a test script a download that gets partway and
    // then fails.
    if (const auto failure = downloadFailures.find(version); failure != downloadFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return folderOf(version);
}

std::shared_ptr<const TranscriberEngine::Models> ScriptedTranscriberEngine::load(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    sonavex::ParakeetEncoderPrecision precision, const sonavex::DownloadProgressHandler& progress) {
    record("load " + folder.string() + " " + nameOf(version) + " " + nameOf(precision));
    for (const auto& value : loadProgress[version]) {
        progress(value);
    }
    if (const auto failure = loadFailures.find(version); failure != loadFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return std::make_shared<const ScriptedModels>(version);
}

std::shared_ptr<TranscriberEngine::Recognizer> ScriptedTranscriberEngine::makeRecognizer(
    const Models& models) {
    // Casting a reference throws std::bad_cast if the models did not come from load().
    const auto version = dynamic_cast<const ScriptedModels&>(models).version;
    record("makeRecognizer " + nameOf(version));
    if (const auto failure = installFailures.find(version); failure != installFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return std::make_shared<ScriptedRecognizer>(*this, version);
}

std::filesystem::path ScriptedTranscriberEngine::downloadCtcModels(
    sonavex::CtcModelVariant variant) {
    record("downloadCtcModels " + std::string(sonavex::toString(variant)));
    pass(ctcDownloadStep);
    // Read after the hold ends, so a held download still fails when this is set.
    if (ctcDownloadFailure) {
        std::rethrow_exception(ctcDownloadFailure);
    }
    return std::filesystem::path("/scripted/ctc") / std::string(sonavex::toString(variant));
}

std::shared_ptr<const TranscriberEngine::SpottingModels> ScriptedTranscriberEngine::loadCtcModels(
    const std::filesystem::path& folder, sonavex::CtcModelVariant variant) {
    record("loadCtcModels " + folder.string() + " " + std::string(sonavex::toString(variant)));
    if (ctcLoadFailure) {
        std::rethrow_exception(ctcLoadFailure);
    }
    return std::make_shared<const ScriptedSpottingModels>(variant);
}

std::shared_ptr<TranscriberEngine::BoostingSession> ScriptedTranscriberEngine::makeBoostingSession(
    sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
    const sonavex::VocabularyRescorerConfig& config) {
    const auto variant = dynamic_cast<const ScriptedSpottingModels&>(models).variant;
    std::string terms;
    for (const auto& term : vocabulary.terms) {
        terms += (terms.empty() ? "" : ",") + term.text();
    }
    record("makeBoostingSession " + std::string(sonavex::toString(variant)) + " " + terms);
    // Copied now because the vocabulary is moved into the record below. The check keeps front()
    // from being called on an empty list.
    const std::string first = vocabulary.terms.empty() ? "" : vocabulary.terms.front().text();
    int number = 0;
    {
        std::lock_guard lock(mutex_);
        // Taking the number and adding the build under one lock makes the number the build's index
        // in sessionBuilds_, so the third build gets 2. A build that fails below keeps its number,
        // so sessions may skip some.
        number = static_cast<int>(sessionBuilds_.size());
        sessionBuilds_.push_back({number, std::move(vocabulary), config});
    }
    // Has to be outside the block above: pass() locks the mutex itself.
    pass(sessionStep(first));
    if (const auto failure = sessionFailures.find(first); failure != sessionFailures.end()) {
        std::rethrow_exception(failure->second);
    }
    return std::make_shared<ScriptedSession>(*this, number);
}

}  // namespace talvoro::kit::testing
