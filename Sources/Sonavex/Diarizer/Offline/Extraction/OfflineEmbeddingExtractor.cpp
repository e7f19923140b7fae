#include "Sonavex/Diarizer/Offline/Extraction/OfflineEmbeddingExtractor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/ProfilingLog.h"
#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingInputShapes.h"
#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingMaskSelection.h"
#include "Sonavex/Diarizer/Offline/Extraction/ModelOutputValues.h"
#include "Sonavex/Diarizer/Offline/Extraction/SilenceAwareFbank.h"
#include "Sonavex/Diarizer/Offline/Extraction/WeightInterpolation.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::text::fixedDecimal;
using platform::time::millisecondsSince;

std::string joinedShape(const MLShape& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i > 0 ? "\u00d7" : "") + std::to_string(shape[i]);
    }
    return text;
}

const MLFeatureDescription* feature(const std::map<std::string, MLFeatureDescription>& features,
                                    const std::string& name) {
    const auto found = features.find(name);
    return found == features.end() ? nullptr : &found->second;
}

// The nearest integer to seconds × rate, halves away from zero, held within [low, high]
// before any conversion, so that no value makes the conversion undefined.
std::int64_t sampleAt(double seconds, int sampleRate, std::int64_t low, std::int64_t high) {
    const double position = std::round(seconds * static_cast<double>(sampleRate));
    if (!(position > static_cast<double>(low))) {
        return low;
    }
    if (!(position < static_cast<double>(high))) {
        return high;
    }
    return static_cast<std::int64_t>(position);
}

std::vector<float> ones(std::int64_t count) {
    return std::vector<float>(static_cast<std::size_t>(count), 1.0f);
}

}  // namespace

// One extraction: the pending windows and embeddings, the reuse cache, the clock and the
// counters of its summary. Lives for one call of extractEmbeddings.
class OfflineEmbeddingExtractor::Run {
  public:
    Run(const OfflineEmbeddingExtractor& extractor, const AudioSampleSource& source)
        : extractor_(extractor),
          source_(source),
          batchLimit_(static_cast<std::size_t>(extractor.modelBatchLimit_)),
          window_(extractor.windowSamples()),
          totalSamples_(source.sampleCount()),
          chunkBuffer_(static_cast<std::size_t>(window_), 0.0f),
          skipThreshold_(extractor.config_.embedding.skipStrategy.maskSimilarityThreshold) {
        pendingWindows_.reserve(batchLimit_);
        pendingInfo_.reserve(batchLimit_);
        pendingEmbeddings_.reserve(batchLimit_);
        pendingRecords_.reserve(batchLimit_);
    }

    std::vector<TimedEmbedding> run(platform::concurrency::AsyncStream<SegmentationChunk>& stream) {
        performEmbeddingWarmup();
        while (true) {
            auto chunk = stream.next();
            // A cancelled consumer sees the end of the stream: that end is the cancellation.
            platform::concurrency::checkCancellation();
            if (!chunk) {
                break;
            }
            addWindow(std::move(*chunk));
        }
        if (!pendingWindows_.empty()) {
            flushFbankBatch();
        }
        if (!pendingEmbeddings_.empty()) {
            flushPlda();
        }
        emitSummary();
        return std::move(result_);
    }

  private:
    struct ChunkBatchInfo {
        std::int64_t chunkIndex = 0;
        double chunkOffsetSeconds = 0;
        double frameDuration = 0;
        FrameMatrix speakerWeights;
    };

    struct CachedSpeakerEmbedding {
        std::vector<float> mask;
        std::vector<float> embedding;
    };

    void performEmbeddingWarmup() {
        try {
            auto audio = extractor_.memoryOptimizer_->createAlignedArray(
                extractor_.fbankInputShape_, MLMultiArrayDataType::float32);
            const auto features = extractor_.runFbankModel(audio);
            const auto weights = extractor_.prepareWeightsInput(
                std::vector<float>(static_cast<std::size_t>(extractor_.weightFrameCount_), 0.0f));
            extractor_.runEmbeddingModel(features, weights);
        } catch (const platform::concurrency::CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            extractor_.logger_.debug(std::string("Embedding warmup skipped due to error: ") +
                                     error.what());
        }
    }

