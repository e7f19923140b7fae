/*
 * Cuts a recording into windows, sends them to the model in batches and gathers the decoded
 * results in window order. After a warm-up, process repeats the same path for each batch: fill a
 * pooled array, predict, pick the output array and its layout, then read and decode one window at
 * a time, offer it to the handler and move it into the result. Decoder, window filler and
 * statistics live for one run, while the memory service that pools the arrays belongs to the
 * processor. The summary and timings are logged once no batch is left.
 */
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFloatReader.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/ProfilingLog.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineFrameDecoder.h"
#include "Sonavex/Diarizer/Offline/Segmentation/SegmentationStatistics.h"
#include "Sonavex/Diarizer/Offline/Segmentation/SlidingWindowFiller.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr const char* diarizationSignpostSubsystem = "com.sonavex.diarization";

using platform::time::millisecondsSince;

// "segments", else "log_prob", else the first multi-array output in name order, with its name.
std::pair<std::shared_ptr<MLMultiArray>, std::string> selectOutput(
    const platform::ml::MLFeatureProvider& output) {
    // A preferred name that yields no multi-array counts as absent, and the search moves on.
    for (const char* preferred : {"segments", "log_prob"}) {
        if (auto array = multiArrayOutput(output, preferred)) {
            return {std::move(array), preferred};
        }
    }
    std::string available = "[";
    for (const auto& name : output.featureNames()) {
        if (auto array = multiArrayOutput(output, name)) {
            return {std::move(array), name};
        }
        // Names gathered here serve only the error below. A lone "[" has size 1, so the first name
        // gets no comma: ["a", "b"].
        available += (available.size() > 1 ? ", \"" : "\"") + name + "\"";
    }
    throw OfflineDiarizationError::processingFailed(
        "Segmentation model missing expected multiarray output. Available: " + available + "]");
}

struct OutputLayout {
    std::int64_t windows = 0;
    std::int64_t frames = 0;
    std::int64_t classes = 0;
};

// Brings both accepted ranks to one form, so the caller can loop over windows either way: [500, 7]
// becomes 1 window of 500 frames and 7 classes.
OutputLayout layoutOf(const MLShape& shape) {
    if (shape.size() == 2) {
        return {1, shape[0], shape[1]};
    }
    if (shape.size() == 3) {
        return {shape[0], shape[1], shape[2]};
    }
    throw OfflineDiarizationError::processingFailed("Unexpected segmentation output shape " +
                                                    platform::ml::formatShape(shape));
}

}  // namespace

