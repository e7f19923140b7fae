#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkScheduling.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/TaskGroup.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex::ChunkScheduling {

namespace {

using platform::concurrency::checkCancellation;
using ChunkLayout = ChunkProcessor::ChunkLayout;
using ChunkStartDecision = ChunkProcessor::ChunkStartDecision;
using WorkerPool = ChunkProcessor::WorkerPool;

constexpr std::int64_t frameSamples = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;

// What one chunk decoded, and which worker of the pool decoded it.
struct TaskResult {
    std::int64_t index = 0;
    std::vector<ChunkToken> tokens;
    std::int64_t workerIndex = 0;
};

// Everything one chunk task needs; it shares nothing else with the schedule.
struct ChunkJob {
    std::int64_t index = 0;
    std::int64_t workerIndex = 0;
    std::shared_ptr<AsrManager> worker;
    int decoderLayers = 2;
    // The chunk's audio, preceded by its context or warm-up prefix.
    std::vector<float> samples;
    // The first sample read: window frame 0 is this sample's frame of the recording.
    std::int64_t readStart = 0;
    // Mel context at the front of the samples, which decoding skips.
    std::int64_t contextSamples = 0;
    bool isLastChunk = false;
    std::optional<Language> language;
    // With a warm-up prefix, tokens before this frame only prime the decoder.
    std::optional<std::int64_t> emitAfterFrame;
};

TaskResult decodeChunk(ChunkJob job) {
    auto decoderState = TdtDecoderState::make(job.decoderLayers);
    const auto count = static_cast<std::int64_t>(job.samples.size());
    if (count == 0) {
        return {job.index, {}, job.workerIndex};
    }
    job.samples.resize(static_cast<std::size_t>(std::max(count, windowSamples)), 0.0f);
    // The decoder counts frames from the window's first sample, context frame included: the
    // frame offset and the frame limit are those of the whole window, and the context is
    // skipped by starting after it. Counting from the chunk's own start instead would date
    // every token one frame late and leave the window's last frame undecoded.
    const auto inference = job.worker->executeMLInferenceWithTimings(
        job.samples, decoderState,
        {
            .originalLength = count,
            .actualAudioFrames = (count + frameSamples - 1) / frameSamples,
            .contextFrameAdjustment = job.contextSamples / frameSamples,
            .isLastChunk = job.isLastChunk,
            .globalFrameOffset = job.readStart / frameSamples,
            .language = job.language,
            .emitTokensAfterGlobalFrame = job.emitAfterFrame,
            .initialTimeIndexOverride =
                job.emitAfterFrame ? std::optional<std::int64_t>(0) : std::nullopt,
        });

    auto tokens = ChunkProcessor::decodedTokens(inference);
    if (!tokens) {
        throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
    }
    return {job.index, std::move(*tokens), job.workerIndex};
}

}  // namespace

WorkerPool makeWorkerPool(const ChunkProcessor& processor, AsrManager& recognizer, int count) {
    WorkerPool workers = {recognizer.shared_from_this()};
    if (count == 1) {
        return workers;
    }
    for (int clone = 1; clone < count; ++clone) {
        auto worker = recognizer.makeWorkerClone();
        if (!worker) {
            return {};
        }
        workers.push_back(std::move(worker));
    }
    processor.logger.debug("ChunkProcessor using worker pool of size " +
                           std::to_string(workers.size()));
    return workers;
}

