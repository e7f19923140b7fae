/*
 * Turns a recording into speaker segments in two phases that meet in a PreparedDiarization.
 * prepare() runs two workers over the same audio: one segments windows and pushes each into a
 * stream, the other reads that stream and embeds the speakers it finds. cluster() then labels the
 * embeddings, maps the labels back to windows and rebuilds segments. The process() overloads chain
 * both phases and differ only in where the audio comes from. Both phases rely on the installed
 * model bundle, which prepare() loads if absent, whereas cluster() throws without one.
 */
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerManager.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/TaskGroup.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/System/HostFacts.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Offline/Clustering/AHCClustering.h"
#include "Sonavex/Diarizer/Offline/Clustering/ConstrainedClusterAssignment.h"
#include "Sonavex/Diarizer/Offline/Clustering/SpeakerCountConstraints.h"
#include "Sonavex/Diarizer/Offline/Clustering/VBxClustering.h"
#include "Sonavex/Diarizer/Offline/Core/EmbeddingExport.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineClusteringSteps.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Extraction/OfflineEmbeddingExtractor.h"
#include "Sonavex/Diarizer/Offline/Extraction/PLDATransform.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"
#include "Sonavex/Diarizer/Offline/Utils/OfflineReconstruction.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "Sonavex/Shared/Download/LoadRecovery.h"
#include "Sonavex/Shared/FolderPaths.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace fs = std::filesystem;

namespace {

using platform::time::now;
using platform::time::secondsSince;

using platform::concurrency::AsyncStream;
using platform::concurrency::TaskGroup;
using platform::concurrency::YieldResult;
using platform::text::fixedDecimal;
using platform::text::shortestDecimal;
using namespace OfflineClusteringSteps;
using TimePoint = platform::time::Clock::TimePoint;

constexpr const char* modelsName = "offline-diarizer";
constexpr const char* repositoryFolder = "speaker-diarization";
constexpr const char* knownCrashWarning =
    "macOS 14 has a known Apple BNNS bug that can crash offline diarization (EXC_BAD_ACCESS in "
    "libBNNS) when predictions run on the BNNS CPU path. Reproduced 1200/1200 with "
    ".cpuAndNeuralEngine on hosts without an ANE; serialization does not help. GPU-enabled "
    "routing (.all) is reported to stop reproduction but is unverified. Fixed in macOS 15. See "
    "https://github.com/sonavex/sonavex/issues/878";

// Turns whatever a catch (...) block caught into text for the log, so callers need not know the
// thrown type.
std::string describe(const std::exception_ptr& error) {
    return platform::Error::from(error).localizedDescription();
}

// Gives purge and load one absolute path to share. Normalising is purely textual: with "/work" as
// current directory, "models/../cache" becomes "/work/cache", and links on disk are not resolved.
fs::path standardized(const fs::path& directory) {
    return withoutTrailingSeparator(fs::absolute(directory).lexically_normal());
}

// Both workers run in one task group, which has a single result type. Each therefore returns its
// own struct inside a variant, and the alternative held tells which worker has finished.
struct SegmentationDone {
    SegmentationOutput output;
    double seconds = 0;
};

struct EmbeddingsDone {
    std::vector<TimedEmbedding> embeddings;
    double seconds = 0;
};

using WorkerResult = std::variant<SegmentationDone, EmbeddingsDone>;

// "[0: 5, 1: 3]"
std::string histogram(const std::vector<int>& assignments) {
    // An ordered map lists clusters by ascending label whatever order they occur in: labels 1, 0,
    // 1 give "[0: 1, 1: 2]".
    std::map<int, int> counts;
    for (const int cluster : assignments) {
        ++counts[cluster];
    }
    std::string text = "[";
    for (const auto& [cluster, count] : counts) {
        text +=
            (text.size() > 1 ? ", " : "") + std::to_string(cluster) + ": " + std::to_string(count);
    }
    return text + "]";
}

// Row i of the result belongs to embeddings[i]. The assignments computed from these rows are later
// matched to the timed embeddings by position, so no row may be dropped or moved here.
Vectors widened(const std::vector<TimedEmbedding>& embeddings) {
    Vectors rows;
    rows.reserve(embeddings.size());
    for (const auto& embedding : embeddings) {
        rows.emplace_back(embedding.embedding256.begin(), embedding.embedding256.end());
    }
    return rows;
}

// Called twice with the same indices, so that training embeddings and training features stay
// aligned row by row. Indices are not checked and must be below rows.size().
Vectors rowsAt(const Vectors& rows, const std::vector<std::size_t>& indices) {
    Vectors subset;
    subset.reserve(indices.size());
    for (const auto index : indices) {
        subset.push_back(rows[index]);
    }
    return subset;
}

// The clustering output when VBx has nothing to refine: the initial labels as they are.
VBxOutput unrefined(const std::vector<int>& initialLabels) {
    VBxOutput output;
    output.hardClusters = {initialLabels};
    // The count is the highest label plus one, so labels 0, 2, 1 give 3 clusters. The empty case
    // is split off because max_element would return the end iterator, which must not be
    // dereferenced.
    output.numClusters = initialLabels.empty()
                             ? 0
                             : *std::max_element(initialLabels.begin(), initialLabels.end()) + 1;
    return output;
}

}  // namespace

OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config)
    : config_(std::move(config)) {}

bool OfflineDiarizerManager::hostHasKnownInferenceCrash() {
    const auto facts = platform::system::hostFacts();
    if (facts.operatingSystemName != "macOS") {
        return false;
    }
    const auto& version = facts.operatingSystemVersion;
    // Takes the text before the first dot, so "14.5" gives "14". Without a dot, find() returns
    // npos and substr() keeps the whole string. Comparing the full major text keeps "140" from
    // matching.
    const auto major = version.substr(0, version.find('.'));
    return major == "14";
}

void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
    // The warning does not stop anything: the bundle is installed on an affected host too.
    if (hostHasKnownInferenceCrash()) {
        logger_.warning(knownCrashWarning);
    }
    models_ = std::move(models);
    logger_.info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(
    const std::optional<fs::path>& directory,
    const std::optional<platform::ml::MLModelConfiguration>& configuration, bool forceRedownload) {
    // An installed bundle wins over the arguments: a different directory or configuration has no
    // effect here unless forceRedownload is set.
    if (!forceRedownload && models_) {
        logger_.debug("Offline diarizer models already prepared; skipping load");
        return;
    }
    const fs::path modelsDirectory =
        standardized(directory.value_or(OfflineDiarizerModels::defaultModelsDirectory()));
    if (forceRedownload) {
        // A failed purge is logged and the load still goes ahead with whatever remains in the
        // folder.
        try {
            purgeDiarizerRepo(modelsDirectory);
        } catch (...) {
            logger_.warning("Failed to purge diarizer cache during forced reload: " +
                            describe(std::current_exception()));
        }
    }

    // The hub recovers from a damaged cache once; these lines tell the caller's log about it.
    bool fellBack = false;
    // The callbacks capture locals by reference, which holds because they are used during the load
    // call below, while this frame is alive. The recovering callback also sets fellBack, which
    // picks the closing log line.
    const RecoveryNotes notes{
        .firstLoadFailed =
            [&](const std::exception_ptr& failure) {
                logger_.error("Initial offline diarizer model load failed: " + describe(failure));
            },
        .recovering =
            [&] {
                fellBack = true;
                logger_.info("Attempting fallback download and compilation");
            },
        .secondLoadFailed =
            [&](const std::exception_ptr& failure) {
                logger_.error("Fallback offline diarizer model load failed: " + describe(failure));
            }};
    // Loading into a local first means that a throw leaves models_ untouched. initialize()
    // receives a copy, so the local bundle is still whole for the warm-up that follows.
    auto loaded = OfflineDiarizerModels::load(modelsDirectory, configuration, {}, notes);
    initialize(loaded);
    prewarmModels(loaded);
    if (fellBack) {
        logger_.info("Fallback download + compile completed in " +
                     fixedDecimal(models_->compilationDuration, 2) + "s at " +
                     modelsDirectory.string());
    } else {
        logger_.info("Offline diarizer models loaded from " + modelsDirectory.string());
    }
}

