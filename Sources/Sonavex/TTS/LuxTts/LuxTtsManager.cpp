/*
 * Turns text, phonemes or token ids plus a prompt recording into speech. The entry points take a
 * snapshot of the loaded models, reduce their input to token ids and meet in synthesizeSpans,
 * which cuts the ids into spans and speaks them in order. A span may be drawn several times to
 * lose unwanted pauses, and its audio and ids then become the prompt of the next span, so spans
 * cannot be reordered or run in parallel. Models, synthesizer and pronunciation data are shared
 * state behind the executor; initialize() must succeed before synthesis.
 */
#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanJoin.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanPlan.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

namespace sonavex {

namespace {

namespace lux = LuxTtsConstants;
namespace continuation = LuxTtsContinuation;

// One candidate pass of a span, with the speech found in it.
struct LuxTtsSpanPass {
    LuxTtsSynthesisResult result;
    // Found in this pass's own samples, so it must travel with the result when a redraw replaces
    // the best pass; the joining step takes its bounds from here.
    continuation::SpeechRuns speech;
    // Extra passes drawn for the span, whichever of them was kept.
    int redraws = 0;
    int residualPauses = 0;
};

// The prompt file at 24 kHz mono, warning when it is longer than the part that conditions.
std::vector<float> luxTtsLoadPrompt(const std::filesystem::path& path, const AppLogger& logger) {
    std::vector<float> samples;
    try {
        // The whole file is converted, not just the part that conditions the model, so its full
        // length reaches the warning below and the span plan.
        samples = AudioConverter(static_cast<double>(lux::melSampleRate)).resampleAudioFile(path);
    } catch (const std::exception& error) {
        // A failure of the standard exception kind is reported as bad prompt audio, with the path
        // and the converter's reason in the message.
        throw LuxTtsError::invalidPromptAudio("cannot load " + path.string() + ": " + error.what());
    }
    // Exactly 120000 samples, 5 seconds at 24 kHz, passes silently; 156000 samples warn with 6.5
    // s. The samples are returned uncut either way.
    if (samples.size() > static_cast<std::size_t>(lux::maxPromptSamples)) {
        logger.warning(
            "LuxTTS prompt is " +
            platform::text::fixedDecimal(static_cast<double>(samples.size()) / lux::melSampleRate,
                                         1) +
            " s; only the first " + platform::text::shortestDecimal(lux::maxPromptSeconds) +
            " s condition the model while the whole transcript sets the duration ratio \u2014 "
            "trim the clip and transcript to match");
    }
    return samples;
}

// Pauses between speech runs beyond those allowed, never below 0.
std::int64_t luxTtsSpuriousPauses(const continuation::SpeechRuns& speech, std::int64_t allowed) {
    // Three inner pauses with two allowed give 1. One pause with two allowed gives 0, so unused
    // allowance never shows up as a negative count.
    return std::max<std::int64_t>(
        0, continuation::innerPauseCount(speech, lux::outputSampleRate) - allowed);
}

// Input of one span's draws. The spans are views into buffers owned by the caller, which must stay
// unchanged until luxTtsDrawSpan returns.
struct LuxTtsSpanRequest {
    std::span<const std::int64_t> ids;
    std::span<const std::int64_t> promptIds;
    std::span<const float> promptAudio;
    float speed = lux::defaultSpeed;
    std::uint64_t seed = 0;
    // Pauses tolerated in the whole span: those its punctuation explains plus its share of the
    // extra allowance.
    std::int64_t allowedPauses = 0;
    // Upper limit on passes after the first; 0 or less means the first pass is final.
    int maxRedraws = 0;
    std::string label;
};

// The span's first pass, drawn again while it pauses more than allowed and redraws remain; the
// pass with the fewest spurious pauses wins, the earlier on a tie.
LuxTtsSpanPass luxTtsDrawSpan(const LuxTtsSynthesizer& synthesizer,
                              const LuxTtsSpanRequest& request, const AppLogger& logger) {
    const auto pass = [&](std::uint64_t seed) {
        // Checked before each pass, so a cancelled request stops between redraws and does not
        // start another synthesis.
        platform::concurrency::checkCancellation();
        LuxTtsSpanPass drawn;
        drawn.result = synthesizer.synthesize(request.promptIds, request.ids, request.promptAudio,
                                              request.speed, seed);
        drawn.speech = continuation::speechRuns(drawn.result.samples, lux::outputSampleRate);
        return drawn;
    };
    LuxTtsSpanPass best = pass(request.seed);
    std::int64_t bestSpurious = luxTtsSpuriousPauses(best.speech, request.allowedPauses);
    // A clean first pass, or one that may not be redrawn, returns at once. Its remaining pauses
    // are still recorded, but no warning is logged.
    if (bestSpurious < 1 || request.maxRedraws < 1) {
        best.residualPauses = static_cast<int>(bestSpurious);
        return best;
    }
    int attempts = 0;
    // Stops as soon as a pass has no spurious pause. With counts 2, then 3, 1, 1 and three redraws
    // allowed, the second redraw is kept, redraws is 3 and residualPauses is 1.
    while (bestSpurious > 0 && attempts < request.maxRedraws) {
        attempts += 1;
        logger.info("LuxTTS " + request.label + ": " + std::to_string(bestSpurious) +
                    " spurious pause(s) beyond the " + std::to_string(request.allowedPauses) +
                    " the text allows; re-drawing (attempt " + std::to_string(attempts) + ")");
        // The seed is what makes a redraw differ, since the other inputs are the same. With seed
        // 42 the redraws use 43, 44 and 45, so a given request repeats the same sequence of seeds.
        LuxTtsSpanPass redrawn = pass(request.seed + static_cast<std::uint64_t>(attempts));
        const std::int64_t spurious = luxTtsSpuriousPauses(redrawn.speech, request.allowedPauses);
        // The comparison must stay strict: an equal count would otherwise replace the earlier
        // pass.
        if (spurious < bestSpurious) {
            best = std::move(redrawn);
            bestSpurious = spurious;
        }
    }
    if (bestSpurious > 0) {
        logger.warning("LuxTTS " + request.label + ": " + std::to_string(bestSpurious) +
                       " spurious pause(s) remain after " + std::to_string(attempts) +
                       " re-draws; keeping the cleanest pass");
    }
    // Written after the loop because best may have been replaced by a redraw, whose own counters
    // are still 0.
    best.redraws = attempts;
    best.residualPauses = static_cast<int>(bestSpurious);
    return best;
}

// One span of the plan, with what its pass needs to know beforehand.
struct LuxTtsPlannedSpan {
    // Owned here and not viewed, because the ids are moved out of the planner's result and are
    // read again as the next span's prompt.
    std::vector<std::int64_t> ids;
    std::size_t index = 0;
    std::size_t count = 0;
    std::int64_t allowedPauses = 0;
    // Passed on with the span's audio, so that the join knows whether the text itself pauses at
    // this boundary.
    bool endsWithPause = false;
};

// What one span hands the next: its ids and audio as the prompt, and the seed; and the totals of
// the spans so far.
struct LuxTtsSpanState {
    // Must describe the same speech as the prompt audio below; the two are replaced together after
    // a span.
    std::vector<std::int64_t> promptIds;
    std::vector<float> prompt;
    // Seed of the coming span's first pass, not of the pass that was kept last.
    std::uint64_t seed = 0;
    // Span 0's pass less its samples.
    LuxTtsSynthesisResult first;
    int generatedFrames = 0;
    int redraws = 0;
    int residualPauses = 0;
};

}  // namespace

LuxTtsManager::LuxTtsManager(std::optional<std::filesystem::path> directory, std::string variant,
                             std::optional<platform::ml::MLComputeUnits> computeUnitsOverride)
    : logger_("LuxTtsManager"),
      directory_(std::move(directory)),
      variant_(std::move(variant)),
      computeUnitsOverride_(computeUnitsOverride) {}

LuxTtsManager::~LuxTtsManager() = default;

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<std::filesystem::path> cacheDirectory, std::string variant,
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride) {
    auto manager = std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant),
                                                   computeUnitsOverride);
    // If loading throws, the manager is destroyed here and the caller gets the error, never a
    // half-ready object.
    manager->initialize();
    return manager;
}