std::vector<std::vector<ChunkToken>> decodeChunks(
    const ChunkProcessor& processor, const WorkerPool& workers, int decoderLayers,
    const ChunkLayout& layout, const std::vector<ChunkStartDecision>& starts,
    std::optional<std::int64_t> speechEnd, const ChunkProcessor::ProgressHandler& progressHandler,
    std::optional<Language> language) {
    const std::int64_t totalSamples = processor.totalSamples;
    // The schedule's state belongs to this thread alone; chunk tasks only get their job and
    // hand back their result.
    std::vector<std::optional<std::vector<ChunkToken>>> slots;
    std::deque<std::int64_t> freeWorkers;
    for (std::size_t worker = 0; worker < workers.size(); ++worker) {
        freeWorkers.push_back(static_cast<std::int64_t>(worker));
    }
    std::int64_t inFlight = 0;
    platform::concurrency::TaskGroup<TaskResult> group(workers.size());
    const auto collectNextResult = [&] {
        if (inFlight < 1) {
            return;
        }
        if (auto finished = group.next()) {
            slots[static_cast<std::size_t>(finished->index)] = std::move(finished->tokens);
            freeWorkers.push_back(finished->workerIndex);
            --inFlight;
        }
    };

    // A recording that ends in quiet ends, for the chunks, where its speech ends: the chunk
    // that reaches that point is decoded as the last one, so that the decoder flushes the
    // final word, and nothing after it is scheduled.
    const std::int64_t audioEnd = speechEnd ? std::min(totalSamples, *speechEnd) : totalSamples;
    std::size_t index = 0;
    ChunkStartDecision decision = starts.front();
    while (decision.start < totalSamples) {
        checkCancellation();
        const std::int64_t start = decision.start;
        std::int64_t prefix =
            index > 0 && decision.useWarmupPrefix ? std::min(start, layout.warmupPrefixSamples) : 0;
        // The last chunk reaches back before its start, in whole frames, so that its window
        // is as full as the remaining speech allows; the frames before its start only give
        // the decoder context.
        if (speechEnd && start >= 1 &&
            start + std::max(layout.chunkSamples - prefix, frameSamples) >= audioEnd &&
            audioEnd - start >= 1) {
            const std::int64_t spareFrames =
                (layout.chunkSamples - (audioEnd - start)) / frameSamples;
            if (spareFrames > 0) {
                prefix = std::max(prefix, std::min(spareFrames * frameSamples,
                                                   start / frameSamples * frameSamples));
            }
        }
        const std::int64_t chunkEnd = start + std::max(layout.chunkSamples - prefix, frameSamples);
        const std::int64_t end = std::min(chunkEnd, totalSamples);
        if (start >= end) {
            break;
        }
        const bool isLastChunk = chunkEnd >= audioEnd;
        const std::int64_t windowEnd =
            speechEnd && isLastChunk && *speechEnd < end ? *speechEnd : end;
        if (start >= windowEnd) {
            break;
        }
        const std::int64_t contextSamples = prefix == 0 && index > 0 ? layout.melContextSamples : 0;
        const std::int64_t readStart = start - std::max(prefix, contextSamples);
        std::vector<float> samples(static_cast<std::size_t>(windowEnd - readStart), 0.0f);
        processor.sampleSource.copySamples(samples.data(), readStart, windowEnd - readStart);

        if (freeWorkers.empty()) {
            collectNextResult();
            if (freeWorkers.empty()) {
                freeWorkers.push_back(0);
            }
        }
        const std::int64_t workerIndex = freeWorkers.front();
        freeWorkers.pop_front();
        slots.emplace_back();
        group.addTask(
            [job = ChunkJob{
                 .index = static_cast<std::int64_t>(index),
                 .workerIndex = workerIndex,
                 .worker = workers[static_cast<std::size_t>(workerIndex)],
                 .decoderLayers = decoderLayers,
                 .samples = std::move(samples),
                 .readStart = readStart,
                 .contextSamples = contextSamples,
                 .isLastChunk = isLastChunk,
                 .language = language,
                 .emitAfterFrame = prefix > 0 ? std::optional(start / frameSamples) : std::nullopt,
             }]() mutable { return decodeChunk(std::move(job)); });
        ++inFlight;
        ++index;

        if (progressHandler && !isLastChunk) {
            const double fraction = static_cast<double>(end) / static_cast<double>(totalSamples);
            progressHandler(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
        }
        if (isLastChunk) {
            break;
        }
        decision = index < starts.size() ? starts[index]
                                         : ChunkStartDecision{start + layout.strideSamples, false};
        if (freeWorkers.empty()) {
            collectNextResult();
        }
    }

    while (inFlight > 0) {
        checkCancellation();
        const std::int64_t before = inFlight;
        collectNextResult();
        if (inFlight == before) {
            break;
        }
    }
    std::vector<std::vector<ChunkToken>> chunks;
    for (auto& slot : slots) {
        chunks.push_back(slot ? std::move(*slot) : std::vector<ChunkToken>{});
    }
    return chunks;
}

}  // namespace sonavex::ChunkScheduling
