/*
 * Runs a streaming speaker model over audio and gathers its output rows in a timeline. Audio is
 * queued in the session, runReadyChunks() takes it out chunk by chunk through the model, and the
 * rows then go to the timeline. Entry points take `mutex_`, and the helpers they share expect it
 * to be held already. Work on the session is bracketed by a Call that is committed only after
 * prediction and timeline update have succeeded, with the frame count kept in a local copy until
 * then. A model must be attached before anything can be processed.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "Sonavex/Diarizer/LS-EEND/LSEENDEnrollmentSlot.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"

namespace sonavex {

namespace {

// These values matter only until a model is attached, since attach() replaces the frame duration
// and speaker count of whatever configuration is in use.
DiarizerTimelineConfig defaultTimelineConfig() {
    return DiarizerTimelineConfig::defaultConfig(1, 0.1f);
}

// Chunks of audio queued at a time while a whole recording goes in.
constexpr std::int64_t recordingPieceChunks = 64;

}  // namespace

LSEENDDiarizer::LSEENDDiarizer(std::optional<DiarizerTimelineConfig> timelineConfig)
    : timelineConfig_(timelineConfig.value_or(defaultTimelineConfig())) {
    // A timeline exists even without a model, because timeline(), numFramesProcessed() and reset()
    // use it without a check.
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
}

LSEENDDiarizer::LSEENDDiarizer(std::shared_ptr<LSEENDModel> model,
                               std::optional<DiarizerTimelineConfig> timelineConfig)
    : LSEENDDiarizer(std::move(timelineConfig)) {
    attach(std::move(model));
}

LSEENDDiarizer::LSEENDDiarizer(ModelNames::LSEEND::Variant variant,
                               ModelNames::LSEEND::StepSize stepSize,
                               std::optional<DiarizerTimelineConfig> timelineConfig)
    : LSEENDDiarizer(LSEENDModel::loadFromHuggingFace(variant, stepSize, std::nullopt,
                                                      platform::ml::MLComputeUnits::cpuOnly),
                     std::move(timelineConfig)) {}

// Puts a model, which must not be null, in place of the current one. The caller holds `mutex_` or
// is a constructor. The timeline becomes a new object, so pointers handed out earlier keep showing
// the old one.
void LSEENDDiarizer::attach(std::shared_ptr<LSEENDModel> model) {
    const auto& metadata = model->metadata();
    // Built in a local first: if this throws, the previous model and session are still in place as
    // a pair.
    auto session = std::make_shared<LSEENDFeatureProvider>(metadata);
    session_ = std::move(session);
    model_ = std::move(model);
    timelineConfig_.frameDurationSeconds = metadata.frameDurationSeconds;
    timelineConfig_.numSpeakers = metadata.maxSpeakers;
    timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
    targetSampleRate_ = metadata.sampleRate;
    // The inverse of the frame duration: 0.1 seconds per frame gives 10 frames per second.
    modelFrameHz_ = 1.0 / static_cast<double>(metadata.frameDurationSeconds);
    numSpeakers_ = metadata.maxSpeakers;
    isAvailable_ = true;
}

void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
    std::lock_guard guard(mutex_);
    attach(std::move(model));
    session_->reset();
    framesFedToModel_ = 0;
    finalized_ = false;
}

void LSEENDDiarizer::initialize(ModelNames::LSEEND::Variant variant,
                                ModelNames::LSEEND::StepSize stepSize,
                                const std::optional<std::filesystem::path>& cacheDirectory,
                                platform::ml::MLComputeUnits computeUnits,
                                const DownloadProgressHandler& progressHandler) {
    // The model is loaded before the other overload takes the lock, so a long download does not
    // hold up other callers.
    initialize(LSEENDModel::loadFromHuggingFace(variant, stepSize, cacheDirectory, computeUnits,
                                                progressHandler));
}

bool LSEENDDiarizer::isAvailable() const {
    std::lock_guard guard(mutex_);
    return isAvailable_;
}

std::int64_t LSEENDDiarizer::numFramesProcessed() const {
    std::lock_guard guard(mutex_);
    // Counts what the timeline has finalized, which is a different figure from the frames fed to
    // the model.
    return timeline_->numFinalizedFrames();
}

std::optional<std::int64_t> LSEENDDiarizer::targetSampleRate() const {
    std::lock_guard guard(mutex_);
    return targetSampleRate_;
}

std::optional<double> LSEENDDiarizer::modelFrameHz() const {
    std::lock_guard guard(mutex_);
    return modelFrameHz_;
}

std::optional<std::int64_t> LSEENDDiarizer::numSpeakers() const {
    std::lock_guard guard(mutex_);
    return numSpeakers_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::timeline() const {
    std::lock_guard guard(mutex_);
    return timeline_;
}

DiarizerTimelineConfig LSEENDDiarizer::timelineConfig() const {
    std::lock_guard guard(mutex_);
    return timelineConfig_;
}

std::int64_t LSEENDDiarizer::framesFedToModel() const {
    std::lock_guard guard(mutex_);
    return framesFedToModel_;
}

bool LSEENDDiarizer::isFinalized() const {
    std::lock_guard guard(mutex_);
    return finalized_;
}

void LSEENDDiarizer::requireModel() const {
    if (!session_ || !model_) {
        throw LSEENDError::notInitialized();
    }
}

// The number of new samples that one chunk stands for: a hop of 160, subsampling of 10 and 5
// frames per chunk would give 8,000. `model_` must be set.
std::int64_t LSEENDDiarizer::samplesPerChunk() const {
    const auto& metadata = model_->metadata();
    return metadata.hopLength * metadata.subsampling * metadata.chunkSize;
}

void LSEENDDiarizer::addAudio(std::span<const float> samples,
                              std::optional<double> sourceSampleRate) {
    std::lock_guard guard(mutex_);
    addAudioLocked(samples, sourceSampleRate);
}

void LSEENDDiarizer::addAudioLocked(std::span<const float> samples,
                                    std::optional<double> sourceSampleRate) {
    // Tested before the session, so adding no audio is accepted even without a model.
    if (samples.empty()) {
        return;
    }
    if (!session_) {
        throw LSEENDError::notInitialized();
    }
    session_->enqueueAudio(samples, sourceSampleRate, true);
}

// Runs each chunk the session has ready and returns the rows joined in order, without touching the
// timeline. `framesFed` belongs to the caller, who stores it only after success. With
// `recordFrames` false, both the count and the input's warm-up setting are left alone.
std::vector<float> LSEENDDiarizer::runReadyChunks(std::int64_t& framesFed, bool recordFrames,
                                                  const ProgressCallback& progressCallback) {
    const auto& metadata = model_->metadata();
    // Read before the loop, so that the progress total stays fixed while chunks are taken out.
    const std::int64_t ready = session_->readyChunks();
    const std::int64_t perChunk = samplesPerChunk();
    std::vector<float> rows;
    rows.reserve(static_cast<std::size_t>(ready * metadata.chunkSize * metadata.maxSpeakers));
    std::int64_t done = 0;
    while (LSEENDInput* input = session_->emitNextChunk()) {
        if (recordFrames) {
            // Marks the part of this chunk that falls within the model's initial delay. With a
            // delay of 9 and chunks of 5 frames, the first chunk has 5 warm-up frames, the second
            // 4 and later ones 0.
            input->setWarmupFrames(std::max<std::int64_t>(
                0, std::min(metadata.chunkSize, metadata.convDelay - framesFed)));
            framesFed += metadata.chunkSize;
        }
        const auto predicted = model_->predict(*input);
        rows.insert(rows.end(), predicted.begin(), predicted.end());
        ++done;
        if (progressCallback) {
            // Called with `mutex_` held, so a slow callback delays other threads that use the
            // diarizer.
            progressCallback(done * perChunk, ready * perChunk, done);
        }
    }
    return rows;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::publish(std::vector<float> rows) {
    // Without rows the timeline is not touched, and the caller sees that there is no update.
    if (rows.empty()) {
        return std::nullopt;
    }
    return timeline_->addPredictions(std::move(rows), {});
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() {
    std::lock_guard guard(mutex_);
    return processLocked();
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::processLocked() {
    requireModel();
    // Nothing to run leaves everything as it is, without the cost of a call.
    if (session_->readyChunks() == 0) {
        return std::nullopt;
    }
    LSEENDFeatureProvider::Call call(*session_);
    // A local copy: if a prediction throws, the member still matches the last committed state.
    std::int64_t framesFed = framesFedToModel_;
    auto update = publish(runReadyChunks(framesFed, true, {}));
    call.commit();
    framesFedToModel_ = framesFed;
    return update;
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process(
    std::span<const float> samples, std::optional<double> sourceSampleRate) {
    std::lock_guard guard(mutex_);
    // One lock covers queueing and running, so audio from another thread cannot slip in between.
    addAudioLocked(samples, sourceSampleRate);
    return processLocked();
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
    std::lock_guard guard(mutex_);
    // A repeated call ends here, before the model check. reset(), initialize() and cleanup() clear
    // the flag.
    if (finalized_) {
        return std::nullopt;
    }
    requireModel();
    LSEENDFeatureProvider::Call call(*session_);
    std::int64_t framesFed = framesFedToModel_;
    // The last real frames wait for audio that follows them. Silence supplies it, and must be
    // queued before the ready chunks are run.
    session_->drainRightContextWithSilence(true);
    auto update = publish(runReadyChunks(framesFed, true, {}));
    call.commit();
    framesFedToModel_ = framesFed;
    // Comes after publish() so that the final rows are included, and happens even when there were
    // none.
    timeline_->finalize();
    finalized_ = true;
    return update;
}

// Queues a whole recording in pieces of whole chunks, the last one possibly shorter: at 8,000
// samples per chunk a piece is 512,000 samples. The caller holds `mutex_` and has checked the
// model.
void LSEENDDiarizer::queueRecording(std::span<const float> samples) {
    session_->reserveForSamples(static_cast<std::int64_t>(samples.size()));
    const auto piece = static_cast<std::size_t>(recordingPieceChunks * samplesPerChunk());
    for (std::size_t offset = 0; offset < samples.size(); offset += piece) {
        session_->enqueueAudio(samples.subspan(offset, std::min(piece, samples.size() - offset)),
                               std::nullopt, true);
    }
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processRecording(
    std::span<const float> samples, std::optional<bool> keepingEnrolledSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    // By default speakers are kept only while the timeline has no segments, as after an
    // enrollment. This must be read before the timeline is reset below.
    const bool keep = keepingEnrolledSpeakers.value_or(!timeline_->hasSegments());
    LSEENDFeatureProvider::Call call(*session_);
    // Starts at zero because the session is reset too, so warm-up is counted from the start of
    // this recording.
    std::int64_t framesFed = 0;
    session_->reset();
    queueRecording(samples);
    if (finalizeOnCompletion) {
        session_->drainRightContextWithSilence(true);
    }
    auto rows = runReadyChunks(framesFed, true, progressCallback);
    {
        // The timeline changes only once every chunk has run.
        std::lock_guard guard(timeline_->lock());
        // The lock spans reset, rows and finalizing, so nobody who takes it sees a half-replaced
        // timeline. It is already held here, hence the unlocked variants.
        timeline_->_resetUnlocked(keep);
        if (!rows.empty()) {
            // Rows are flat, with one value per speaker and frame: 80 values for 8 speakers are 10
            // frames.
            const auto frames = static_cast<std::int64_t>(rows.size()) / *numSpeakers_;
            timeline_->_addChunkUnlocked(DiarizerChunkResult(0, std::move(rows), frames, {}, 0));
        }
        if (finalizeOnCompletion) {
            timeline_->_finalizeUnlocked();
        }
    }
    call.commit();
    framesFedToModel_ = framesFed;
    finalized_ = finalizeOnCompletion;
    return timeline_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate,
    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
    const ProgressCallback& progressCallback) {
    std::lock_guard guard(mutex_);
    requireModel();
    // `samples` may become a view of this buffer, so it has to live until processRecording()
    // returns. When it is empty, the caller's own samples are used.
    const auto converted = session_->resampled(samples, sourceSampleRate);
    if (converted) {
        samples = *converted;
    }
    return processRecording(samples, keepingEnrolledSpeakers, finalizeOnCompletion,
                            progressCallback);
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(
    const std::filesystem::path& audioFileURL, std::optional<bool> keepingEnrolledSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    std::lock_guard guard(mutex_);
    requireModel();
    const auto samples = session_->readAudioFile(audioFileURL);
    return processRecording(samples, keepingEnrolledSpeakers, finalizeOnCompletion,
                            progressCallback);
}

// Starts over with the same model. Unlike the reset after an enrollment, this one passes false to
// the timeline, so enrolled speakers are not kept.
void LSEENDDiarizer::reset() {
    std::lock_guard guard(mutex_);
    if (session_) {
        session_->reset();
    }
    framesFedToModel_ = 0;
    finalized_ = false;
    timeline_->reset(false);
}

// Lets go of the model and session, after which processing throws until initialize() is called.
// The timeline and its configuration stay, so earlier results can still be read.
void LSEENDDiarizer::cleanup() {
    std::lock_guard guard(mutex_);
    if (session_) {
        session_->reset();
    }
    framesFedToModel_ = 0;
    finalized_ = false;
    model_.reset();
    session_.reset();
    modelFrameHz_.reset();
    numSpeakers_.reset();
    targetSampleRate_.reset();
    isAvailable_ = false;
}

// Runs the enrollment audio through the model to see which output slot responds, then names that
// slot. Returns null, with the timeline rolled back, when no speech is found or the slot may not
// be named; errors roll back as well and are passed on.
std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(
    std::span<const float> audio, std::optional<double> sourceSampleRate,
    const std::optional<std::string>& name, bool overwritingAssignedSpeakerName) {
    std::lock_guard guard(mutex_);
    requireModel();
    // The front end runs the whole enrollment as one call, committed only when a slot is named;
    // the timeline, which the enrollment publishes to on the way, goes back to its snapshot.
    LSEENDFeatureProvider::Call call(*session_);
    const auto timelineSnapshot = timeline_->takeSnapshot();
    // Used only for the warm-up of the closing stream and never stored, since a successful
    // enrollment sets the count to zero.
    std::int64_t framesFed = framesFedToModel_;
    const auto rollBack = [&] { timeline_->rollback(timelineSnapshot, false); };
    if (timeline_->hasSegments()) {
        logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");
    }

    std::set<std::int64_t> occupied;
    std::optional<DiarizerTimelineUpdate> update;
    try {
        // The running stream is closed first, so that its last frames land where they belong.
        session_->drainRightContextWithSilence(true);
        // Published separately so that `update` below holds the enrollment's own segments and not
        // the tail of the running stream.
        publish(runReadyChunks(framesFed, true, {}));
        for (const auto& [slot, speaker] : timeline_->speakers()) {
            // With a name given, only slots that already have a name count as occupied; without
            // one, every slot with a speaker does.
            if (!name || speaker->name()) {
                occupied.insert(slot);
            }
        }
        session_->enqueueAudio(audio, sourceSampleRate, false);
        session_->drainRightContextWithSilence(true);
        update = publish(runReadyChunks(framesFed, false, {}));
    } catch (...) {
        rollBack();
        throw;
    }

    if (!update || update->finalizedSegments.empty()) {
        rollBack();
        return nullptr;
    }
    const auto slot = chooseEnrollmentSlot(enrollmentTotals(*update), occupied);
    // An occupied slot blocks the enrollment only when a name is given and overwriting is off.
    const bool mayName =
        slot && (!name || overwritingAssignedSpeakerName || !occupied.contains(*slot));
    auto speaker = mayName ? timeline_->upsertSpeaker(name, *slot) : nullptr;
    if (!speaker) {
        rollBack();
        return nullptr;
    }
    // Passing true keeps the speaker just added, while the segments produced by the enrollment
    // audio are cleared.
    timeline_->reset(true);
    call.commit();
    framesFedToModel_ = 0;
    return speaker;
}

}  // namespace sonavex