bool LuxTtsManager::isAvailable() {
    return executor_.isolated([&] { return synthesizer_ != nullptr; });
}

void LuxTtsManager::initialize(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        // Once a synthesizer exists, a further call returns at once and does not use the progress
        // handler.
        if (synthesizer_) {
            return;
        }
        // The new store stays local until its models have loaded. If the load throws, the members
        // are not assigned and a later call can try again.
        auto store =
            std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_);
        // Isolation is given up for the long load, so that other calls on the manager, such as
        // isAvailable(), need not wait for it.
        executor_.suspendIsolation([&] { store->loadIfNeeded(progressHandler); });
        // The member copies the pointer before the next line moves the local away. In the other
        // order the member would receive null.
        store_ = store;
        synthesizer_ = std::make_shared<const LuxTtsSynthesizer>(std::move(store));
        logger_.info("LuxTTS ready (variant: " + variant_ + ")");
    });
}

// Takes both pointers in one isolated step, so a request gets a matching pair. Holding them keeps
// the objects alive for the request even if cleanup() clears the members meanwhile.
LuxTtsManager::Loaded LuxTtsManager::loaded() {
    return executor_.isolated([&] {
        if (!store_ || !synthesizer_) {
            throw LuxTtsError::notInitialized();
        }
        return Loaded{store_, synthesizer_};
    });
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(std::string_view text,
                                                const std::filesystem::path& promptAudio,
                                                std::string_view promptText, float speed,
                                                std::uint64_t seed, int maxRedraws) {
    return speakText(text, promptAudio, promptText, speed, seed, maxRedraws, {});
}

LuxTtsSynthesisResult LuxTtsManager::speakText(std::string_view text,
                                               const std::filesystem::path& promptAudio,
                                               std::string_view promptText, float speed,
                                               std::uint64_t seed, int maxRedraws,
                                               const SynthesisProgressHandler& progress) {
    // Asked for first, so a manager that is not initialized fails before any pronunciation data is
    // loaded.
    const Loaded models = loaded();
    const std::shared_ptr<const LuxTtsG2p> g2p = englishG2p();
    const auto tokenizer = models.store->tokenizer();
    const auto ids = tokenizer->tokenIds(g2p->phonemize(text));
    const auto promptIds = tokenizer->tokenIds(g2p->phonemize(promptText));
    // Pause positions come from the written text, while the span plan works on token ids;
    // synthesizeSpans later shares the positions out among the spans.
    const auto pausePositions = continuation::textPausePositions(text);
    return synthesizeSpans(models, ids, promptAudio, promptIds, speed, seed, maxRedraws,
                           pausePositions, progress);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizePhonemes(std::string_view phonemes,
                                                        const std::filesystem::path& promptAudio,
                                                        std::string_view promptPhonemes,
                                                        float speed, std::uint64_t seed,
                                                        int maxRedraws, int extraPauseAllowance) {
    return speakPhonemes(phonemes, promptAudio, promptPhonemes, speed, seed, maxRedraws,
                         extraPauseAllowance, {});
}

LuxTtsSynthesisResult LuxTtsManager::speakPhonemes(std::string_view phonemes,
                                                   const std::filesystem::path& promptAudio,
                                                   std::string_view promptPhonemes, float speed,
                                                   std::uint64_t seed, int maxRedraws,
                                                   int extraPauseAllowance,
                                                   const SynthesisProgressHandler& progress) {
    // Phonemes go straight to the tokenizer, so this path works without the English pronunciation
    // data. With no written text to read pauses from, the allowance is spread evenly instead.
    const Loaded models = loaded();
    const auto tokenizer = models.store->tokenizer();
    const auto ids = tokenizer->tokenIds(phonemes);
    const auto promptIds = tokenizer->tokenIds(promptPhonemes);
    return synthesizeSpans(models, ids, promptAudio, promptIds, speed, seed, maxRedraws,
                           LuxTtsSpanPlan::evenPausePositions(extraPauseAllowance), progress);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizeTokenIds(
    std::span<const std::int64_t> tokenIds, const std::filesystem::path& promptAudio,
    std::span<const std::int64_t> promptTokenIds, float speed, std::uint64_t seed, int maxRedraws,
    int extraPauseAllowance) {
    // Ids are used as given, with no tokenizing and no progress reports. The tokenizer is still
    // needed afterwards to look up the punctuation ids.
    return synthesizeSpans(loaded(), tokenIds, promptAudio, promptTokenIds, speed, seed, maxRedraws,
                           LuxTtsSpanPlan::evenPausePositions(extraPauseAllowance), {});
}

// Shared end of the entry points: plans the spans, gives each a pause allowance, speaks them in
// order and builds one result. It changes no member and works on the snapshot it is handed, so it
// needs no isolation while it runs.
LuxTtsSynthesisResult LuxTtsManager::synthesizeSpans(
    const Loaded& models, std::span<const std::int64_t> tokenIds,
    const std::filesystem::path& promptAudio, std::span<const std::int64_t> promptTokenIds,
    float speed, std::uint64_t seed, int maxRedraws, std::span<const double> extraPausePositions,
    const SynthesisProgressHandler& progress) const {
    std::vector<float> prompt = luxTtsLoadPrompt(promptAudio, logger_);
    const LuxTtsSpanPlan::PunctuationIds punctuation =
        LuxTtsSpanPlan::punctuationIds(*models.store->tokenizer());
    // The planner gets the prompt's size in tokens and in 24 kHz samples as well as the speed, so
    // changing the prompt can change how the text is cut.
    LuxTtsSpanPlan::Spans spans =
        LuxTtsSpanPlan::plan(tokenIds, static_cast<std::int64_t>(promptTokenIds.size()),
                             static_cast<std::int64_t>(prompt.size()), speed, punctuation.boundary);
    const std::size_t count = spans.spans.size();
    if (spans.maxSpanTokens > 0) {
        logger_.info("LuxTTS continuation synthesis: " + std::to_string(tokenIds.size()) +
                     " target tokens in " + std::to_string(count) + " balanced spans (\u2264 " +
                     std::to_string(spans.maxSpanTokens) + " tokens each)");
    }
    // Lengths are collected now because the loop below moves the ids out of the planned spans,
    // which would leave nothing to measure.
    std::vector<std::int64_t> spanLengths;
    for (const auto& span : spans.spans) {
        spanLengths.push_back(static_cast<std::int64_t>(span.size()));
    }
    const auto allowances = continuation::spanPauseAllowances(spanLengths, extraPausePositions);
    ChunkPlan<LuxTtsPlannedSpan> plan;
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<std::int64_t>& ids = spans.spans[index];
        // The extra share and the pauses explained by punctuation add up: a share of 1 and 2
        // expected pauses let the span hold 3 before it is redrawn.
        const std::int64_t allowed =
            allowances[index] +
            continuation::expectedPauseCount(ids, punctuation.pause, punctuation.boundary);
        const bool endsWithPause =
            continuation::endsWithPausePunctuation(ids, punctuation.pause, punctuation.boundary);
        // Weight and count are read before the ids are moved on the next line. Both lists grow
        // together, so a weight and its chunk share an index.
        plan.weights.push_back(ids.size());
        plan.chunks.push_back({std::move(ids), index, count, allowed, endsWithPause});
    }

    // Span 0 at the caller's speed; each later one after a prompt of the span before, at 1.0,
    // its seed the stride after the one before (unsigned arithmetic wraps).
    const auto step = [&](const LuxTtsPlannedSpan& span, LuxTtsSpanState state) {
        // The request views the state's prompt, so that state may be replaced only after the draw
        // below has returned.
        LuxTtsSpanRequest request;
        request.ids = span.ids;
        request.promptIds = state.promptIds;
        request.promptAudio = state.prompt;
        // From span 1 on, the prompt is speech already made at the caller's speed, so the speed is
        // not applied to it again.
        request.speed = span.index == 0 ? speed : 1.0f;
        request.seed = state.seed;
        request.allowedPauses = span.allowedPauses;
        request.maxRedraws = maxRedraws;
        request.label = "span " + std::to_string(span.index + 1) + "/" + std::to_string(count);
        LuxTtsSpanPass chosen = luxTtsDrawSpan(*models.synthesizer, request, logger_);
        // Advances from the span's first seed, however many redraws were made. From seed 42, span
        // 0 may use 42 to 45 with three redraws, span 1 starts at 106 and span 2 at 170. Seeds of
        // neighbouring spans stay apart while redraws stay below 64.
        state.seed += lux::continuationSeedStride;
        state.redraws += chosen.redraws;
        state.residualPauses += chosen.residualPauses;
        state.generatedFrames += chosen.result.generatedFrames;
        const bool isLast = span.index + 1 == count;
        // Nothing follows the last span, so no prompt is cut for it. For the others this must come
        // before the samples are moved into the chunk below.
        if (!isLast) {
            state.promptIds = span.ids;
            state.prompt =
                LuxTtsSpanJoin::nextPrompt(chosen.result.samples, chosen.result.generatedFrames);
        }
        ChunkAudio audio{std::move(chosen.result.samples),
                         LuxTtsSpanJoin::speechBounds(chosen.speech), span.endsWithPause};
        // By now the samples have moved into the chunk, so what is kept is the pass's figures,
        // such as its prompt frames and sample rate.
        if (span.index == 0) {
            state.first = std::move(chosen.result);
        }
        return ChunkStepResult<LuxTtsSpanState>{std::move(audio), std::move(state)};
    };
    LuxTtsSpanState initial;
    // The caller's ids are copied because the state owns its prompt and overwrites it after the
    // first span.
    initial.promptIds.assign(promptTokenIds.begin(), promptTokenIds.end());
    initial.prompt = std::move(prompt);
    initial.seed = seed;
    auto spoken = synthesizeChunks(plan, std::move(initial), step, LuxTtsSpanJoin::audioJoin(),
                                   {.progress = progress});

    // One span is its pass as it came; several add up.
    LuxTtsSynthesisResult joined;
    // A single span keeps the figures its pass reported, untouched by the sums below.
    if (count == 1) {
        joined = std::move(spoken.state.first);
    } else {
        joined.sampleRate = lux::outputSampleRate;
        // Only the recording's frames count as prompt. Later prompts are generated speech and are
        // already in the generated total.
        joined.promptFrames = spoken.state.first.promptFrames;
        joined.generatedFrames = spoken.state.generatedFrames;
        // This is a sum over passes and may exceed the 1024 frame slots of a single one: 300
        // prompt frames and three spans of 400 give 1500.
        joined.featuresLength = joined.promptFrames + joined.generatedFrames;
    }
    // Set for both cases, since the first span's kept result had its samples moved away.
    joined.samples = std::move(spoken.samples);
    joined.redraws = spoken.state.redraws;
    joined.residualPauses = spoken.state.residualPauses;
    return joined;
}

std::shared_ptr<const LuxTtsG2p> LuxTtsManager::englishG2p() {
    return executor_.isolated([&] {
        // Loaded on the first text request and kept from then on, even across cleanup(). Loading
        // inside the isolated call makes simultaneous first requests share one copy, and a failed
        // load leaves the member empty for another try.
        if (!g2p_) {
            g2p_ = std::make_shared<const LuxTtsG2p>(LuxTtsG2p::fromInstalledResources());
        }
        return g2p_;
    });
}

void LuxTtsManager::loadModels() {
    initialize();
}

SynthesizedAudio LuxTtsManager::speakRequest(const SpeechSynthesisRequest& request,
                                             const SynthesisProgressHandler& progress) {
    // Checked before the models are asked for, so blank text reports a tokenizer failure even when
    // nothing is loaded.
    if (isBlankText(request.text)) {
        throw LuxTtsError::tokenizerFailed("text produced no tokens");
    }
    const float speed = request.speed.value_or(lux::defaultSpeed);
    // The input kind applies to the voice's transcript as well: for phoneme input the transcript
    // must be phonemes too. That path also gets no extra pauses, so only punctuation allows them.
    LuxTtsSynthesisResult result =
        request.input == SpeechSynthesisRequest::Input::phonemes
            ? speakPhonemes(request.text, request.voice.recording, request.voice.transcript, speed,
                            request.seed, lux::spuriousPauseRetries, 0, progress)
            : speakText(request.text, request.voice.recording, request.voice.transcript, speed,
                        request.seed, lux::spuriousPauseRetries, progress);
    return {std::move(result.samples), result.sampleRate};
}

void LuxTtsManager::cleanup() {
    executor_.isolated([&] {
        // A local copy keeps the store alive while isolation is given up for the unload, even if
        // another call clears the member in that time.
        if (const auto store = store_) {
            executor_.suspendIsolation([&] { store->unload(); });
        }
        // The manager drops its own references only. A request still running holds its own pair,
        // though the store it holds has already forgotten its encoder, decoder and tokenizer.
        store_.reset();
        synthesizer_.reset();
    });
}

}  // namespace sonavex