// Returns a reference into models_, so a later initialize() changes what the caller sees.
// prepare() takes a copy for its run, while cluster() keeps the reference for the length of its
// call.
const OfflineDiarizerModels& OfflineDiarizerManager::installedModels() const {
    if (!models_ || !models_->segmentationModel || !models_->fbankModel ||
        !models_->embeddingModel || !models_->pldaRhoModel) {
        throw OfflineDiarizationError::modelNotLoaded(modelsName);
    }
    return *models_;
}

void OfflineDiarizerManager::purgeDiarizerRepo(const fs::path& directory) {
    const fs::path folder = directory / repositoryFolder;
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and gets removed. The error code overload keeps the query from throwing; removeItem
    // may still throw.
    if (fs::exists(fs::symlink_status(folder, ignored))) {
        platform::files::removeItem(folder);
    }
}

// Each half runs one throwaway prediction and catches its own errors, so a failed warm-up costs a
// debug line and neither blocks the other half nor fails prepareModels().
void OfflineDiarizerManager::prewarmModels(const OfflineDiarizerModels& models) const {
    prewarmSegmentationModel(models);
    prewarmEmbeddingStack(models);
}

void OfflineDiarizerManager::prewarmSegmentationModel(const OfflineDiarizerModels& models) const {
    const auto start = now();
    try {
        // The input has the full window length, the shape being one batch, one channel and
        // samplesPerWindow() samples.
        const auto audio = platform::ml::MLMultiArray::make(
            {1, 1, config_.samplesPerWindow()}, platform::ml::MLMultiArrayDataType::float32);
        const ZeroCopyDiarizerFeatureProvider input(
            {{"audio", platform::ml::MLFeatureValue::fromMultiArray(audio)}});
        models.segmentationModel->prediction(input);
        logger_.debug("Segmentation model prewarmed in " + fixedDecimal(secondsSince(start), 3) +
                      "s");
    } catch (...) {
        logger_.debug("Segmentation prewarm skipped: " + describe(std::current_exception()));
    }
}

void OfflineDiarizerManager::prewarmEmbeddingStack(const OfflineDiarizerModels& models) const {
    const auto start = now();
    try {
        const OfflineEmbeddingExtractor extractor(
            models.fbankModel, models.embeddingModel,
            PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
        // A made-up segmentation with one window, one frame and one speaker at full weight, the
        // smallest input that still gives the extractor a speaker to embed. The counts must agree
        // with the 1 by 1 matrices.
        SegmentationOutput oneWindow;
        FrameMatrix logProbs(1, 1);
        FrameMatrix weights(1, 1);
        weights.values = {1.0f};
        oneWindow.logProbs = {logProbs};
        oneWindow.speakerWeights = {weights};
        oneWindow.numChunks = 1;
        oneWindow.numFrames = 1;
        oneWindow.numSpeakers = 1;
        oneWindow.chunkOffsets = {0.0};
        // The single frame spans the whole window. The lower bound keeps its duration positive: a
        // configured window of 0 seconds becomes 0.001.
        oneWindow.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
        // The audio is one window of silence and the returned embeddings are dropped; running the
        // models is the whole point.
        extractor.extractEmbeddings(
            std::vector<float>(static_cast<std::size_t>(config_.samplesPerWindow()), 0.0f),
            oneWindow);
        logger_.debug("Embedding stack prewarmed in " + fixedDecimal(secondsSince(start), 3) + "s");
    } catch (...) {
        logger_.debug("Embedding prewarm skipped: " + describe(std::current_exception()));
    }
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> audio,
                                                  const ProgressCallback& progress) {
    return cluster(prepare(std::move(audio), progress));
}

DiarizationResult OfflineDiarizerManager::process(
    std::shared_ptr<const AudioSampleSource> audioSource, double audioLoadingSeconds,
    const ProgressCallback& progress) {
    return cluster(prepare(std::move(audioSource), audioLoadingSeconds, progress));
}

DiarizationResult OfflineDiarizerManager::process(const fs::path& audioFile,
                                                  const ProgressCallback& progress) {
    auto decoded =
        AudioSourceFactory().makeDiskBackedSource(audioFile, config_.segmentation.sampleRate);
    const auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(decoded.source));
    // The decoded file has to outlive both phases, since cluster() may read spans from it again
    // when zero-vote re-embedding is enabled. Cleanup therefore comes after process() returns, and
    // the catch block repeats it before passing the error on.
    try {
        auto result = process(source, decoded.loadDuration, progress);
        source->cleanup();
        return result;
    } catch (...) {
        source->cleanup();
        throw;
    }
}