    void addWindow(SegmentationChunk chunk) {
        const auto& config = extractor_.config_;
        if (chunk.speakerWeights.empty()) {
            return;
        }
        const double windowSeconds = config.segmentation.windowDurationSeconds;
        const double frameDuration =
            chunk.frameDuration > 0
                ? chunk.frameDuration
                : windowSeconds / static_cast<double>(chunk.speakerWeights.frames);
        const double offset = std::isfinite(chunk.chunkOffsetSeconds)
                                  ? chunk.chunkOffsetSeconds
                                  : windowSeconds * static_cast<double>(chunk.chunkIndex);
        const auto start = sampleAt(offset, config.segmentation.sampleRate, 0, totalSamples_);
        const auto end = std::min(totalSamples_, start + window_);
        if (end <= start) {
            return;
        }
        pendingWindows_.push_back(readFbankInput(pendingWindows_.size(), start, end - start));
        ++windows_;
        pendingInfo_.push_back(
            {chunk.chunkIndex, offset, frameDuration, std::move(chunk.speakerWeights)});
        if (pendingWindows_.size() == batchLimit_) {
            flushFbankBatch();
        }
    }

    // The FBank input of the pending window in `slot` of the batch, holding the window's
    // samples from `start` and zeros after them. Inputs are pooled by slot, so a run allocates
    // at most one per slot however long the recording; samples go straight into a packed
    // input, through the window buffer into any other layout.
    ArrayPointer readFbankInput(std::size_t slot, std::int64_t start, std::int64_t available) {
        auto& pool = *extractor_.memoryOptimizer_;
        auto input =
            pool.getPooledBuffer("offline_embedding_fbank_input_" + std::to_string(slot),
                                 extractor_.fbankInputShape_, MLMultiArrayDataType::float32);
        const auto count = std::min({input->count(), extractor_.audioSampleCount_, available});
        if (input->isContiguous()) {
            float* samples = input->data<float>();
            source_.copySamples(samples, start, count);
            std::fill(samples + count, samples + input->count(), 0.0f);
            return input;
        }
        source_.copySamples(chunkBuffer_.data(), start, count);
        pool.optimizedCopy(
            std::span<const float>(chunkBuffer_).first(static_cast<std::size_t>(count)), *input, 0,
            true);
        return input;
    }

    void flushFbankBatch() {
        const auto start = platform::time::currentClock()->now();
        const auto features = extractor_.runFbankBatch(pendingWindows_);
        fbankMilliseconds_ += millisecondsSince(start);
        ++fbankBatches_;
        if (features.size() != pendingInfo_.size()) {
            throw OfflineDiarizationError::processingFailed(
                "FBANK batch produced mismatched output count (" + std::to_string(features.size()) +
                " vs " + std::to_string(pendingInfo_.size()) + ")");
        }
        for (std::size_t i = 0; i < features.size(); ++i) {
            processChunk(pendingInfo_[i], features[i]);
        }
        if (skipThreshold_) {
            cache_.clear();
        }
        pendingWindows_.clear();
        pendingInfo_.clear();
    }

