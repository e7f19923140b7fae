/*
 * Wraps a transcriber engine so that a test can pause, fail and observe the work going through it.
 * Loads consult a shared block of controls before they reach the inner engine, and recognizers and
 * boosting sessions are wrapped so that they work on the same block. Test threads change it while
 * engine threads read it, so every access takes its one mutex, which is never kept across a call
 * into the inner engine. A hold or failure has to be set before the work reaches its check; work
 * already past it runs on.
 */
#include "TalvoroTestSupport/ControlledEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "TalvoroKit/SonavexTranscriberEngine.h"

namespace talvorotests {

// The level is worked out once and captured by value, so the matcher doesn't depend on the word's
// memory later. One sample within 1e-6 of the level is enough, and empty audio never matches.
ControlledEngine::AudioMatch ControlledEngine::hearing(std::string_view word) {
    const float level = testsupport::speech::amplitude(word);
    return [level](std::span<const float> samples) {
        return std::any_of(samples.begin(), samples.end(),
                           [level](float sample) { return std::fabs(sample - level) < 1e-6f; });
    };
}

using talvoro::kit::TranscriberEngine;

class ControlledEngine::ControlledRecognizer final : public TranscriberEngine::Recognizer {
  public:
    ControlledRecognizer(std::shared_ptr<Recognizer> inner, std::shared_ptr<Controls> controls)
        : inner_(std::move(inner)), controls_(std::move(controls)) {}

    int decoderLayerCount() override { return inner_->decoderLayerCount(); }

    sonavex::ASRResult transcribe(std::span<const float> samples,
                                  sonavex::TdtDecoderState& decoderState) override {
        // Declared outside the lock's scope so that its destructor runs after the lock is gone, on
        // a throw too. The destructor takes the same non-recursive mutex and would otherwise
        // deadlock.
        const EndRecord ended(*controls_, samples);
        {
            std::unique_lock lock(controls_->mutex);
            // The matcher runs with the mutex held, so it must not call back into the engine's
            // controls.
            if (controls_->holdMatch && controls_->holdMatch(samples)) {
                ++controls_->heldTranscriptions;
                controls_->changed.notify_all();
                // Only an empty holdMatch ends this wait. Replacing the matcher with another keeps
                // the transcription held, even if the new one would not match its audio.
                controls_->changed.wait(lock, [this] { return !controls_->holdMatch; });
                --controls_->heldTranscriptions;
            }
            // After the hold, so that a held transcription fails when it is let go.
            if (controls_->failMatch && controls_->failMatch(samples)) {
                std::rethrow_exception(controls_->transcriptionFailure);
            }
        }
        return inner_->transcribe(samples, decoderState);
    }

  private:
    // Records the transcription as ended however it leaves, with text or by throwing.
    class EndRecord {
      public:
        EndRecord(Controls& controls, std::span<const float> samples)
            : controls_(controls), samples_(samples) {}
        ~EndRecord() {
            const std::lock_guard lock(controls_.mutex);
            // Copies the samples, because the span only borrows the caller's memory and the record
            // outlives the call.
            controls_.ended.emplace_back(samples_.begin(), samples_.end());
            controls_.changed.notify_all();
        }
        EndRecord(const EndRecord&) = delete;
        EndRecord& operator=(const EndRecord&) = delete;

      private:
        Controls& controls_;
        std::span<const float> samples_;
    };