PreparedDiarization OfflineDiarizerManager::prepare(std::vector<float> audio,
                                                    const ProgressCallback& progress) {
    // Loading time is 0 because the samples are already in memory.
    return prepare(std::make_shared<ArrayAudioSampleSource>(std::move(audio)), 0, progress);
}

PreparedDiarization OfflineDiarizerManager::prepare(
    std::shared_ptr<const AudioSampleSource> audioSource, double audioLoadingSeconds,
    const ProgressCallback& progress) {
    config_.validate();
    if (!models_) {
        prepareModels();
    }
    // A copy, so both workers read one bundle that stays the same for the whole run.
    const OfflineDiarizerModels models = installedModels();
    const auto start = now();
    const std::int64_t samples = audioSource->sampleCount();
    const std::int64_t step = config_.samplesPerStep();
    // Rounds the division up and never goes below 1. With a step of 10, 25 samples give 2 + 1 = 3
    // windows, 20 give 2 and 0 give 1. The step must not be zero. The figure is used only for
    // progress reports.
    const std::int64_t expectedWindows =
        std::max<std::int64_t>(1, samples / step + (samples % step > 0 ? 1 : 0));

    // The segmentation worker writes to the continuation and the embedding worker reads the
    // chunks. This function keeps its own continuation so that it can end the stream when a worker
    // fails.
    auto [chunks, continuation] = AsyncStream<SegmentationChunk>::makeStream();
    std::optional<SegmentationDone> segmentation;
    std::optional<EmbeddingsDone> embeddings;
    {
        // The tasks hold references to locals of this function, so both must have ended before it
        // returns or throws. The loops below collect every result on either path.
        TaskGroup<WorkerResult> workers;
        workers.addTask([&, continuation = continuation]() -> WorkerResult {
            const auto workerStart = now();
            try {
                auto output = OfflineSegmentationProcessor().process(
                    *audioSource, *models.segmentationModel, config_,
                    [&](const SegmentationChunk& chunk) {
                        // chunkIndex starts at 0, so the first window reports 1 as done.
                        if (progress) {
                            progress(chunk.chunkIndex + 1, expectedWindows);
                        }
                        // A terminated stream means the reader is gone, so segmentation stops
                        // instead of working on windows nobody will embed.
                        return continuation.yield(chunk) == YieldResult::terminated
                                   ? SegmentationChunkContinuation::stop
                                   : SegmentationChunkContinuation::proceed;
                    });
                // Marks the normal end of the stream. Without it the embedding worker would keep
                // waiting for another chunk after the last window.
                continuation.finish();
                return SegmentationDone{std::move(output), secondsSince(workerStart)};
            } catch (...) {
                // The reader gets the error too, so it does not mistake a broken run for a
                // complete one; the rethrow hands the same error to the task group.
                continuation.finish(std::current_exception());
                throw;
            }
        });
        // The worker owns the only reading end, so that once it stops reading the
        // segmentation hears that nobody will.
        workers.addTask([&, chunks = std::move(chunks)]() mutable -> WorkerResult {
            const OfflineEmbeddingExtractor extractor(
                models.fbankModel, models.embeddingModel,
                PLDATransform(models.pldaRhoModel, models.pldaPsi), config_);
            // Started after the extractor is built, so construction is not counted, but time spent
            // waiting for the segmentation worker's chunks is.
            const auto workerStart = now();
            auto list = extractor.extractEmbeddings(*audioSource, std::move(chunks));
            return EmbeddingsDone{std::move(list), secondsSince(workerStart)};
        });

        try {
            // Results come in order of completion, not of submission, so the variant's alternative
            // decides where each one goes. An empty result means that no task is left.
            while (auto result = workers.next()) {
                if (auto* done = std::get_if<SegmentationDone>(&*result)) {
                    segmentation = std::move(*done);
                } else {
                    embeddings = std::move(std::get<EmbeddingsDone>(*result));
                }
            }
        } catch (...) {
            // Order matters here: save the first error, ask both workers to cancel, then end the
            // stream so that a reader waiting for chunks wakes up. Only then can the loop below
            // wait for the rest without hanging on that reader.
            const auto failure = std::current_exception();
            workers.cancelAll();
            continuation.finish(failure);
            // next() can throw again for the other worker, so each call has its own try block. The
            // loop ends only when the group is empty, after which no task refers to this frame.
            while (true) {
                try {
                    if (!workers.next()) {
                        break;
                    }
                } catch (...) {
                    // The first failure is the one reported.
                }
            }
            std::rethrow_exception(failure);
        }
    }
    // Guards the dereferences below, which need both results.
    if (!segmentation || !embeddings) {
        throw OfflineDiarizationError::processingFailed(
            "Offline preparation workers ended without complete results");
    }

    logger_.debug("Segmentation completed in " + shortestDecimal(segmentation->seconds) +
                  "s (async)");
    logger_.debug("Embedding extraction produced " + std::to_string(embeddings->embeddings.size()) +
                  " vectors in " + shortestDecimal(embeddings->seconds) + "s (async)");

    PreparedDiarization prepared;
    // Moved only now because the workers read the source through this parameter. cluster() needs
    // it later for re-embedding spans.
    prepared.audioSource = std::move(audioSource);
    prepared.segmentation = std::move(segmentation->output);
    prepared.timedEmbeddings = std::move(embeddings->embeddings);
    prepared.audioLoadingSeconds = audioLoadingSeconds;
    prepared.segmentationSeconds = segmentation->seconds;
    prepared.embeddingExtractionSeconds = embeddings->seconds;
    // Wall time of the whole phase. The two worker times overlap, so their sum can be larger than
    // this.
    prepared.prepareWallSeconds = secondsSince(start);
    return prepared;
}