OfflineSegmentationProcessor::OfflineSegmentationProcessor()
    : logger_("OfflineSegmentation"),
      signposter_(diarizationSignpostSubsystem,
                  std::string(platform::log::pointsOfInterestCategory)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

const AppLogger& OfflineSegmentationProcessor::profilingLogger() {
    // Built on the first call and shared by all processors; C++ runs this initialisation once even
    // when several threads arrive together.
    static const AppLogger shared("OfflineSegmentation");
    return shared;
}

// Runs one prediction on a single-window input and drops the result. Errors leave this method;
// process catches and logs them.
void OfflineSegmentationProcessor::performWarmup(const platform::ml::MLModel& model,
                                                 std::int64_t chunkSize) const {
    auto audio = memoryOptimizer_->getPooledBuffer(
        "offline_segmentation_warmup_" + std::to_string(chunkSize), {1, 1, chunkSize},
        MLMultiArrayDataType::float32);
    memoryOptimizer_->optimizedCopy({}, *audio, 0, true);
    const ZeroCopyDiarizerFeatureProvider input({{"audio", MLFeatureValue::fromMultiArray(audio)}});
    prefetchToNeuralEngine(*audio);
    model.prediction(input);
}

SegmentationOutput OfflineSegmentationProcessor::process(
    const AudioSampleSource& audioSource, const platform::ml::MLModel& segmentationModel,
    const OfflineDiarizerConfig& config, const SegmentationChunkHandler& chunkHandler) const {
    const std::int64_t totalSamples = audioSource.sampleCount();
    if (totalSamples <= 0) {
        throw OfflineDiarizationError::noSpeechDetected();
    }
    const std::int64_t chunkSize = config.samplesPerWindow();
    const std::int64_t step = config.samplesPerStep();
    // Checked before the filler and the input arrays are sized by chunkSize.
    if (chunkSize < 1) {
        throw OfflineDiarizationError::processingFailed("Segmentation window holds no samples (" +
                                                        std::to_string(chunkSize) + ")");
    }
    logger_.debug("Offline segmentation: chunkSize=" + std::to_string(chunkSize) + ", stepSize=" +
                  std::to_string(step) + ", totalSamples=" + std::to_string(totalSamples));

    const double windowSeconds = config.segmentation.windowDurationSeconds;
    const auto sampleRate = static_cast<double>(config.segmentation.sampleRate);
    SegmentationStatistics statistics(config.segmentation.speechOnsetThreshold);
    OfflineFrameDecoder decoder;
    SlidingWindowFiller filler(audioSource, chunkSize, step);
    double prepareMilliseconds = 0;
    double predictionMilliseconds = 0;
    std::int64_t windowsSent = 0;

    // Neither the time nor the window of the warm-up enters the figures reported at the end.
    try {
        performWarmup(segmentationModel, chunkSize);
    } catch (const std::exception& error) {
        logger_.debug(std::string("Segmentation warmup skipped due to error: ") + error.what());
    }

    // Rounds up, so each multiple of step below totalSamples starts a window: 25 samples with a
    // step of 10 give 34 / 10 = 3 windows, at 0, 10 and 20.
    const std::int64_t windowCount = (totalSamples + step - 1) / step;
    SegmentationOutput output;
    output.numSpeakers = OfflineFrameDecoder::localSpeakers;
    output.logProbs.reserve(static_cast<std::size_t>(windowCount));
    output.speakerWeights.reserve(static_cast<std::size_t>(windowCount));
    output.chunkOffsets.reserve(static_cast<std::size_t>(windowCount));
    std::vector<float> scores;
    // Calling an empty std::function would throw, so without a handler this starts out false.
    bool delivering = static_cast<bool>(chunkHandler);

    for (std::int64_t firstWindow = 0;; firstWindow += windowsPerBatch) {
        // Also reached after the last batch, since the loop ends only once batch is 0; a run
        // cancelled by then throws instead of returning its output.
        platform::concurrency::checkCancellation();
        // 70 windows go out as 32, 32 and 6; at firstWindow = 96 the difference is −26, which
        // clamps to 0 and ends the loop.
        const std::int64_t batch =
            std::clamp(windowCount - firstWindow, std::int64_t{0}, windowsPerBatch);
        if (batch == 0) {
            if (firstWindow == 0) {
                throw OfflineDiarizationError::processingFailed(
                    "Segmentation produced no analysis windows");
            }
            break;
        }

        const auto prepareStart = platform::time::currentClock()->now();
        // The key names both sizes that vary in the shape, so a shorter last batch does not ask
        // for an array under the key of the full ones.
        auto audio = memoryOptimizer_->getPooledBuffer(
            "offline_segmentation_audio_" + std::to_string(batch) + "_" + std::to_string(chunkSize),
            {batch, 1, chunkSize}, MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < batch; ++i) {
            memoryOptimizer_->optimizedCopy(filler.fill((firstWindow + i) * step), *audio,
                                            i * chunkSize, false);
        }
        prepareMilliseconds += millisecondsSince(prepareStart);
        windowsSent += batch;

        const ZeroCopyDiarizerFeatureProvider input(
            {{"audio", MLFeatureValue::fromMultiArray(audio)}});
        prefetchToNeuralEngine(*audio);
        // Declared outside the block, so that the signpost interval closes right after the
        // prediction while the result stays usable below.
        std::shared_ptr<platform::ml::MLFeatureProvider> prediction;
        {
            const platform::log::SignpostInterval interval(signposter_,
                                                           "Segmentation Model Prediction");
            platform::concurrency::checkCancellation();
            const auto predictionStart = platform::time::currentClock()->now();
            prediction = segmentationModel.prediction(input);
            predictionMilliseconds += millisecondsSince(predictionStart);
        }

        const auto [scoresArray, outputName] = selectOutput(*prediction);
        const auto layout = layoutOf(scoresArray->shape());
        // Too many classes are logged but do not stop the run: the decoder maps winners past the
        // table to its last entry.
        if (layout.classes > OfflineFrameDecoder::powersetEntries) {
            logger_.error("Segmentation model returned " + std::to_string(layout.classes) +
                          " classes but only " +
                          std::to_string(OfflineFrameDecoder::powersetEntries) +
                          " powerset entries available");
        }
        // A window beyond the batch would take an offset that is not its own: after a first batch
        // of 32, a 33rd window would carry the start of window 32, which the next batch sends.
        // Fewer windows than sent are accepted, and only those returned are decoded.
        if (layout.windows > batch) {
            throw OfflineDiarizationError::processingFailed(
                "Segmentation output " + outputName + " holds " + std::to_string(layout.windows) +
                " windows for a batch of " + std::to_string(batch));
        }
        // The optional lets the construction sit inside the try, where its error is translated,
        // while the reader outlives that block.
        std::optional<platform::ml::MLFloatReader> reader;
        try {
            reader.emplace(*scoresArray, outputName);
        } catch (const platform::ml::MLModelError& error) {
            throw OfflineDiarizationError::processingFailed(error.what());
        }
        const auto frameDuration = windowSeconds / static_cast<double>(layout.frames);
        // Holds one window's scores, and each window of the batch overwrites it.
        scores.resize(static_cast<std::size_t>(layout.frames * layout.classes));
        for (std::int64_t b = 0; b < layout.windows; ++b) {
            if (!scores.empty()) {
                try {
                    // Reading starts at the first frame and class of window b; the second argument
                    // is the frame axis, 1 for rank 3 and 0 for rank 2.
                    reader->readRows(
                        scoresArray->shape().size() == 3 ? MLShape{b, 0, 0} : MLShape{0, 0},
                        scoresArray->shape().size() - 2, layout.frames, scores);
                } catch (const std::out_of_range&) {
                    throw OfflineDiarizationError::processingFailed(
                        "Segmentation output " + outputName + " is too short for " +
                        std::to_string(layout.windows) + " windows");
                }
            }
            SegmentationChunk chunk;
            // The index counts decoded windows across batches, while the offset comes from the
            // window's position: firstWindow = 32, b = 1, a step of 1600 and 16000 Hz give 33 ×
            // 1600 / 16000 = 3.3 s.
            chunk.chunkIndex = output.numChunks;
            chunk.chunkOffsetSeconds = static_cast<double>((firstWindow + b) * step) / sampleRate;
            chunk.frameDuration = frameDuration;
            decoder.decodeWindow(scores, layout.frames, layout.classes, chunk.logProbs,
                                 chunk.speakerWeights, statistics);
            if (chunk.chunkIndex == 0) {
                logger_.debug(statistics.speakerFrameCountsLine(chunk.speakerWeights));
            }
            // Must come before the moves below, which take the matrices out of the chunk. The
            // chunk ends with this iteration, so a handler that needs its data later has to copy
            // it.
            if (delivering && chunkHandler(chunk) == SegmentationChunkContinuation::stop) {
                delivering = false;
            }
            // Offsets, log-probabilities, speaker weights and numChunks grow together, so the same
            // index means the same window in each.
            output.chunkOffsets.push_back(chunk.chunkOffsetSeconds);
            output.logProbs.push_back(std::move(chunk.logProbs));
            output.speakerWeights.push_back(std::move(chunk.speakerWeights));
            ++output.numChunks;
        }
        // Overwritten by each batch, so the output carries the last batch's figures; they describe
        // all windows as long as the model keeps its frame count.
        output.numFrames = layout.frames;
        output.frameDuration = frameDuration;
        platform::concurrency::checkCancellation();
    }

    for (const auto& line :
         statistics.summaryLines(output.numChunks, output.numFrames, output.frameDuration,
                                 windowsSent, prepareMilliseconds, predictionMilliseconds)) {
        logger_.debug(line);
    }
    // An empty timings line means there is nothing to emit.
    if (const auto timings =
            statistics.timingsLine(windowsSent, prepareMilliseconds, predictionMilliseconds);
        !timings.empty()) {
        emitProfileLog(timings, profilingLogger());
    }
    return output;
}

}  // namespace sonavex