    std::shared_ptr<Recognizer> inner_;
    std::shared_ptr<Controls> controls_;
};

ControlledEngine::ControlledEngine(std::shared_ptr<TranscriberEngine> inner)
    : inner_(inner ? std::move(inner)
                   : std::make_shared<talvoro::kit::SonavexTranscriberEngine>(
                         talvoro::kit::SonavexTranscriberEngine::ModelForm::compiledModels)) {}

void ControlledEngine::holdLoads() {
    std::lock_guard lock(controls_->mutex);
    controls_->holdLoads = true;
}

// The flag changes under the mutex, so a load can't miss the notification between testing the flag
// and going to sleep.
void ControlledEngine::releaseLoads() {
    std::lock_guard lock(controls_->mutex);
    controls_->holdLoads = false;
    controls_->changed.notify_all();
}

// Stays in force for every later load until replaced; a null error turns it off. It doesn't
// release held loads, which meet the error once they stop waiting.
void ControlledEngine::failLoads(std::exception_ptr error) {
    std::lock_guard lock(controls_->mutex);
    controls_->loadFailure = std::move(error);
}

std::size_t ControlledEngine::heldLoads() const {
    std::lock_guard lock(controls_->mutex);
    return controls_->heldLoads;
}

void ControlledEngine::holdTranscriptions(AudioMatch match) {
    std::lock_guard lock(controls_->mutex);
    controls_->holdMatch = std::move(match);
}

void ControlledEngine::releaseTranscriptions() {
    std::lock_guard lock(controls_->mutex);
    controls_->holdMatch = nullptr;
    controls_->changed.notify_all();
}

// Matcher and error change under one lock, so a transcription never sees one without the other.
// The error must not be null while a matcher is set, since it is rethrown as it stands.
void ControlledEngine::failTranscriptions(AudioMatch match, std::exception_ptr error) {
    std::lock_guard lock(controls_->mutex);
    controls_->failMatch = std::move(match);
    controls_->transcriptionFailure = std::move(error);
}

std::size_t ControlledEngine::heldTranscriptions() const {
    std::lock_guard lock(controls_->mutex);
    return controls_->heldTranscriptions;
}

// Looks through everything ended since this engine was made, so audio that ended before the call
// returns true at once. A second transcription of the same audio therefore can't be told from the
// first.
bool ControlledEngine::waitForEndedTranscription(const AudioMatch& match) const {
    std::unique_lock lock(controls_->mutex);
    return controls_->changed.wait_for(lock, std::chrono::seconds(60), [&] {
        return std::any_of(controls_->ended.begin(), controls_->ended.end(),
                           [&](const std::vector<float>& samples) { return match(samples); });
    });
}

std::filesystem::path ControlledEngine::defaultModelsDirectory(sonavex::Repo repo) {
    return inner_->defaultModelsDirectory(repo);
}

bool ControlledEngine::modelsExist(const std::filesystem::path& folder,
                                   sonavex::AsrModelVersion version,
                                   sonavex::ParakeetEncoderPrecision precision) {
    return inner_->modelsExist(folder, version, precision);
}

// Downloads bypass the controls: holdLoads() and failLoads() act on load() alone.
std::filesystem::path ControlledEngine::download(sonavex::AsrModelVersion version,
                                                 sonavex::ParakeetEncoderPrecision precision,
                                                 const sonavex::DownloadProgressHandler& progress) {
    return inner_->download(version, precision, progress);
}

std::shared_ptr<const TranscriberEngine::Models> ControlledEngine::load(
    const std::filesystem::path& folder, sonavex::AsrModelVersion version,
    sonavex::ParakeetEncoderPrecision precision, const sonavex::DownloadProgressHandler& progress) {
    {
        std::unique_lock lock(controls_->mutex);
        // Counted even without a hold, but then the count rises and falls under one lock and
        // heldLoads() can't see it.
        ++controls_->heldLoads;
        controls_->changed.notify_all();
        // A cancelled load stops waiting, as a load waiting on the network would.
        controls_->changed.wait(lock, platform::concurrency::currentCancellationToken(),
                                [this] { return !controls_->holdLoads; });
        // Reached after a release and after a cancellation alike, so a cancelled load still meets
        // the failure check and, without a failure, goes on to the inner engine.
        --controls_->heldLoads;
        if (controls_->loadFailure) {
            std::rethrow_exception(controls_->loadFailure);
        }
    }
    return inner_->load(folder, version, precision, progress);
}

std::shared_ptr<TranscriberEngine::Recognizer> ControlledEngine::makeRecognizer(
    const Models& models) {
    // Sharing the controls lets one hold cover all recognizers, and keeps the block alive for a
    // recognizer that outlives the engine.
    return std::make_shared<ControlledRecognizer>(inner_->makeRecognizer(models), controls_);
}

std::filesystem::path ControlledEngine::downloadCtcModels(sonavex::CtcModelVariant variant) {
    return inner_->downloadCtcModels(variant);
}

std::shared_ptr<const TranscriberEngine::SpottingModels> ControlledEngine::loadCtcModels(
    const std::filesystem::path& folder, sonavex::CtcModelVariant variant) {
    return inner_->loadCtcModels(folder, variant);
}

class ControlledEngine::RecordingSession final : public BoostingSession {
  public:
    RecordingSession(std::shared_ptr<BoostingSession> inner, std::string name,
                     std::shared_ptr<Controls> controls)
        : inner_(std::move(inner)), name_(std::move(name)), controls_(std::move(controls)) {}

    std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput> rescore(
        std::string_view text, std::span<const sonavex::TokenTiming> tokenTimings,
        std::span<const float> audioSamples) override {
        {
            const std::lock_guard lock(controls_->mutex);
            // Recorded before the inner call, so a rescoring that throws or returns nothing is
            // listed too. A session used twice appears twice.
            controls_->rescored.push_back(name_);
        }
        return inner_->rescore(text, tokenTimings, audioSamples);
    }

  private:
    std::shared_ptr<BoostingSession> inner_;
    std::string name_;
    std::shared_ptr<Controls> controls_;
};

std::shared_ptr<TranscriberEngine::BoostingSession> ControlledEngine::makeBoostingSession(
    sonavex::CustomVocabularyContext vocabulary, const SpottingModels& models,
    const sonavex::VocabularyRescorerConfig& config) {
    // Read before the vocabulary is moved away below. Terms "alpha" and "beta" give "alpha"; no
    // terms give an empty name.
    std::string name = vocabulary.terms.empty() ? std::string() : vocabulary.terms.front().text();
    auto session = inner_->makeBoostingSession(std::move(vocabulary), models, config);
    {
        const std::lock_guard lock(controls_->mutex);
        // Reached only if the inner engine built the session, so a build that throws leaves no
        // entry. The name is copied here because the wrapper still needs it.
        controls_->built.push_back(name);
    }
    return std::make_shared<RecordingSession>(std::move(session), std::move(name), controls_);
}

// Returns a copy made under the lock, so the caller can read it while other threads add sessions.
std::vector<std::string> ControlledEngine::builtSessions() const {
    const std::lock_guard lock(controls_->mutex);
    return controls_->built;
}

std::vector<std::string> ControlledEngine::rescoringSessions() const {
    const std::lock_guard lock(controls_->mutex);
    return controls_->rescored;
}

}  // namespace talvorotests