    void processChunk(const ChunkBatchInfo& info, const ArrayPointer& fbankFeatures) {
        const std::int64_t frames = info.speakerWeights.frames;
        const std::int64_t speakers = info.speakerWeights.columns;
        if (frames == 0 || speakers == 0) {
            return;
        }
        const auto& config = extractor_.config_;
        const auto minFrames = EmbeddingMaskSelection::minimumFrames(
            config.embedding.minSegmentDurationSeconds, info.frameDuration);
        const auto overlapped = config.embedding.excludeOverlap
                                    ? EmbeddingMaskSelection::overlappedFrames(
                                          info.speakerWeights.values, frames, speakers)
                                    : std::vector<bool>{};
        const auto masks = transposedMasks(info.speakerWeights);

        for (std::int64_t s = 0; s < speakers; ++s) {
            const auto maskStart = platform::time::currentClock()->now();
            ++evaluatedMasks_;
            const std::span<const float> mask(masks->data<float>() + s * masks->strides()[0],
                                              static_cast<std::size_t>(frames));
            auto selection = EmbeddingMaskSelection::select(mask, overlapped, minFrames);
            maskMilliseconds_ += millisecondsSince(maskStart);
            if (selection.outcome == EmbeddingMaskSelection::Outcome::empty) {
                ++emptyMasks_;
                continue;
            }
            if (selection.outcome == EmbeddingMaskSelection::Outcome::fallback) {
                ++fallbackMasks_;
            }

            const auto resampleStart = platform::time::currentClock()->now();
            const auto weights = resampled(selection.mask);
            resampleMilliseconds_ += millisecondsSince(resampleStart);
            float weightSum = 0;
            for (const float w : weights) {
                weightSum += w;
            }
            if (weights.empty() || !(weightSum > 0)) {
                ++emptyMasks_;
                continue;
            }

            auto embedding = reusedEmbedding(s, selection.mask);
            if (embedding) {
                ++skippedEmbeddings_;
            } else {
                const auto embeddingStart = platform::time::currentClock()->now();
                embedding = extractor_.runEmbeddingModel(fbankFeatures,
                                                         extractor_.prepareWeightsInput(weights));
                embeddingMilliseconds_ += millisecondsSince(embeddingStart);
                if (skipThreshold_) {
                    cache_[s] = {selection.mask, *embedding};
                }
            }

            ++validMasks_;
            activeFrameTotal_ += selection.sum;
            const auto range = EmbeddingMaskSelection::activeFrameRange(selection.mask);
            TimedEmbedding record;
            record.chunkIndex = info.chunkIndex;
            record.speakerIndex = s;
            record.startFrame = range.startFrame;
            record.endFrame = range.endFrame;
            record.startTime = info.chunkOffsetSeconds +
                               info.frameDuration * static_cast<double>(range.startFrame);
            record.endTime = info.chunkOffsetSeconds +
                             info.frameDuration * static_cast<double>(range.endFrame + 1);
            record.frameWeights = std::move(selection.mask);
            pendingEmbeddings_.push_back(std::move(*embedding));
            pendingRecords_.push_back(std::move(record));
            if (pendingEmbeddings_.size() == batchLimit_) {
                flushPlda();
            }
        }
    }

    // The window's weights, frame by frame, turned into one row of F values per speaker in
    // the pooled arrays of this window size.
    ArrayPointer transposedMasks(const FrameMatrix& weights) {
        const auto frames = weights.frames;
        const auto speakers = weights.columns;
        auto& pool = *extractor_.memoryOptimizer_;
        auto rowMajor =
            pool.getPooledBuffer("offline_embedding_row_major_" + std::to_string(frames) + "_" +
                                     std::to_string(speakers),
                                 {frames, speakers}, MLMultiArrayDataType::float32);
        pool.optimizedCopy(weights.values, *rowMajor, 0, true);
        auto transposed =
            pool.getPooledBuffer("offline_embedding_transposed_" + std::to_string(speakers) + "_" +
                                     std::to_string(frames),
                                 {speakers, frames}, MLMultiArrayDataType::float32);
        const float* in = rowMajor->data<float>();
        float* out = transposed->data<float>();
        const auto inRow = rowMajor->strides()[0];
        const auto outRow = transposed->strides()[0];
        for (std::int64_t f = 0; f < frames; ++f) {
            for (std::int64_t s = 0; s < speakers; ++s) {
                out[s * outRow + f] = in[f * inRow + s];
            }
        }
        return transposed;
    }

