/*
 * Drives chunks of log-mel frames through the models and then the state updater, for a complete
 * recording, a stream or a single chunk. A call that runs chunks opens the working cache and FIFO
 * with beginCall, passes its chunks to runChunk in order and commits at the end, so an exception
 * on the way leaves the committed state as it was. Order matters because each update changes the
 * state the next inference reads. processComplete resets first, so it discards any open stream.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Diarizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "Platform/Time/Clock.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3FeatureLoader.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

namespace {

constexpr std::int64_t S = Nemotron3Config::numSpeakers;
constexpr std::int64_t U = Nemotron3Config::upsampleFactor;
constexpr std::int64_t subsampling = Nemotron3Config::subsamplingFactor;

using TimePoint = platform::time::Clock::TimePoint;

TimePoint now() {
    return platform::time::currentClock()->now();
}

double secondsSince(TimePoint start) {
    return std::chrono::duration<double>(now() - start).count();
}

// These fields decide which graph runs and how large its arrays are; others, such as
// modelFileName, may differ without being noticed.
bool sameGeometry(const Nemotron3Config& a, const Nemotron3Config& b) {
    return a.chunkLen == b.chunkLen && a.chunkLeftContext == b.chunkLeftContext &&
           a.chunkRightContext == b.chunkRightContext && a.fifoLen == b.fifoLen &&
           a.spkcacheLen == b.spkcacheLen && a.splitGraph == b.splitGraph;
}

// Returns its argument so that the check can run in the constructor's initialiser list, before
// models is moved from.
const Nemotron3Config& validated(const Nemotron3Config& config, const Nemotron3Models& models) {
    config.validate();
    if (!sameGeometry(config, models.config())) {
        throw Nemotron3Error::invalidState(
            "the configuration's geometry is not the one the models were built for");
    }
    return config;
}

// What a call that runs no chunk returns, leaving the storage of the last results alone.
const std::vector<Nemotron3ChunkResult>& noResults() {
    static const std::vector<Nemotron3ChunkResult> none;
    return none;
}

// The state parts a chunk's update changed.
std::uint32_t changedBy(const Nemotron3ChunkResult& result) {
    // The FIFO is reported changed for every chunk, the cache only when frames moved. runChunkLoop
    // ORs these masks so that one commit covers the whole call.
    return Nemotron3StreamingState::fifoPart |
           (result.movedFrames > 0 ? Nemotron3StreamingState::cachePart : 0u);
}

// Mel-frame contexts in encoder frames: the left rounded to nearest, the right up.
std::int64_t leftContextFrames(std::int64_t leftOffset) {
    // With 8 mel frames per encoder frame, an offset of 3 gives (3 + 4) / 8 = 0 and 4 gives 1.
    return (leftOffset + subsampling / 2) / subsampling;
}
std::int64_t rightContextFrames(std::int64_t rightOffset) {
    // One extra mel frame counts as a whole encoder frame: 1 gives (1 + 7) / 8 = 1 and 9 gives 2.
    return (rightOffset + subsampling - 1) / subsampling;
}

bool anySpeech(const std::vector<bool>& mask, std::int64_t from, std::int64_t to) {
    const auto end = std::min(to, static_cast<std::int64_t>(mask.size()));
    for (std::int64_t i = from; i < end; ++i) {
        if (mask[static_cast<std::size_t>(i)]) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Members initialise in declaration order. updater_ takes the silence embedding from models_
// because the parameter models has been moved from by then.
Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : config_(validated(config, models)),
      models_(std::move(models)),
      updater_(config_, models_.silenceEmbedding()),
      state_(config_),
      frontend_(config_) {}

void Nemotron3Diarizer::reset() {
    state_.replace(Nemotron3StreamingState(config_));
    frontend_.reset();
    streamFinished_ = false;
    streamedFrameCount_ = 0;
}

Nemotron3Diarizer::Probabilities Nemotron3Diarizer::processComplete(
    std::span<const float> samples, const std::optional<std::vector<bool>>& speechMask) {
    reset();
    const auto start = now();
    PipelineProfile profile;

    AudioMelSpectrogram mel;
    auto features = mel.computeFlatTransposed(samples, 0.0f);
    const std::int64_t validFrames = samples.empty() ? 0 : features.melLength;
    profile.melSeconds = secondsSince(start);

    Nemotron3FeatureLoader loader(config_, std::move(features.mel), validFrames,
                                  features.numFrames);
    auto& state = state_.beginCall(Nemotron3StreamingState::copyParts);
    Probabilities output;
    output.probabilities.reserve(static_cast<std::size_t>((validFrames + U) * S));
    while (true) {
        const auto sliceStart = now();
        // Read before next(), which moves startFeat on to the following core.
        const std::int64_t c0 = loader.startFeat;
        auto chunk = loader.next();
        profile.chunkSliceSeconds += secondsSince(sliceStart);
        if (!chunk) {
            break;
        }
        // Only the core is tested for speech, since the context frames belong to the output of
        // neighbouring chunks.
        const std::int64_t c1 = std::min(validFrames, c0 + loader.coreMel);
        if (speechMask && !anySpeech(*speechMask, c0, c1)) {
            // A skipped chunk must still add its rows, or every later row would shift in time.
            // They are counted from the same rounded length and contexts that runChunk gives the
            // updater. The state is not updated, so the cache and FIFO pass over the silent
            // stretch unchanged.
            const auto a = Nemotron3StateUpdater::coreLength(
                (chunk->length + subsampling - 1) / subsampling,
                leftContextFrames(chunk->leftOffset), rightContextFrames(chunk->rightOffset));
            output.probabilities.insert(output.probabilities.end(),
                                        static_cast<std::size_t>(U * a * S), 0.0f);
            ++profile.skippedChunks;
            continue;
        }
        const auto& result = runChunk(state, chunk->features, chunk->length, chunk->leftOffset,
                                      chunk->rightOffset, &profile);
        const auto appendStart = now();
        output.probabilities.insert(output.probabilities.end(), result.probabilities.begin(),
                                    result.probabilities.end());
        profile.outputAppendSeconds += secondsSince(appendStart);
        ++profile.chunkCount;
    }
    profile.totalSeconds = secondsSince(start);
    // This loop collects no masks from changedBy, so every part is committed.
    state_.commit(StateBuffers::everyPart);
    lastProfile_ = profile;

    // Rounding up to whole encoder frames can give more rows than there were mel frames: with 17
    // valid frames and 24 rows built, the last 7 are cut.
    output.frameCount =
        std::min(static_cast<std::int64_t>(output.probabilities.size()) / S, validFrames);
    output.probabilities.resize(static_cast<std::size_t>(output.frameCount * S));
    return output;
}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
    if (streamFinished_) {
        throw Nemotron3Error::invalidState(
            "audio appended after finishStream; call reset() to start a new stream");
    }
    frontend_.appendAudio(samples);
}

const std::vector<Nemotron3ChunkResult>& Nemotron3Diarizer::processBufferedAudio() {
    // Most calls of a stream fed in small pieces complete no chunk: they cost no copy.
    if (!frontend_.hasChunk(false)) {
        return noResults();
    }
    return runChunkLoop(false);
}

const std::vector<Nemotron3ChunkResult>& Nemotron3Diarizer::finishStream() {
    if (streamFinished_) {
        return noResults();
    }
    return runChunkLoop(true);
}

Nemotron3ChunkResult Nemotron3Diarizer::step(std::span<const float> chunkFeatures,
                                             std::int64_t chunkMelLength,
                                             std::int64_t leftOffsetMel,
                                             std::int64_t rightOffsetMel) {
    auto& state = state_.beginCall(Nemotron3StreamingState::copyParts);
    auto result =
        runChunk(state, chunkFeatures, chunkMelLength, leftOffsetMel, rightOffsetMel, nullptr);
    state_.commit(changedBy(result));
    return result;
}

const Nemotron3ChunkResult& Nemotron3Diarizer::runChunk(
    Nemotron3StreamingState& state, std::span<const float> features, std::int64_t length,
    std::int64_t leftOffset, std::int64_t rightOffset, PipelineProfile* profile) {
    const std::int64_t melFrames = config_.chunkMelFrames();
    if (length < 0 || leftOffset < 0 || rightOffset < 0 || leftOffset > melFrames ||
        rightOffset > melFrames) {
        throw Nemotron3Error::invalidState(
            "chunk of " + std::to_string(length) + " mel frames with contexts of " +
            std::to_string(leftOffset) + " and " + std::to_string(rightOffset) + " for chunks of " +
            std::to_string(melFrames));
    }
    const auto start = now();
    // Both paths read the state as it stood before this chunk; the updater then folds the chunk
    // in, so the two steps cannot be swapped.
    const auto& output = config_.splitGraph ? models_.runSplit(features, length, state)
                                            : models_.run(features, length, state);
    const auto updateStart = now();
    const auto& result = updater_.update(
        state, output.chunkEmbeddings, output.chunkLength, output.predictions,
        output.highResPredictions, leftContextFrames(leftOffset), rightContextFrames(rightOffset));
    if (profile) {
        profile->stateUpdateSeconds += secondsSince(updateStart);
        // inferenceSeconds spans the whole model call and so already contains input preparation,
        // prediction and readback; adding the four would count time twice.
        profile->inferenceSeconds += std::chrono::duration<double>(updateStart - start).count();
        profile->inputPrepSeconds += output.inputPrepSeconds;
        profile->predictSeconds += output.predictSeconds;
        profile->readbackSeconds += output.readbackSeconds;
    }
    return result;
}

const std::vector<Nemotron3ChunkResult>& Nemotron3Diarizer::runChunkLoop(bool final) {
    auto& state = state_.beginCall(Nemotron3StreamingState::copyParts);
    // Copied into storage kept from earlier calls, so that a stream allocates nothing here.
    workingPosition_ = frontend_.position();
    std::uint32_t changed = 0;
    std::int64_t streamed = streamedFrameCount_;
    std::size_t count = 0;
    // nextChunk is given workingPosition_ to advance, so if a later chunk throws, the front end
    // keeps its old position and the same chunks can be cut again.
    while (frontend_.nextChunk(workingPosition_, final, chunk_)) {
        const auto& result = runChunk(state, chunk_.features, chunk_.length, chunk_.leftOffset,
                                      chunk_.rightOffset, nullptr);
        changed |= changedBy(result);
        std::int64_t frames = result.frameCount;
        // For 8 produced frames, 100 mel frames taken and 96 already streamed, min(8, max(4, 0))
        // returns 4. The max keeps the count from going negative.
        if (final) {
            // The last chunks' frames past the received audio are not returned.
            frames = std::min(
                frames, std::max<std::int64_t>(workingPosition_.mel.framesTaken - streamed, 0));
        }
        // Entries are added only when this call yields more chunks than results_ holds; existing
        // ones are overwritten and keep their capacity.
        if (count == results_.size()) {
            results_.emplace_back();
        }
        auto& kept = results_[count++];
        kept.probabilities.assign(result.probabilities.begin(),
                                  result.probabilities.begin() + frames * S);
        kept.frameCount = frames;
        kept.numSpeakers = result.numSpeakers;
        kept.movedFrames = result.movedFrames;
        streamed += frames;
    }
    results_.resize(count);
    // Reached only after the last chunk has succeeded. Committing inside the loop would let a
    // failure keep some chunks' effects while their results are lost.
    state_.commit(changed);
    frontend_.commit(workingPosition_);
    streamedFrameCount_ = streamed;
    streamFinished_ = streamFinished_ || final;
    return results_;
}

std::vector<Nemotron3Segment> Nemotron3Diarizer::segments(std::span<const float> probabilities,
                                                          std::int64_t frameCount,
                                                          std::int64_t numSpeakers, float threshold,
                                                          float frameSeconds,
                                                          float minDurationSeconds) {
    std::vector<Nemotron3Segment> found;
    if (numSpeakers <= 0 || !std::isfinite(frameSeconds) || !(frameSeconds > 0)) {
        return found;
    }
    const std::int64_t frames = std::clamp<std::int64_t>(
        frameCount, 0, static_cast<std::int64_t>(probabilities.size()) / numSpeakers);
    // The bound on t also ends a run that reaches the last frame, where the inner loop would
    // otherwise read past the data. A NaN probability counts as inactive.
    const auto active = [&](std::int64_t t, std::int64_t s) {
        return t < frames &&
               probabilities[static_cast<std::size_t>(t * numSpeakers + s)] > threshold;
    };
    for (std::int64_t s = 0; s < numSpeakers; ++s) {
        std::int64_t t = 0;
        while (t < frames) {
            if (!active(t, s)) {
                ++t;
                continue;
            }
            const std::int64_t t0 = t;
            while (active(t, s)) {
                ++t;
            }
            // A run over frames 3 to 6 leaves t at 7: with 0.01 s frames it starts at 0.03, ends
            // at 0.07 and lasts 0.04 s.
            if (frameSeconds * static_cast<float>(t - t0) >= minDurationSeconds) {
                found.push_back({s, frameSeconds * static_cast<float>(t0),
                                 frameSeconds * static_cast<float>(t)});
            }
        }
    }
    // Segments were collected speaker by speaker, so the stable sort is what keeps equal starts in
    // speaker order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
    return found;
}

}  // namespace sonavex
