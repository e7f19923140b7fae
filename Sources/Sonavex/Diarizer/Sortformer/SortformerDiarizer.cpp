/*
 * Runs the Sortformer model over live audio, whole recordings and enrollment clips, and feeds the
 * speaker probabilities to a timeline. Samples become mel frames in the cutter's buffer, a pass
 * cuts them into chunks, and runChunk() sends each through the model and the state updater, which
 * returns confirmed and tentative frames. Passes work on a second copy of the streaming state that
 * is committed at the end, so a failure in the model leaves the committed one intact. Methods
 * ending in Locked expect mutex_ to be held; the timeline has its own lock, taken after it.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerDiarizer.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Diarizer/Sortformer/SortformerFeatureLoader.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

namespace {

using namespace SortformerShapes;

// Overrides the caller's speaker count, because the model's predictions hold N values a frame and
// the timeline must split them the same way.
DiarizerTimelineConfig withSortformerSlots(DiarizerTimelineConfig config) {
    config.numSpeakers = N;
    return config;
}

// Converts model frames to mel frames; the default geometry gives 8 of left context, a core of 48
// and 56 of right context.
SortformerChunkCutter cutterFor(const SortformerConfig& config) {
    SortformerChunkCutter cutter;
    cutter.lcMel = std::int64_t{config.chunkLeftContext} * SortformerConfig::subsamplingFactor;
    cutter.coreMel = std::int64_t{config.chunkLen} * SortformerConfig::subsamplingFactor;
    cutter.rcMel = std::int64_t{config.chunkRightContext} * SortformerConfig::subsamplingFactor;
    return cutter;
}

void append(std::vector<float>& to, const std::vector<float>& values) {
    to.insert(to.end(), values.begin(), values.end());
}

std::string labelOf(const std::optional<std::string>& name) {
    return name ? "named '" + *name + "'" : "(no name)";
}

std::string geometry(std::int64_t chunkLen, std::int64_t left, std::int64_t right,
                     std::int64_t fifo, std::int64_t spkcache) {
    return "(chunkLen=" + std::to_string(chunkLen) + ", leftCtx=" + std::to_string(left) +
           ", rightCtx=" + std::to_string(right) + ", fifoLen=" + std::to_string(fifo) +
           ", spkcacheLen=" + std::to_string(spkcache) + ")";
}

}  // namespace

SortformerDiarizer::SortformerDiarizer(SortformerConfig config,
                                       const DiarizerTimelineConfig& timelineConfig)
    : timeline_(std::make_shared<DiarizerTimeline>(withSortformerSlots(timelineConfig))),
      state_(config),
      config_(std::move(config)),
      stateUpdater_(config_),
      cutter_(cutterFor(config_)) {
    resetMelStreamLocked();
}

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    std::optional<platform::ml::MLComputeUnits> computeUnits) {
    logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
    // Loading and checking come before the lock, so a slow compilation does not block other calls
    // and a failed load leaves the current models in place.
    auto models = SortformerModels::load(config_, mainModelPath, computeUnits);
    validateConfigMatch(models);
    const double seconds = models.compilationDuration();
    std::lock_guard guard(mutex_);
    adoptLocked(std::move(models));
    logger_.info("Sortformer initialized in " + platform::text::fixedDecimal(seconds, 2) + "s");
}

void SortformerDiarizer::initialize(SortformerModels models) {
    validateConfigMatch(models);
    std::lock_guard guard(mutex_);
    adoptLocked(std::move(models));
    logger_.info("Sortformer initialized with pre-loaded models");
}

// The streaming state starts afresh together with the models, since its cache and FIFO hold
// embeddings computed by the previous ones. The timeline is cleared too, speakers included.
void SortformerDiarizer::adoptLocked(SortformerModels models) {
    models_ = std::move(models);
    state_.replace(SortformerStreamingState(config_));
    resetBuffersLocked(false);
}

// Reports a mismatch but does not refuse the models, so initialization goes on. Models without an
// embedded configuration pass silently, as there is nothing to compare.
void SortformerDiarizer::validateConfigMatch(const SortformerModels& models) const {
    const auto embedded = models.embeddedConfig();
    if (!embedded) {
        return;
    }
    const SortformerModels::EmbeddedConfig ours{config_.chunkLen, config_.chunkLeftContext,
                                                config_.chunkRightContext, config_.fifoLen,
                                                config_.spkcacheLen};
    if (*embedded == ours) {
        return;
    }
    logger_.error(
        "Sortformer config mismatch — diarizer config does not match the loaded model. This "
        "produces incorrect and much slower diarization (issue #726). diarizer" +
        geometry(ours.chunkLen, ours.chunkLeftContext, ours.chunkRightContext, ours.fifoLen,
                 ours.spkcacheLen) +
        " vs model" +
        geometry(embedded->chunkLen, embedded->chunkLeftContext, embedded->chunkRightContext,
                 embedded->fifoLen, embedded->spkcacheLen) +
        ". Construct SortformerDiarizer with the SortformerConfig matching the model variant.");
}

// Returns a copy of the last committed state, which the caller can read after the lock is
// released.
SortformerStreamingState SortformerDiarizer::state() const {
    std::lock_guard guard(mutex_);
    return state_.committed();
}

bool SortformerDiarizer::isAvailable() const {
    std::lock_guard guard(mutex_);
    return models_.has_value();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
    std::lock_guard guard(mutex_);
    return numFramesProcessed_;
}

std::optional<std::int64_t> SortformerDiarizer::targetSampleRate() const {
    return SortformerConfig::sampleRate;
}

// 1 / 0.08, about 12.5 frames a second.
std::optional<double> SortformerDiarizer::modelFrameHz() const {
    return 1.0 / static_cast<double>(config_.frameDurationSeconds());
}

std::optional<std::int64_t> SortformerDiarizer::numSpeakers() const {
    return N;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::timeline() const {
    std::lock_guard guard(mutex_);
    return timeline_;
}

// A missing rate means that the samples are already at 16 kHz. The result is a copy even when
// nothing is converted.
std::vector<float> SortformerDiarizer::normalizeSamples(
    std::span<const float> samples, std::optional<double> sourceSampleRate) const {
    if (!sourceSampleRate ||
        *sourceSampleRate == static_cast<double>(SortformerConfig::sampleRate) || samples.empty()) {
        return {samples.begin(), samples.end()};
    }
    return AudioConverter(static_cast<double>(SortformerConfig::sampleRate))
        .resample(samples, *sourceSampleRate);
}

void SortformerDiarizer::intakeLocked(std::span<const float> samples) {
    if (melStream_.isClosed()) {
        if (melStream_.firstDropSinceClosed()) {
            logger_.warning(
                "Audio added after finalizeSession is ignored; call reset() to start a new "
                "session");
        }
        return;
    }
    melStream_.add(samples, cutter_.features);
}

// Only buffers: the audio is turned into mel frames here, and the model waits for process().
// Resampling needs no shared state, so it runs before the lock is taken.
void SortformerDiarizer::addAudio(std::span<const float> samples,
                                  std::optional<double> sourceSampleRate) {
    const auto normalized = normalizeSamples(samples, sourceSampleRate);
    std::lock_guard guard(mutex_);
    intakeLocked(normalized);
}

// Leaves the chunk index and the streaming state alone; callers that begin a new stream must reset
// those themselves.
void SortformerDiarizer::resetMelStreamLocked() {
    cutter_.features.clear();
    cutter_.startFeat = 0;
    melStream_.reset();
}

// Does not touch state_, so each caller pairs it with replacing or committing the state. Otherwise
// the cache would belong to another stream than the counters.
void SortformerDiarizer::resetBuffersLocked(bool keepingSpeakers) {
    resetMelStreamLocked();
    diarizerChunkIndex_ = 0;
    numFramesProcessed_ = 0;
    finalized_ = false;
    {
        // The timeline's methods with a leading underscore leave the locking to the caller.
        std::lock_guard timelineGuard(timeline_->lock());
        timeline_->_resetUnlocked(keepingSpeakers);
    }
    // Room for a full chunk and one more core, (112 + 48) * 128 = 20480 floats in the default
    // geometry, so that steady streaming seldom reallocates.
    cutter_.features.reserve(
        static_cast<std::size_t>((config_.chunkMelFrames() + config_.coreFrames()) * bands));
}

void SortformerDiarizer::requireModelsLocked() const {
    if (!models_) {
        throw SortformerError::notInitialized();
    }
}

// Needs models_ to be set, which callers ensure with requireModelsLocked(). Both contexts are in
// model frames, while chunkLength is in mel frames. Changes the state it is given, so chunks must
// come in order.
StreamingUpdateResult SortformerDiarizer::runChunk(SortformerStreamingState& state,
                                                   std::span<const float> chunk,
                                                   std::int64_t chunkLength,
                                                   std::int64_t leftContext,
                                                   std::int64_t rightContext) const {
    const auto output =
        models_->runMainModel(chunk, chunkLength, state.spkcache, state.spkcacheLength, state.fifo,
                              state.fifoLength, config_);
    // The embeddings the model calls valid; a negative length leaves none.
    const auto valid = std::clamp<std::int64_t>(
        output.chunkLength, 0, static_cast<std::int64_t>(output.chunkEmbeddings.size()) / D);
    // The clamp also keeps the view inside the buffer: a reported length of 14 with 10 * 512
    // values stored gives 10 frames.
    const auto embeddings =
        std::span(output.chunkEmbeddings).first(static_cast<std::size_t>(valid * D));
    return stateUpdater_.streamingUpdate(state, embeddings, output.predictions, leftContext,
                                         rightContext);
}

// Runs the model on each chunk that is ready and gathers the outcome in a Pass. The cursor, the
// chunk index and the working state advance here, but the members they stand for change only in
// commitLocked(), so an exception or a cancellation in mid-pass drops the work and the same frames
// can be run again.
SortformerDiarizer::Pass SortformerDiarizer::runPassLocked(bool closed) {
    requireModelsLocked();
    Pass pass;
    pass.cursor = cutter_.startFeat;
    pass.chunkIndex = diarizerChunkIndex_;
    // The working state is made level only once a chunk is there to change it.
    SortformerStreamingState* state = nullptr;
    std::int64_t moved = 0;
    while (auto chunk = cutter_.next(pass.cursor, closed)) {
        platform::concurrency::checkCancellation();
        // Done once per pass, because later chunks must build on what earlier ones left in the
        // working state.
        if (state == nullptr) {
            state = &state_.beginCall(SortformerStreamingState::copyParts);
        }
        // The first chunk of a stream has nothing before its core.
        const std::int64_t left = pass.chunkIndex == 0 ? 0 : config_.chunkLeftContext;
        // Rounded up, so that a partly filled model frame still counts as context: 56 mel frames
        // give 7, and 50 also give 7.
        const std::int64_t right = (chunk->rightContext + SortformerConfig::subsamplingFactor - 1) /
                                   SortformerConfig::subsamplingFactor;
        auto result = runChunk(*state, chunk->frames, chunk->length, left, right);
        moved += result.movedFrames;
        append(pass.finalized, result.confirmed);
        // Replaced, not appended: the provisional frames of one chunk are covered again by the
        // next, so just the last set is still open.
        pass.tentative = std::move(result.tentative);
        ++pass.chunkIndex;
    }
    if (state != nullptr) {
        // A chunk always changes the FIFO, but the cache only when frames moved into it; naming
        // the changed parts lets the commit leave an untouched cache out.
        pass.changed = SortformerStreamingState::fifoPart |
                       (moved > 0 ? SortformerStreamingState::cachePart : 0u);
    }
    return pass;
}

// Makes a pass permanent. The cursor is used before the buffer shrinks, as it indexes the frames
// the pass was cut from.
void SortformerDiarizer::commitLocked(const Pass& pass) {
    state_.commit(pass.changed);
    cutter_.advanceTo(pass.cursor);
    diarizerChunkIndex_ = pass.chunkIndex;
}

// Returns none when no frame was confirmed, even if a chunk ran; its state and cursor are
// committed all the same. enrollSpeaker() relies on this to end its loop.
std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processLocked(bool updateTimeline) {
    auto pass = runPassLocked(false);
    std::optional<DiarizerTimelineUpdate> update;
    const auto frames = static_cast<std::int64_t>(pass.finalized.size()) / N;
    if (frames > 0 && updateTimeline) {
        const auto tentativeFrames = static_cast<std::int64_t>(pass.tentative.size()) / N;
        // numFramesProcessed_ is still the count before this pass, and so the first frame of the
        // new chunk.
        const DiarizerChunkResult chunk(numFramesProcessed_, std::move(pass.finalized), frames,
                                        std::move(pass.tentative), tentativeFrames);
        std::lock_guard timelineGuard(timeline_->lock());
        update = timeline_->_addChunkUnlocked(chunk);
    }
    // Committed only now that the timeline has taken the chunk.
    commitLocked(pass);
    numFramesProcessed_ += frames;
    return update;
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process() {
    std::lock_guard guard(mutex_);
    return processLocked(true);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(
    std::span<const float> samples, std::optional<double> sourceSampleRate) {
    std::lock_guard guard(mutex_);
    const auto normalized = normalizeSamples(samples, sourceSampleRate);
    // Here intakeLocked() does no more than log the dropped audio. Returning at once also keeps a
    // finalized session from running another pass.
    if (melStream_.isClosed()) {
        intakeLocked(normalized);
        return std::nullopt;
    }
    intakeLocked(normalized);
    return processLocked(true);
}

// Flushes the mel stream, runs the remaining frames with whatever right context there is and makes
// the provisional frames final. A second call returns none. finalized_ is set at the very end, so
// a call that threw can be repeated.
std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession() {
    std::lock_guard guard(mutex_);
    requireModelsLocked();
    if (finalized_) {
        return std::nullopt;
    }
    melStream_.close(cutter_.features);
    auto pass = runPassLocked(true);
    auto collected = std::move(pass.finalized);
    const bool yielded = pass.chunkIndex != diarizerChunkIndex_;
    // If a chunk ran, its tentative frames supersede those in the timeline; if none did, the
    // timeline's own are still the latest and are confirmed as they stand.
    append(collected, yielded ? pass.tentative : timeline_->tentativePredictions());
    std::optional<DiarizerTimelineUpdate> update;
    if (!collected.empty()) {
        update = timeline_->addPredictions(std::move(collected), {});
    }
    {
        std::lock_guard timelineGuard(timeline_->lock());
        timeline_->_finalizeUnlocked();
    }
    commitLocked(pass);
    // Every frame the timeline holds is final now; counting from it never counts the last
    // provisional frames twice.
    numFramesProcessed_ = timeline_->numFinalizedFrames();
    finalized_ = true;
    return update;
}

// Diarizes a recording in one go, replacing the current session. The model loop touches just the
// working state and local vectors, and the buffers, counters and timeline are rewritten after it.
std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate,
    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
    const ProgressCallback& progressCallback) {
    const auto normalized = normalizeSamples(samples, sourceSampleRate);
    std::lock_guard guard(mutex_);
    requireModelsLocked();
    // Without an explicit choice, speakers are kept when nothing has been streamed since the last
    // reset, which is how enrollSpeaker() leaves the diarizer.
    const bool keep = keepingEnrolledSpeakers.value_or(melStream_.realSamplesReceived() == 0 &&
                                                       diarizerChunkIndex_ == 0);
    // The working state: a failure part-way leaves the diarizer as it was.
    auto& state = state_.beginCall(SortformerStreamingState::copyParts);
    // When speakers are kept, the working state goes on from the committed one, with the cache and
    // FIFO that enrollment filled.
    if (!keep) {
        state = SortformerStreamingState(config_);
    }
    SortformerFeatureLoader loader(config_, normalized);
    const auto total = static_cast<std::int64_t>(normalized.size());
    std::vector<float> finalized;
    std::vector<float> tentative;
    std::int64_t chunks = 0;
    while (auto chunk = loader.next()) {
        platform::concurrency::checkCancellation();
        // The left offset is rounded to the nearest model frame and the right one up: 8 and 56 mel
        // frames give 1 and 7.
        auto result = runChunk(state, chunk->chunk, chunk->chunkLength, (chunk->leftOffset + 4) / 8,
                               (chunk->rightOffset + 7) / 8);
        append(finalized, result.confirmed);
        tentative = std::move(result.tentative);
        ++chunks;
        if (progressCallback) {
            // Capped at the total, since the mel frames can reach past the last sample; 48 frames
            // stand for 7680 samples. The callback runs with mutex_ held, so other calls wait
            // until it returns.
            const std::int64_t covered = loader.startFeat * SortformerConfig::melStride;
            progressCallback(std::min(total, covered), total, chunks);
        }
    }

    resetBuffersLocked(keep);
    // All parts are committed, because the state may have been replaced as a whole above.
    state_.commit(StateBuffers::everyPart);
    diarizerChunkIndex_ = chunks;
    const auto values = static_cast<std::int64_t>(finalized.size() + tentative.size());
    // Counts the tentative frames too, unlike processLocked(), which adds confirmed ones only.
    numFramesProcessed_ = values / N;
    if (config_.debugMode) {
        std::cout << "[DEBUG] Phase 2 complete: diarizerChunks=" << diarizerChunkIndex_
                  << ", totalProbs=" << values << ", totalFrames=" << numFramesProcessed_
                  << std::endl;
    }
    timeline_->rebuild(std::move(finalized), std::move(tentative), keep, finalizeOnCompletion);
    return timeline_;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    const std::filesystem::path& audioFileURL, std::optional<bool> keepingEnrolledSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    const auto samples = AudioConverter(static_cast<double>(SortformerConfig::sampleRate))
                             .resampleAudioFile(audioFileURL);
    // No source rate is passed on, as the file has already been converted to 16 kHz.
    return processComplete(samples, std::nullopt, keepingEnrolledSpeakers, finalizeOnCompletion,
                           progressCallback);
}

// Starts a new session with the models still loaded; the timeline's speakers go as well.
void SortformerDiarizer::reset() {
    std::lock_guard guard(mutex_);
    state_.replace(SortformerStreamingState(config_));
    resetBuffersLocked(false);
    logger_.debug("Sortformer state reset");
}

void SortformerDiarizer::cleanup() {
    std::lock_guard guard(mutex_);
    models_.reset();
    // Both buffers cleaned, so that no copy of the cache outlives the models; the next
    // initialization builds the state anew.
    state_ = StateBuffers();
    resetBuffersLocked(false);
    logger_.info("Sortformer resources cleaned up");
}

// Plays the clip through the model as a short stream of its own, counts the frames each slot is
// heard in and names the slot heard longest. The timeline loses its segments, but the streaming
// state stays committed, so the voice is still in the cache or FIFO when the next session begins.
// Returns null when no speaker was enrolled.
std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(
    std::span<const float> audio, std::optional<double> sourceSampleRate,
    const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) {
    const std::string label = labelOf(name);
    const std::string noSpeech =
        "Failed to enroll speaker " + label + " because no speech detected";
    if (audio.empty()) {
        logger_.warning(noSpeech);
        return nullptr;
    }
    const auto normalized = normalizeSamples(audio, sourceSampleRate);
    std::lock_guard guard(mutex_);
    requireModelsLocked();
    if (timeline_->hasSegments()) {
        logger_.warning(
            "Trying to enroll a speaker while timeline has segments; timeline will be "
            "reset");
    }
    timeline_->reset(true);
    // The slots occupied before the clip. The run may fill others, and keepKnown() later removes
    // those along with the clip's segments.
    std::set<std::int64_t> known;
    for (const auto& [slot, speaker] : timeline_->speakers()) {
        known.insert(slot);
    }
    const auto keepKnown = [&] {
        timeline_->resetKeepingSpeakersWhere(
            [&](const DiarizerSpeaker& speaker) { return known.contains(speaker.index()); });
    };
    // Whatever happens, the diarizer is an open, empty stream afterwards.
    struct FinalStep {
        SortformerDiarizer& diarizer;
        // Declared after the lock guard and therefore destroyed before it, so this cleanup still
        // runs under mutex_, on early returns and exceptions as well.
        ~FinalStep() {
            diarizer.resetMelStreamLocked();
            diarizer.diarizerChunkIndex_ = 0;
            diarizer.numFramesProcessed_ = 0;
        }
    } finalStep{*this};

    resetMelStreamLocked();
    // Index 0 tells the first chunk that it has no left context, which is right for a buffer that
    // begins with the clip.
    diarizerChunkIndex_ = 0;
    melStream_.add(normalized, cutter_.features);
    // Closing the mel stream releases its last frames, but processLocked() still cuts as for an
    // open stream, so an end without whole right context is not run.
    melStream_.close(cutter_.features);

    std::map<std::int64_t, std::int64_t> frames;
    std::optional<DiarizerTimelineUpdate> last;
    while (auto update = processLocked(true)) {
        for (const auto& segment : update->finalizedSegments) {
            // Confirmed frames are added up over all updates. The tentative ones are counted once
            // after the loop, from the last update, because earlier ones come back as confirmed.
            frames[segment.speakerIndex] += segment.length();
        }
        last = std::move(update);
    }
    if (!last) {
        // The least that makes a chunk, a core with its right context: 0.08 * (6 + 7) = 1.04 s by
        // default.
        const float seconds = config_.frameDurationSeconds() *
                              static_cast<float>(config_.chunkLen + config_.chunkRightContext);
        logger_.warning("Failed to enroll speaker " + label +
                        ": not enough audio was provided. Please provide at least " +
                        platform::text::fixedDecimal(seconds, 2) + " seconds of speech.");
        return nullptr;
    }
    for (const auto& segment : last->tentativeSegments) {
        frames[segment.speakerIndex] += segment.length();
    }

    std::shared_ptr<DiarizerSpeaker> enrolled;
    std::optional<std::int64_t> best;
    for (const auto& [slot, count] : frames) {
        // The map runs in slot order and the comparison is strict, so the lowest slot wins a tie:
        // 20 frames each in slots 0 and 2 pick 0.
        if (!best || count > frames[*best]) {
            best = slot;
        }
    }
    if (!best || frames[*best] <= 0) {
        logger_.warning(noSpeech);
    } else {
        const auto speakers = timeline_->speakers();
        const auto occupant = speakers.find(*best);
        const auto occupantName =
            occupant == speakers.end() ? std::nullopt : occupant->second->name();
        if (occupantName && !overwritingAssignedSpeakerName) {
            logger_.warning("Failed to enroll speaker " + label +
                            ": diarizer matched existing speaker '" + *occupantName +
                            "' at index " + std::to_string(*best) +
                            " and overwritingAssignedSpeakerName=false");
            // The clip's segments are already in the timeline, so they must be cleared on this
            // early return too.
            keepKnown();
            return nullptr;
        }
        if (occupantName) {
            logger_.warning("Newly-enrolled speaker " + label +
                            " will overwrite the old one named " + *occupantName + " at index " +
                            std::to_string(*best));
        }
        enrolled = timeline_->upsertSpeaker(name, *best);
        if (enrolled) {
            // Added before keepKnown() runs, which would otherwise remove the speaker just
            // enrolled.
            known.insert(*best);
        }
    }
    keepKnown();
    logger_.info("Enrolled speaker " + label + " with " + std::to_string(normalized.size()) +
                 " samples (" +
                 platform::text::fixedDecimal(
                     static_cast<double>(normalized.size()) / SortformerConfig::sampleRate, 1) +
                 "s), spkcache=" + std::to_string(state_.committed().spkcacheLength) +
                 ", fifo=" + std::to_string(state_.committed().fifoLength));
    return enrolled;
}

}  // namespace sonavex