    std::vector<float> resampled(const std::vector<float>& mask) {
        const auto frames = static_cast<std::int64_t>(mask.size());
        if (frames == extractor_.weightFrameCount_) {
            return mask;
        }
        if (!coefficients_ || coefficientsInput_ != frames) {
            coefficients_.emplace(frames, extractor_.weightFrameCount_);
            coefficientsInput_ = frames;
        }
        return coefficients_->interpolate(mask);
    }

    std::optional<std::vector<float>> reusedEmbedding(std::int64_t speaker,
                                                      const std::vector<float>& mask) const {
        if (!skipThreshold_) {
            return std::nullopt;
        }
        const auto cached = cache_.find(speaker);
        if (cached == cache_.end() || !(EmbeddingMaskSelection::maskCosineSimilarity(
                                            mask, cached->second.mask) >= *skipThreshold_)) {
            return std::nullopt;
        }
        return cached->second.embedding;
    }

    void flushPlda() {
        const auto start = platform::time::currentClock()->now();
        auto rows = extractor_.pldaTransform_.transform(pendingEmbeddings_);
        pldaMilliseconds_ += millisecondsSince(start);
        ++pldaBatches_;
        if (rows.size() != pendingRecords_.size()) {
            throw OfflineDiarizationError::processingFailed(
                "PldaRho batch size mismatch (expected " + std::to_string(pendingRecords_.size()) +
                ", got " + std::to_string(rows.size()) + ")");
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto& record = pendingRecords_[i];
            record.embedding256 = std::move(pendingEmbeddings_[i]);
            record.rho128 = std::move(rows[i]);
            result_.push_back(std::move(record));
        }
        pendingEmbeddings_.clear();
        pendingRecords_.clear();
    }

    void emitSummary() const {
        const auto& logger = extractor_.logger_;
        if (validMasks_ == 0) {
            logger.debug("Embedding extractor produced no valid speaker masks");
        } else {
            logger.debug("Embedding masks generated: " + std::to_string(result_.size()) +
                         " (meanActiveFrames=" +
                         fixedDecimal(activeFrameTotal_ / static_cast<double>(validMasks_), 2) +
                         ", fallbackMasks=" + std::to_string(fallbackMasks_) +
                         ", emptyMasks=" + std::to_string(emptyMasks_) + ")");
        }
        if (windows_ == 0 && evaluatedMasks_ == 0 && pldaBatches_ == 0) {
            return;
        }
        const auto per = [](double total, std::int64_t count) {
            return fixedDecimal(count == 0 ? 0.0 : total / static_cast<double>(count), 3);
        };
        std::string line = "Embedding timings: fbankTotal=" + fixedDecimal(fbankMilliseconds_, 2) +
                           "ms (perWindow=" + per(fbankMilliseconds_, windows_) +
                           "ms), maskPrepTotal=" + fixedDecimal(maskMilliseconds_, 2) +
                           "ms (perEval=" + per(maskMilliseconds_, evaluatedMasks_) +
                           "ms), resampleTotal=" + fixedDecimal(resampleMilliseconds_, 2) +
                           "ms (perValid=" + per(resampleMilliseconds_, validMasks_) +
                           "ms), embeddingTotal=" + fixedDecimal(embeddingMilliseconds_, 2) +
                           "ms (perValid=" + per(embeddingMilliseconds_, validMasks_) +
                           "ms), pldaTotal=" + fixedDecimal(pldaMilliseconds_, 2) +
                           "ms (perValid=" + per(pldaMilliseconds_, validMasks_) +
                           "ms), batches(fbank=" + std::to_string(fbankBatches_) +
                           ", plda=" + std::to_string(pldaBatches_) + ")";
        if (skippedEmbeddings_ > 0) {
            line += ", skipped=" + std::to_string(skippedEmbeddings_) + "/" +
                    std::to_string(validMasks_);
        }
        logger.debug(line);
        emitProfileLog(line, profilingLogger());
    }

    const OfflineEmbeddingExtractor& extractor_;
    const AudioSampleSource& source_;
    const std::size_t batchLimit_;
    const std::int64_t window_;
    const std::int64_t totalSamples_;
    std::vector<float> chunkBuffer_;
    const std::optional<float> skipThreshold_;