// Reads the prepared data without changing it, so one preparation can be clustered more than once.
// Missing models are reported before missing embeddings.
DiarizationResult OfflineDiarizerManager::cluster(const PreparedDiarization& prepared) const {
    const OfflineDiarizerModels& models = installedModels();
    const auto start = now();
    const PLDATransform pldaTransform(models.pldaRhoModel, models.pldaPsi);
    const auto& timedEmbeddings = prepared.timedEmbeddings;
    if (timedEmbeddings.empty()) {
        throw OfflineDiarizationError::noSpeechDetected();
    }

    // Two parallel views of the same embeddings: these rows drive the initial labels, centroids
    // and assignment, while the rho128 rows below go to VBx. Index i means the same embedding in
    // both.
    const Vectors embeddings = widened(timedEmbeddings);
    Vectors features;
    features.reserve(timedEmbeddings.size());
    for (const auto& embedding : timedEmbeddings) {
        features.push_back(embedding.rho128);
    }
    const auto clusteringStart = now();

    // Only the selected subset shapes the clusters. Every embedding, selected or not, is given to
    // the assignment step further down.
    const auto trainingIndices = selectTrainingEmbeddings(timedEmbeddings);
    const Vectors trainingEmbeddings = rowsAt(embeddings, trainingIndices);
    const Vectors trainingFeatures = rowsAt(features, trainingIndices);
    logger_.debug("Clustering will use " + std::to_string(trainingIndices.size()) + "/" +
                  std::to_string(timedEmbeddings.size()) + " embeddings (NaN filtered)");

    // Agglomerative clustering needs at least two rows to compare. A single row gets label 0, and
    // no rows give an empty list.
    const std::vector<int> initialLabels =
        trainingEmbeddings.size() >= 2
            ? AHCClustering().cluster(trainingEmbeddings, config_.clustering.threshold)
            : std::vector<int>(trainingEmbeddings.size(), 0);

    // Stands as the result when there are no training rows; otherwise it is replaced below by the
    // refined output.
    VBxOutput output = unrefined(initialLabels);
    if (!trainingFeatures.empty() && !initialLabels.empty()) {
        const auto& counts = config_.clustering;
        std::optional<SpeakerCountConstraints> constraints;
        // Without any configured count the constraints stay empty. Otherwise they are resolved
        // against the number of training embeddings, not of all embeddings.
        if (counts.numSpeakers || counts.minSpeakers || counts.maxSpeakers) {
            constraints = SpeakerCountConstraints::resolve(
                static_cast<int>(trainingEmbeddings.size()), counts.numSpeakers, counts.minSpeakers,
                counts.maxSpeakers);
        }
        output = applySpeakerCountConstraints(
            VBxClustering(config_, pldaTransform).refine(trainingFeatures, initialLabels),
            trainingEmbeddings, constraints);
    }

    // The window of each embedding, in embedding order. Windows 0, 0, 1 tell the constrained
    // assignment that the first two embeddings come from the same window and compete for clusters.
    std::vector<std::int64_t> windows;
    windows.reserve(timedEmbeddings.size());
    for (const auto& embedding : timedEmbeddings) {
        windows.push_back(embedding.chunkIndex);
    }

    Vectors centroids = computeCentroids(trainingEmbeddings, output, initialLabels);
    // When the training rows yield no centroid, the fallback works from all embeddings, including
    // those left out of training.
    if (centroids.empty()) {
        centroids = computeFallbackCentroids(embeddings);
    }
    // Constrained assignment needs the option switched on, an output not marked as adjusted, and
    // at least two centroids, since one cluster cannot be shared out distinctly. In other cases
    // each embedding goes through the plain assignment.
    const std::vector<int> assignments =
        config_.clustering.constrainedAssignment && !output.wasAdjusted && centroids.size() >= 2
            ? ConstrainedClusterAssignment::assign(centroidScores(embeddings, centroids), windows)
            : assignEmbeddings(embeddings, centroids);
    const auto clusterTable = buildChunkAssignments(
        prepared.segmentation, timedEmbeddings, assignments, static_cast<int>(centroids.size()));
    // Taken before reconstruction, so span re-embedding and segment building count as
    // post-processing.
    const double clusteringSeconds = secondsSince(clusteringStart);
    logger_.debug("Clustering completed in " + shortestDecimal(clusteringSeconds) + "s with " +
                  (assignments.empty()
                       ? std::string("no assignments")
                       : std::to_string(centroids.size()) +
                             " centroids (assignment histogram: " + histogram(assignments) + ")"));

    // Stays empty unless re-embedding is enabled and there are centroids to compare with. When
    // set, it owns its extractor and shares ownership of the audio source, so it does not depend
    // on locals of this function.
    SpanEmbedder spanEmbedder;
    if (config_.zeroVoteReembed.enabled && !centroids.empty()) {
        spanEmbedder = [extractor = OfflineEmbeddingExtractor(
                            models.fbankModel, models.embeddingModel, pldaTransform, config_),
                        source = prepared.audioSource](
                           double startSeconds,
                           double endSeconds) -> std::optional<std::vector<float>> {
            try {
                return extractor.embedSpan(*source, startSeconds, endSeconds);
            } catch (const std::exception&) {
                // A span that fails with a standard exception yields no embedding instead of
                // ending the run. Other thrown types pass through.
                return std::nullopt;
            }
        };
    }
    DiarizationResult result;
    result.segments = OfflineReconstruction(config_).buildSegments(
        prepared.segmentation, clusterTable, centroids, spanEmbedder);
    result.speakerDatabase = OfflineReconstruction::buildSpeakerDatabase(result.segments);

    if (const auto& path = config_.exportSettings.embeddingsPath) {
        exportEmbeddings(timedEmbeddings, assignments, *path, logger_);
    }
    if (config_.exposeChunkEmbeddings) {
        result.chunkEmbeddings = buildPublicChunkEmbeddings(timedEmbeddings, assignments, logger_);
    }

    const double callSeconds = secondsSince(start);
    // Whatever the three measured stages do not explain. With 10 s of preparation, a 4 s call, 5 s
    // segmentation, 4 s embedding and 3 s clustering, 2 s remain. Had the overlapping workers
    // taken 8 s and 7 s, the sum would be -4, which is reported as 0.
    const double postProcessing =
        std::max(0.0, prepared.prepareWallSeconds + callSeconds - prepared.segmentationSeconds -
                          prepared.embeddingExtractionSeconds - clusteringSeconds);
    result.timings = PipelineTimings(
        models.compilationDuration, prepared.audioLoadingSeconds, prepared.segmentationSeconds,
        prepared.embeddingExtractionSeconds, clusteringSeconds, postProcessing);
    return result;
}

}  // namespace sonavex
