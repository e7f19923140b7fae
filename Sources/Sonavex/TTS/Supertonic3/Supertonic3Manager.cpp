/*
 * Turns text into one waveform: it splits the text into chunks that fit the models' 128 text ids,
 * runs each through the synthesizer and joins the samples with silence between them. The store and
 * the synthesizer are created by initialize, dropped by cleanup and touched only inside the
 * executor's isolation. Synthesis before initialize, or after cleanup, throws notInitialized. Both
 * synthesize and speakRequest end in speakChunks, which does the work.
 */
#include "Sonavex/TTS/Supertonic3/Supertonic3Manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3UnicodeIndexer.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3TextChunker.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3UnicodeProcessor.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

namespace {

// Zeros for the silence between chunks: Int(seconds × rate), none when that is below 1.
std::size_t supertonic3SilenceSamples(float seconds, int sampleRate) {
    // For example 0.05 s at 44100 gives 2205 zeros.
    const float samples = seconds * static_cast<float>(sampleRate);
    // Written as a negated comparison so that NaN, for which each comparison is false, also gives
    // no silence, as negative lengths do.
    if (!(samples >= 1.0f)) {
        return 0;
    }
    // The cap keeps a huge or infinite length inside 64 bits, since converting a float that is out
    // of range to an integer is undefined.
    return static_cast<std::size_t>(std::min(samples, 9.0e18f));
}

}  // namespace