    std::vector<ArrayPointer> pendingWindows_;
    std::vector<ChunkBatchInfo> pendingInfo_;
    std::vector<std::vector<float>> pendingEmbeddings_;
    std::vector<TimedEmbedding> pendingRecords_;
    std::vector<TimedEmbedding> result_;
    std::map<std::int64_t, CachedSpeakerEmbedding> cache_;
    std::optional<WeightInterpolation::InterpolationCoefficients> coefficients_;
    std::int64_t coefficientsInput_ = 0;

    double fbankMilliseconds_ = 0;
    double maskMilliseconds_ = 0;
    double resampleMilliseconds_ = 0;
    double embeddingMilliseconds_ = 0;
    double pldaMilliseconds_ = 0;
    std::int64_t windows_ = 0;
    std::int64_t fbankBatches_ = 0;
    std::int64_t pldaBatches_ = 0;
    std::int64_t evaluatedMasks_ = 0;
    std::int64_t validMasks_ = 0;
    std::int64_t emptyMasks_ = 0;
    std::int64_t fallbackMasks_ = 0;
    std::int64_t skippedEmbeddings_ = 0;
    double activeFrameTotal_ = 0;
};

OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(std::shared_ptr<MLModel> fbankModel,
                                                     std::shared_ptr<MLModel> embeddingModel,
                                                     PLDATransform pldaTransform,
                                                     OfflineDiarizerConfig config)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      logger_("OfflineEmbedding"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    const auto refuse = [this](const std::string& message) {
        logger_.error(message);
        return OfflineDiarizationError::processingFailed(message);
    };
    const auto& fbank = fbankModel_->description();
    const auto& embedding = embeddingModel_->description();
    const auto window = windowSamples();

    const auto* audio = feature(fbank.inputDescriptionsByName, fbankInputName_);
    if (audio == nullptr || !audio->multiArrayConstraint) {
        throw refuse(
            "FBANK model is missing `audio` multiarray input; required for offline pipeline");
    }
    const MLMultiArrayConstraint* audioConstraint = &*audio->multiArrayConstraint;
    audioSampleCount_ = std::max<std::int64_t>(
        1, std::min(EmbeddingInputShapes::resolveElementCount(audioConstraint, window), window));
    const auto audioRank =
        std::max<std::int64_t>(EmbeddingInputShapes::dimensionHint(*audioConstraint), 3);
    MLShape audioFallback(static_cast<std::size_t>(audioRank - 1), 1);
    audioFallback.push_back(audioSampleCount_);
    fbankInputShape_ = EmbeddingInputShapes::sanitizedShape(audioConstraint, audioFallback);

    const auto* features = feature(fbank.outputDescriptionsByName, fbankOutputName_);
    if (features == nullptr || features->type != MLFeatureType::multiArray) {
        throw refuse("FBANK model missing `fbank_features` multiarray output");
    }
    const auto* featureInput = feature(embedding.inputDescriptionsByName, fbankFeatureName_);
    if (featureInput == nullptr || featureInput->type != MLFeatureType::multiArray) {
        throw refuse("Embedding model missing `fbank_features` multiarray input");
    }
    const auto* weights = feature(embedding.inputDescriptionsByName, weightInputName_);
    if (weights == nullptr || !weights->multiArrayConstraint) {
        throw refuse("Embedding model missing `weights` multiarray input");
    }
    const MLMultiArrayConstraint* weightConstraint = &*weights->multiArrayConstraint;
    weightFrameCount_ = std::max<std::int64_t>(
        1, EmbeddingInputShapes::resolveElementCount(weightConstraint, defaultWeightFrames));
    const auto weightRank =
        std::max<std::int64_t>(EmbeddingInputShapes::dimensionHint(*weightConstraint), 2);
    MLShape weightFallback(static_cast<std::size_t>(weightRank - 1), 1);
    weightFallback.push_back(weightFrameCount_);
    weightInputShape_ = EmbeddingInputShapes::sanitizedShape(weightConstraint, weightFallback);

    modelBatchLimit_ = std::clamp(config_.embedding.batchSize, 1, 32);
    if (feature(embedding.outputDescriptionsByName, embeddingOutputName_) == nullptr) {
        throw refuse("Embedding model missing `embedding` multiarray output");
    }
    logger_.debug(
        "Offline embedding configured with FBANK input " + fbankInputName_ + "[" +
        joinedShape(fbankInputShape_) + "] \u2192 " + fbankOutputName_ + "; embedding consumes " +
        fbankFeatureName_ + " + " + weightInputName_ + "[" + joinedShape(weightInputShape_) +
        "] (frames=" + std::to_string(weightFrameCount_) +
        "), maxBatch=" + std::to_string(modelBatchLimit_) + ", output=" + embeddingOutputName_);
}

