#include "TalvoroKit/Transcriber.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/Error.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/ReferenceDate.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/TextTrimming.h"
#include "TalvoroKit/SonavexTranscriberEngine.h"

namespace talvoro::kit {
namespace {

using platform::time::Clock;

// The dictation models always come with the 8-bit encoder.
constexpr auto encoderPrecision = sonavex::ParakeetEncoderPrecision::int8;

// A recognizer idle for longer than this is warmed at a key press.
constexpr auto idleBeforePrewarm = std::chrono::seconds(3);

// A failed boosting build is tried again from a transcription at most this often: often
// enough that a passing failure (no network) heals within a quarter of an hour, seldom enough
// that a lasting one costs next to nothing.
constexpr auto boostingRetryInterval = std::chrono::seconds(900);

// The user's words in the log: the system log keeps them private.
constexpr const char* privateValue = "<private>";

double secondsBetween(Clock::TimePoint start, Clock::TimePoint end) {
    return std::chrono::duration<double>(end - start).count();
}

// What the engine's download progress shows while files are fetched. The engine's fraction
// covers downloading and compiling together, the download taking its first half.
std::optional<TranscriberLoadState> downloadReport(const sonavex::DownloadProgress& progress) {
    switch (progress.phase.phaseCase) {
        case sonavex::DownloadPhase::Case::listing:
            return TranscriberLoadState::downloading(0);
        case sonavex::DownloadPhase::Case::downloading:
            if (progress.phase.totalFiles < 1) {
                return std::nullopt;
            }
            return TranscriberLoadState::downloading(std::min(2 * progress.fractionCompleted, 1.0));
        case sonavex::DownloadPhase::Case::compiling:
            return TranscriberLoadState::compiling();
    }
    return std::nullopt;
}

}  // namespace

Transcriber::Transcriber() : Transcriber(std::make_shared<SonavexTranscriberEngine>()) {}

Transcriber::Transcriber(std::shared_ptr<TranscriberEngine> engine)
    : engine_(std::move(engine)), clock_(platform::time::currentClock()) {
    if (!engine_) {
        throw std::invalid_argument("a transcriber needs an engine");
    }
}

Transcriber::~Transcriber() {
    // The CTC load and every rebuild are stopped together; the members then wait for them,
    // the rebuilds first.
    lifetime_.request_stop();
}

std::optional<SpeechModel> Transcriber::currentModel() {
    return executor_.isolated([&] { return loadedModel_; });
}

bool Transcriber::isSuperseded(SpeechModel model) const {
    return loadingModel_ != model || platform::concurrency::isCurrentTaskCancelled();
}

void Transcriber::load(SpeechModel model, const ProgressCallback& progress) {
    executor_.isolated([&] {
        // A load cancelled before it reached the actor never claims it: its thread may start
        // after the load that superseded it, and claiming would make that newer load think it
        // was superseded in turn, so that neither would ever report ready.
        if (platform::concurrency::isCurrentTaskCancelled()) {
            return;
        }
        loadingModel_ = model;
        if (loadedModel_ == model && asr_) {
            progress(TranscriberLoadState::ready());
            return;
        }
        const auto started = clock_->now();
        // A choice this platform cannot run loads the model that runs in its place.
        const SpeechModel running = model.runsAs();
        const auto version = running.asrVersion();
        const auto folder = engine_->defaultModelsDirectory(running.repo());
        const bool filesExisted = engine_->modelsExist(folder, version, encoderPrecision);
        progress(filesExisted ? TranscriberLoadState::loading()
                              : TranscriberLoadState::downloading(0));

        // Called from the engine's threads; it reads nothing of the actor. A superseded load
        // keeps reporting until the engine returns: its owner decides what to show.
        const sonavex::DownloadProgressHandler handler =
            [progress, filesExisted](const sonavex::DownloadProgress& value) {
                if (filesExisted) {
                    return;
                }
                if (const auto report = downloadReport(value)) {
                    progress(*report);
                }
            };
        std::shared_ptr<const TranscriberEngine::Models> models;
        executor_.suspendIsolation([&] {
            const auto modelFolder = engine_->download(version, encoderPrecision, handler);
            models = engine_->load(modelFolder, version, encoderPrecision, handler);
        });
        if (isSuperseded(model)) {
            return;
        }

        std::shared_ptr<TranscriberEngine::Recognizer> recognizer;
        executor_.suspendIsolation([&] { recognizer = engine_->makeRecognizer(*models); });
        if (isSuperseded(model)) {
            return;
        }

        asr_ = std::move(recognizer);
        loadedModel_ = model;
        progress(TranscriberLoadState::warming());
        try {
            transcribeSamples(std::vector<float>(sampleRate, 0.0f));
        } catch (...) {
            // A warm-up that fails leaves the model usable; the first part will tell.
        }

        if (loadingModel_ == model) {
            log_.log(platform::log::LogType::defaultType,
                     "Loaded " + std::string(model.rawValue()) + " in " +
                         platform::text::fixedDecimal(secondsBetween(started, clock_->now()), 1) +
                         "s");
            progress(TranscriberLoadState::ready());
        }
    });
}

TranscriptionOutput Transcriber::transcribe(std::vector<float> samples) {
    return executor_.isolated([&] { return transcribeSamples(std::move(samples)); });
}

TranscriptionOutput Transcriber::transcribeSamples(std::vector<float> samples) {
    const double startedAt = platform::time::secondsSinceReferenceDate(clock_->now());
    if (!asr_ || !loadedModel_) {
        throw TranscriberError::notReady();
    }
    // The recognizer and its model as they stand now: a load that finishes while this part
    // waits on the recognizer installs another, and this part is still this one's.
    // A part is credited to the model that ran it, not to a choice that runs another.
    const auto recognizer = asr_;
    const SpeechModel model = loadedModel_->runsAs();
    retryBoostingIfDue();

    const auto inferenceStart = clock_->now();
    const auto inputCount = samples.size();
    if (samples.size() < static_cast<std::size_t>(sampleRate)) {
        samples.resize(static_cast<std::size_t>(sampleRate), 0.0f);
    }
    lastInference_ = clock_->now();

    // Every part starts from an empty decoder state: nothing carries over between parts or
    // dictations.
    const auto result = executor_.suspendIsolation([&] {
        auto decoderState = sonavex::TdtDecoderState::make(recognizer->decoderLayerCount());
        return recognizer->transcribe(samples, decoderState);
    });

    const std::string rawText = sonavex::trimmingWhitespaceAndNewlines(result.text);
    std::string text = rawText;
    std::vector<std::string> boostedTerms;
    applyVocabularyBoosting(text, result, samples, boostedTerms);

    std::vector<std::string> terms;
    terms.reserve(vocabulary_.size());
    for (const auto& entry : vocabulary_) {
        terms.push_back(entry.term);
    }
    text = applyCanonicalCasing(text, terms);

    const auto finished = clock_->now();
    return TranscriptionOutput{
        .model = model,
        .text = std::move(text),
        .rawText = rawText,
        .audioSeconds = static_cast<double>(inputCount) / sampleRate,
        .inferenceSeconds = secondsBetween(inferenceStart, finished),
        .boostedTerms = std::move(boostedTerms),
        .startedAt = startedAt,
        .finishedAt = platform::time::secondsSinceReferenceDate(finished),
    };
}

void Transcriber::prewarm() {
    executor_.isolated([&] {
        if (!asr_) {
            return;
        }
        const auto now = clock_->now();
        // Compared as a deadline, so that the distant past of a fresh transcriber never
        // overflows a difference.
        if (!(now > lastInference_ + idleBeforePrewarm)) {
            return;
        }
        lastInference_ = now;
        const std::vector<float> silence(sampleRate, 0.0f);
        try {
            transcribeSamples(silence);
        } catch (...) {
            // Warming is best effort; a real part will report its own failure.
        }
        warmBoostingSession(silence);
    });
}

std::vector<float> Transcriber::loadAudioFile(const std::filesystem::path& file) {
    return sonavex::AudioConverter(std::nullopt, false).resampleAudioFile(file);
}

bool Transcriber::isBoosting() {
    return executor_.isolated([&] { return boosting_ != nullptr; });
}

void Transcriber::setVocabulary(std::vector<VocabularyEntry> entries) {
    executor_.isolated([&] {
        // The casing and the safety check follow the new list at once, even while its session
        // is still being built.
        vocabulary_ = clean(entries);
        auto key = vocabularyKey(vocabulary_);
        // An equal key without a session but with terms goes on: that is how a failed build
        // is tried again.
        if (key == vocabularyKey_ && (boosting_ || vocabulary_.empty())) {
            return;
        }
        vocabularyKey_ = std::move(key);
        const std::uint64_t generation = ++vocabularyGeneration_;
        if (vocabulary_.empty()) {
            boosting_.reset();
            return;
        }

        ++vocabularyUpdatesInFlight_;
        const std::size_t termCount = vocabulary_.size();
        auto context = boostingContext(vocabulary_);
        try {
            const auto models = loadCtcModels();
            // The previous session goes on serving while this one is made.
            auto session = executor_.suspendIsolation([&] {
                return engine_->makeBoostingSession(std::move(context), *models,
                                                    dictationRescorerConfig_);
            });
            if (generation == vocabularyGeneration_) {
                boosting_ = std::move(session);
                log_.log(platform::log::LogType::defaultType,
                         "Vocabulary boosting on for " + std::to_string(termCount) + " term(s)");
            }
        } catch (...) {
            // A build overtaken by a newer vocabulary has nothing left to say.
            if (generation == vocabularyGeneration_) {
                boosting_.reset();
                log_.log(
                    platform::log::LogType::error,
                    "Vocabulary boosting unavailable: " +
                        platform::Error::from(std::current_exception()).localizedDescription());
            }
        }
        --vocabularyUpdatesInFlight_;
    });
}

std::shared_ptr<const TranscriberEngine::SpottingModels> Transcriber::loadCtcModels() {
    if (ctcModels_) {
        return ctcModels_;
    }
    if (!ctcLoad_) {
        // The load is the transcriber's, not its first caller's: a caller cancelled while it
        // waits leaves the load to the others.
        const platform::concurrency::CancellationScope owned(lifetime_.get_token());
        ctcLoad_ = std::make_shared<CtcLoad>([engine = engine_] {
            const auto folder = engine->downloadCtcModels(ctcVariant);
            return engine->loadCtcModels(folder, ctcVariant);
        });
    }
    const auto load = ctcLoad_;
    std::shared_ptr<const TranscriberEngine::SpottingModels> models;
    try {
        models = executor_.suspendIsolation([&] { return load->value(); });
    } catch (...) {
        // The next caller starts afresh, unless one already has.
        if (ctcLoad_ == load) {
            ctcLoad_.reset();
        }
        throw;
    }
    if (ctcLoad_ == load) {
        ctcLoad_.reset();
    }
    if (!ctcModels_) {
        ctcModels_ = models;
    }
    return ctcModels_;
}

void Transcriber::retryBoostingIfDue() {
    if (boosting_ || vocabulary_.empty() || vocabularyUpdatesInFlight_ > 0) {
        return;
    }
    const auto now = clock_->now();
    // Compared as a deadline, so that the distant past of a fresh transcriber never overflows
    // a difference.
    if (!(now > lastBoostingRetry_ + boostingRetryInterval)) {
        return;
    }
    lastBoostingRetry_ = now;

    std::erase_if(rebuilds_, [](const Rebuild& rebuild) { return rebuild.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const platform::concurrency::CancellationScope owned(lifetime_.get_token());
    rebuilds_.push_back(
        {finished, platform::concurrency::Task<void>([this, vocabulary = vocabulary_, finished] {
             setVocabulary(vocabulary);
             finished->store(true);
         })});
}

void Transcriber::applyVocabularyBoosting(std::string& text, const sonavex::ASRResult& result,
                                          std::span<const float> samples,
                                          std::vector<std::string>& boostedTerms) {
    const auto session = boosting_;
    if (!session || text.empty() || !result.tokenTimings || result.tokenTimings->empty()) {
        return;
    }
    std::optional<sonavex::VocabularyRescorerRecords::RescoreOutput> output;
    try {
        output = executor_.suspendIsolation(
            [&] { return session->rescore(text, *result.tokenTimings, samples); });
    } catch (...) {
        // Boosting never costs a transcript: a session that fails proposes nothing.
        return;
    }
    if (!output || !output->wasModified()) {
        return;
    }
    // The session's own rewritten text is not used: only the swaps that pass the check reach
    // the transcript, each at its first place in the text.
    for (const auto& replacement : output->replacements()) {
        if (!replacement.shouldReplace) {
            continue;
        }
        if (replacement.replacementWord &&
            isSafeReplacement(replacement.originalWord, *replacement.replacementWord,
                              vocabulary_)) {
            if (const auto pattern = phrasePattern(replacement.originalWord)) {
                if (const auto match = pattern->firstMatch(text)) {
                    text.replace(match->range.offset, match->range.length,
                                 *replacement.replacementWord);
                    boostedTerms.push_back(*replacement.replacementWord);
                    continue;
                }
            }
        }
        log_.log(platform::log::LogType::defaultType,
                 std::string("Rejected vocabulary swap ") + privateValue + " -> " + privateValue);
    }
}

void Transcriber::warmBoostingSession(std::span<const float> samples) {
    const auto session = boosting_;
    if (!session) {
        return;
    }
    const sonavex::TokenTiming timing{
        .token = "a", .tokenId = 0, .startTime = 0.0, .endTime = 0.2, .confidence = 1.0f};
    try {
        executor_.suspendIsolation([&] {
            session->rescore("a", std::span<const sonavex::TokenTiming>(&timing, 1), samples);
        });
    } catch (...) {
        // Warming is best effort.
    }
}

}  // namespace talvoro::kit