Supertonic3Manager::Supertonic3Manager(std::optional<fs::path> directory,
                                       MLComputeUnits computeUnits,
                                       Supertonic3VectorEstimator vectorEstimator,
                                       Supertonic3LatentSampler::UniformSource uniformSource)
    : logger_("Supertonic3Manager"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      vectorEstimatorOption_(vectorEstimator),
      uniformSource_(std::move(uniformSource)) {}

std::unique_ptr<Supertonic3Manager> Supertonic3Manager::downloadAndCreate(
    std::optional<fs::path> cacheDirectory, MLComputeUnits computeUnits,
    Supertonic3VectorEstimator vectorEstimator) {
    auto manager = std::make_unique<Supertonic3Manager>(std::move(cacheDirectory), computeUnits,
                                                        vectorEstimator);
    // If this throws, the unique_ptr frees the manager and the caller gets only the error.
    manager->initialize();
    return manager;
}

bool Supertonic3Manager::isAvailable() {
    return executor_.isolated([&] { return synthesizer_.has_value(); });
}

void Supertonic3Manager::initialize() {
    executor_.isolated([&] {
        // Makes a repeated call a cheap no-op.
        if (synthesizer_) {
            return;
        }
        auto store = std::make_shared<Supertonic3ModelStore>(directory_, computeUnits_,
                                                             vectorEstimatorOption_);
        // Isolation is given up while the models load, so other calls need not wait for it.
        executor_.suspendIsolation([&] { store->loadIfNeeded(); });
        // Another initialize may have finished during the load; its synthesizer stays and the
        // store loaded here is dropped.
        if (synthesizer_) {
            return;
        }
        // Read before either member is set, so a failure here leaves the manager uninitialized and
        // initialize can be called again.
        auto indexer = readSupertonic3UnicodeIndexer(store->unicodeIndexerURL());
        // Copied before the move below empties the local pointer; the manager and the synthesizer
        // then share one store.
        store_ = store;
        synthesizer_.emplace(std::move(store), Supertonic3UnicodeProcessor(std::move(indexer)),
                             uniformSource_);
        logger_.info("Supertonic-3 ready (compute units: " +
                     std::string(platform::ml::toString(computeUnits_)) + ")");
    });
}

std::vector<std::string> Supertonic3Manager::fittingChunks(std::string_view text,
                                                           std::string_view language) const {
    const int maxLen = Supertonic3Constants::maxChunkLength(language);
    const auto chunks = Supertonic3TextChunker::chunk(text, maxLen);
    // Checked before the language, so empty text in an unsupported language reports emptyText.
    if (chunks.empty()) {
        throw Supertonic3Error::emptyText();
    }
    Supertonic3UnicodeProcessor::requireSupportedLanguage(language);
    constexpr auto fixedLength = static_cast<std::size_t>(Supertonic3Constants::textTFixed);
    std::vector<std::string> fitting;
    // A chunk whose processed scalars exceed the ids is packed again from its words at half the
    // length, until every piece fits or a single word alone does not.
    const auto appendFitting = [&](auto& self, const std::string& piece, int length) -> void {
        // Counts what the models will see: preprocessing can lengthen a piece, so one within the
        // character limit may still exceed 128 scalars.
        const std::size_t scalars =
            Supertonic3UnicodeProcessor::preprocessedScalars(piece, language).size();
        if (scalars <= fixedLength) {
            // Keeps the unprocessed piece; the scalars served only for the count.
            fitting.push_back(piece);
            return;
        }
        std::vector<std::string> pieces;
        int limit = length;
        // One piece means the limit did not split the text, so it is halved again: from 70 it goes
        // 35, 17, 8, 4, 2, 1. If 1 still yields no second piece, the text is refused with its
        // scalar count.
        while (pieces.size() < 2) {
            if (limit <= 1) {
                throw Supertonic3Error::textTooLong(static_cast<std::int64_t>(scalars),
                                                    Supertonic3Constants::textTFixed);
            }
            limit /= 2;
            // Drops the last round's piece, so the loop condition counts only this round's.
            pieces.clear();
            Supertonic3TextChunker::packWords(piece, limit, pieces);
        }
        for (const auto& shorter : pieces) {
            // The lambda takes itself as an argument because it cannot name itself. Recursing in
            // order keeps the text's order, and the smaller limit makes the recursion end.
            self(self, shorter, limit);
        }
    };
    for (const auto& chunk : chunks) {
        appendFitting(appendFitting, chunk, maxLen);
    }
    return fitting;
}

Supertonic3Manager::Synthesis Supertonic3Manager::synthesize(std::string_view text,
                                                             std::string_view language,
                                                             const Supertonic3VoiceStyle& style,
                                                             int totalSteps, float speed,
                                                             float silenceDuration) {
    // An empty progress handler is passed, and the sample rate in the pair is dropped.
    return speakChunks(text, language, style, totalSteps, speed, silenceDuration, {}).first;
}

std::pair<Supertonic3Manager::Synthesis, int> Supertonic3Manager::speakChunks(
    std::string_view text, std::string_view language, const Supertonic3VoiceStyle& style,
    int totalSteps, float speed, float silenceDuration, const SynthesisProgressHandler& progress) {
    return executor_.isolated([&] {
        if (!synthesizer_) {
            throw Supertonic3Error::notInitialized();
        }
        // All chunks are fitted first, so text that cannot be spoken throws before any model runs.
        ChunkPlan<std::string> plan{fittingChunks(text, language)};
        for (const std::string& chunk : plan.chunks) {
            // One weight for each chunk, in the same order: its length in bytes, not characters.
            plan.weights.push_back(chunk.size());
        }
        // The rate comes from the loaded configuration, not the default constant, so the gap
        // matches the vocoder's samples.
        const AudioJoin join{.gapSamples = supertonic3SilenceSamples(
                                 silenceDuration, store_->config().ae.sampleRate)};
        // The state sums the durations: each chunk after the first adds its own and the silence
        // before it.
        const auto step = [&](const std::string& chunk, std::optional<float> duration) {
            auto piece = synthesizer_->infer(chunk, language, style, totalSteps, speed);
            // No duration yet marks the first chunk, which has no silence before it. Chunks of 1 s
            // and 2 s with 0.05 s of silence total 3.05 s.
            const float total =
                duration ? *duration + (piece.duration + silenceDuration) : piece.duration;
            return ChunkStepResult<std::optional<float>>{ChunkAudio{std::move(piece.samples)},
                                                         total};
        };
        auto spoken = sonavex::synthesizeChunks(plan, std::optional<float>(), step, join,
                                                {.progress = progress});
        return std::pair(Synthesis{std::move(spoken.samples), spoken.state.value_or(0.0f)},
                         store_->config().ae.sampleRate);
    });
}

void Supertonic3Manager::loadModels() {
    initialize();
}

SynthesizedAudio Supertonic3Manager::speakRequest(const SpeechSynthesisRequest& request,
                                                  const SynthesisProgressHandler& progress) {
    if (request.input == SpeechSynthesisRequest::Input::phonemes) {
        throw TTSError::processingFailed("Supertonic-3 speaks text, not phonemes");
    }
    // Refused here, before the voice style is loaded.
    if (isBlankText(request.text)) {
        throw Supertonic3Error::emptyText();
    }
    // No name means m1; a given name matches in either case, and an unknown one is an error
    // instead of falling back to the default.
    const std::optional<Supertonic3Voice> voice =
        request.voice.name.empty() ? defaultSupertonic3Voice : supertonic3Voice(request.voice.name);
    if (!voice) {
        throw Supertonic3Error::voiceStyleLoadFailed(request.voice.name,
                                                     "no preset voice of that name");
    }
    const Supertonic3VoiceStyle style =
        Supertonic3ResourceDownloader::loadVoiceStyle(*voice, directory_);
    // A request without language or speed is spoken as "en" at 1.05, and the steps are always 8.
    auto [synthesis, sampleRate] =
        speakChunks(request.text, request.language.value_or("en"), style,
                    Supertonic3Constants::defaultTotalSteps,
                    request.speed.value_or(Supertonic3Constants::defaultSpeed),
                    Supertonic3Constants::defaultSilenceDuration, progress);
    return {std::move(synthesis.samples), sampleRate};
}

void Supertonic3Manager::cleanup() {
    executor_.isolated([&] {
        if (store_) {
            // Unloaded explicitly, before the references go, because the synthesizer shares this
            // store. A later initialize builds a new one.
            store_->unload();
        }
        store_.reset();
        synthesizer_.reset();
    });
}

}  // namespace sonavex