const AppLogger& OfflineEmbeddingExtractor::profilingLogger() {
    static const AppLogger shared("OfflineEmbedding");
    return shared;
}

std::int64_t OfflineEmbeddingExtractor::windowSamples() const {
    return config_.samplesPerWindow();
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const AudioSampleSource& audioSource,
    platform::concurrency::AsyncStream<SegmentationChunk> segmentationStream) const {
    return Run(*this, audioSource).run(segmentationStream);
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    std::vector<float> audio, const SegmentationOutput& segmentation) const {
    const ArrayAudioSampleSource source(std::move(audio));
    auto [stream, continuation] =
        platform::concurrency::AsyncStream<SegmentationChunk>::makeStream();
    const auto windowSeconds = config_.segmentation.windowDurationSeconds;
    for (std::int64_t i = 0; i < segmentation.numChunks; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (index >= segmentation.speakerWeights.size() ||
            segmentation.speakerWeights[index].empty()) {
            continue;
        }
        SegmentationChunk chunk;
        chunk.chunkIndex = i;
        chunk.chunkOffsetSeconds = index < segmentation.chunkOffsets.size()
                                       ? segmentation.chunkOffsets[index]
                                       : static_cast<double>(i) * windowSeconds;
        chunk.frameDuration = segmentation.frameDuration;
        if (index < segmentation.logProbs.size()) {
            chunk.logProbs = segmentation.logProbs[index];
        }
        chunk.speakerWeights = segmentation.speakerWeights[index];
        continuation.yield(std::move(chunk));
    }
    continuation.finish();
    return extractEmbeddings(source, stream);
}

std::vector<float> OfflineEmbeddingExtractor::embedSpan(const AudioSampleSource& audioSource,
                                                        double startSeconds,
                                                        double endSeconds) const {
    const auto window = windowSamples();
    const auto total = audioSource.sampleCount();
    const auto rate = config_.segmentation.sampleRate;
    std::int64_t count = 0;
    std::int64_t first = 0;
    if (std::isfinite(startSeconds) && std::isfinite(endSeconds)) {
        first = sampleAt(startSeconds, rate, 0, total);
        const auto end = sampleAt(endSeconds, rate, 0, total);
        count = std::min(end - first, window);
    }
    if (count < 1) {
        throw OfflineDiarizationError::processingFailed(
            "embedSpan: empty span [" + platform::text::shortestDecimal(startSeconds) + "s, " +
            platform::text::shortestDecimal(endSeconds) + "s)");
    }
    std::vector<float> span(static_cast<std::size_t>(count), 0.0f);
    audioSource.copySamples(span.data(), first, count);
    const auto tiled = tiledWindow(span, window);
    const auto features = runFbankModel(prepareFbankInput(tiled));
    return runEmbeddingModel(features, prepareWeightsInput(ones(weightFrameCount_)));
}

std::vector<float> OfflineEmbeddingExtractor::tiledWindow(std::span<const float> span,
                                                          std::int64_t length) {
    std::vector<float> tiled(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), 0.0f);
    if (span.empty()) {
        return tiled;
    }
    for (std::size_t i = 0; i < tiled.size(); i += span.size()) {
        const auto n = std::min(span.size(), tiled.size() - i);
        std::copy_n(span.begin(), n, tiled.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return tiled;
}

OfflineEmbeddingExtractor::ArrayPointer OfflineEmbeddingExtractor::filledInput(
    const MLShape& shape, std::int64_t limit, std::span<const float> values) const {
    auto array = memoryOptimizer_->createAlignedArray(shape, MLMultiArrayDataType::float32);
    const auto count = std::min({array->count(), limit, static_cast<std::int64_t>(values.size())});
    memoryOptimizer_->optimizedCopy(values.first(static_cast<std::size_t>(count)), *array, 0,
                                    false);
    return array;
}

OfflineEmbeddingExtractor::ArrayPointer OfflineEmbeddingExtractor::prepareFbankInput(
    std::span<const float> samples) const {
    return filledInput(fbankInputShape_, audioSampleCount_, samples);
}

std::vector<OfflineEmbeddingExtractor::ArrayPointer> OfflineEmbeddingExtractor::runFbankBatch(
    const std::vector<ArrayPointer>& audioArrays) const {
    if (audioArrays.empty()) {
        return {};
    }
    std::vector<std::shared_ptr<platform::ml::MLFeatureProvider>> inputs;
    inputs.reserve(audioArrays.size());
    for (const auto& audio : audioArrays) {
        inputs.push_back(
            std::make_shared<ZeroCopyDiarizerFeatureProvider>(platform::ml::MLFeatureDictionary{
                {fbankInputName_, MLFeatureValue::fromMultiArray(audio)}}));
        prefetchToNeuralEngine(*audio);
    }
    const auto results = fbankModel_->predictions(inputs);
    if (results.size() != inputs.size()) {
        throw OfflineDiarizationError::processingFailed(
            "FBANK batch produced " + std::to_string(results.size()) + " outputs for " +
            std::to_string(inputs.size()) + " inputs");
    }
    std::vector<ArrayPointer> features;
    features.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto output = multiArrayOutput(*results[i], fbankOutputName_);
        if (!output) {
            throw OfflineDiarizationError::processingFailed(
                "FBANK model missing " + fbankOutputName_ + " output at batch index " +
                std::to_string(i));
        }
        SilenceAwareFbank::recenterOnSignal(*output, *audioArrays[i]);
        features.push_back(std::move(output));
    }
    return features;
}

OfflineEmbeddingExtractor::ArrayPointer OfflineEmbeddingExtractor::runFbankModel(
    const ArrayPointer& audioArray) const {
    auto features = runFbankBatch({audioArray});
    if (features.empty()) {
        throw OfflineDiarizationError::processingFailed("FBANK model produced no output");
    }
    return std::move(features.front());
}

OfflineEmbeddingExtractor::ArrayPointer OfflineEmbeddingExtractor::prepareWeightsInput(
    std::span<const float> weights) const {
    return filledInput(weightInputShape_, weightFrameCount_, weights);
}

std::vector<float> OfflineEmbeddingExtractor::runEmbeddingModel(
    const ArrayPointer& fbankFeatures, const ArrayPointer& weightsArray) const {
    const ZeroCopyDiarizerFeatureProvider input(
        {{fbankFeatureName_, MLFeatureValue::fromMultiArray(fbankFeatures)},
         {weightInputName_, MLFeatureValue::fromMultiArray(weightsArray)}});
    prefetchToNeuralEngine(*fbankFeatures);
    prefetchToNeuralEngine(*weightsArray);
    const auto output = embeddingModel_->prediction(input);
    const auto embedding = multiArrayOutput(*output, embeddingOutputName_);
    if (!embedding) {
        throw OfflineDiarizationError::processingFailed("Embedding model missing " +
                                                        embeddingOutputName_ + " output");
    }
    return leadingFloatValues(*embedding, embedding->count(), embeddingOutputName_);
}

}  // namespace sonavex
