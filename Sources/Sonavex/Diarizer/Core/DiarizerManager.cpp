/*
 * Drives audio through the chunk pipeline and gathers the resulting turns. After initialize has
 * supplied the models, performCompleteDiarization plans the chunks and passes them in time order
 * to processChunkWithSpeakerTracking, which segments the padded samples, embeds the local
 * speakers, asks the speaker database for their ids and builds the turns. That database is shared
 * by all chunks and calls, so the ids given to a piece of audio depend on what was processed
 * before it.
 */
#include "Sonavex/Diarizer/Core/DiarizerManager.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Core/ChunkPlan.h"
#include "Sonavex/Diarizer/Core/SpeakerMasks.h"
#include "Sonavex/Diarizer/Core/TimedSegmentBuilder.h"
#include "Sonavex/Diarizer/Segmentation/AudioValidation.h"
#include "Sonavex/Shared/DiarizerError.h"

namespace sonavex {

namespace {

using platform::time::now;
using platform::time::secondsSince;

using TimePoint = platform::time::Clock::TimePoint;

// The segmentation model's window, whatever the chunk size.
constexpr std::int64_t segmentationWindow = 160000;
// The mask mass a whole clip needs for its embedding.
constexpr float clipMaskThreshold = 10.0f;

}  // namespace

// The default threshold of 0.7 gives 0.84 for matching and 0.56 for refining. They are passed on
// only here; a database put in place by setSpeakerManager does not receive them.
DiarizerManager::DiarizerManager(DiarizerConfig config)
    : config_(config),
      speakerManager_(config.clusteringThreshold * 1.2f, config.clusteringThreshold * 0.8f,
                      config.minSpeechDuration, config.minEmbeddingUpdateDuration) {}

std::shared_ptr<platform::ml::MLModel> DiarizerManager::segmentationModel() const {
    return models_ ? models_->segmentationModel : nullptr;
}

void DiarizerManager::initialize(DiarizerModels models) {
    logger_.info("Initializing diarization system");
    // Built before the move below, which may leave `models` without its embedding model. It also
    // replaces an extractor set by setEmbeddingExtractor.
    embeddingExtractor_ = std::make_shared<EmbeddingExtractor>(models.embeddingModel);
    logger_.info("EmbeddingExtractor initialized with embedding model");
    models_ = std::move(models);
}

void DiarizerManager::cleanup() {
    // Resetting the models alone is enough to make both diarization and clip embedding throw
    // notInitialized, while the kept database lets known voices be matched again after another
    // initialize.
    models_.reset();
    logger_.info("Diarization resources cleaned up");
}

AudioValidationResult DiarizerManager::validateAudio(std::span<const float> samples) {
    return AudioValidation::validateAudio(samples);
}

bool DiarizerManager::validateEmbedding(std::span<const float> embedding) {
    return AudioValidation::validateEmbedding(embedding);
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
    speakerManager_.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> samples) {
    // Both are checked because the extractor outlives cleanup, so having one does not prove that
    // the models are still there.
    if (!embeddingExtractor_ || !models_) {
        throw DiarizerError::notInitialized();
    }
    const auto& outputs = models_->segmentationModel->description().outputDescriptionsByName;
    const auto segments = outputs.find("segments");
    // The tests run in this order so that each makes the next access valid. A dimension below 1 is
    // refused because the cast to an unsigned size would turn a negative one into a huge mask
    // length.
    if (segments == outputs.end() || !segments->second.multiArrayConstraint ||
        segments->second.multiArrayConstraint->shape.size() < 2 ||
        segments->second.multiArrayConstraint->shape[1] < 1) {
        throw DiarizerError::processingFailed(
            "Cannot determine segmentation frame count from model output shape");
    }
    const auto frames = static_cast<std::size_t>(segments->second.multiArrayConstraint->shape[1]);
    auto embeddings = embeddingExtractor_->getEmbeddings(
        samples, {std::vector<float>(frames, 1.0f)}, clipMaskThreshold);
    if (embeddings.empty()) {
        throw DiarizerError::embeddingExtractionFailed();
    }
    return std::move(embeddings.front());
}

DiarizationResult DiarizerManager::performCompleteDiarization(
    std::span<const float> samples, std::int64_t sampleRate, double atTime,
    const ProgressHandler& progressHandler) {
    if (!models_) {
        throw DiarizerError::notInitialized();
    }
    // The plan's positive step is what guarantees that the loop below ends.
    const ChunkPlan plan = ChunkPlan::of(config_, sampleRate, segmentationWindow);
    const auto total = static_cast<std::int64_t>(samples.size());
    std::vector<float> chunkBuffer(
        static_cast<std::size_t>(std::max<std::int64_t>(plan.chunkSize, 1)), 0.0f);
    std::vector<std::vector<float>> masks;
    DiarizationResult result;
    double segmentationSeconds = 0;
    double embeddingSeconds = 0;
    double assignmentSeconds = 0;
    // Runs until start reaches the total, not until the audio is covered. With 10 s chunks, a 2 s
    // overlap and 160000 samples at 16000 Hz, the first chunk covers everything, yet a second one
    // starts at 128000 and goes over the last 32000 again.
    for (std::int64_t start = 0; start < total; start += plan.step) {
        const std::int64_t end = std::min(start + plan.chunkSize, total);
        // At 16000 Hz, a chunk starting at sample 160000 of a piece fed in at 30 s gets the offset
        // 40 s.
        const double offset = atTime + static_cast<double>(start) / static_cast<double>(sampleRate);
        auto outcome = processChunkWithSpeakerTracking(
            samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
            offset, *models_, plan.chunkSize, chunkBuffer, masks);
        std::move(outcome.segments.begin(), outcome.segments.end(),
                  std::back_inserter(result.segments));
        segmentationSeconds += outcome.segmentationSeconds;
        embeddingSeconds += outcome.embeddingSeconds;
        assignmentSeconds += outcome.assignmentSeconds;
        if (progressHandler) {
            progressHandler(plan.progressAfter(start, total));
        }
    }
    // Taken before the final progress call, so the post-processing time includes the handler's
    // work as well as the copying of the database.
    const auto postProcessingStart = now();
    if (progressHandler) {
        progressHandler(1.0);
    }
    if (config_.debugMode) {
        std::map<std::string, std::vector<float>> database;
        // The database outlives the call, so this can list speakers who are not heard in these
        // samples.
        for (const auto& [id, speaker] : speakerManager_.getAllSpeakers()) {
            database.emplace(id, speaker.currentEmbedding);
        }
        result.speakerDatabase = std::move(database);
        result.timings =
            PipelineTimings(models_->compilationDuration, 0, segmentationSeconds, embeddingSeconds,
                            assignmentSeconds, secondsSince(postProcessingStart));
    }
    return result;
}

DiarizerManager::ChunkOutcome DiarizerManager::processChunkWithSpeakerTracking(
    std::span<const float> chunk, double chunkOffset, const DiarizerModels& models,
    std::int64_t chunkSize, std::vector<float>& chunkBuffer,
    std::vector<std::vector<float>>& masks) {
    ChunkOutcome outcome;
    const auto start = now();
    // Zeroes the whole buffer before the copy, which both pads a short chunk and wipes the
    // previous chunk's samples: a last chunk of 80000 in a buffer of 160000 is followed by 80000
    // zeros, not old audio.
    chunkBuffer.assign(static_cast<std::size_t>(chunkSize), 0.0f);
    std::copy_n(chunk.begin(), std::min(chunk.size(), chunkBuffer.size()), chunkBuffer.begin());
    const auto segments = segmentationProcessor_.getSegments(chunkBuffer, *models.segmentationModel,
                                                             segmentationWindow);
    outcome.segmentationSeconds = secondsSince(start);

    // initialize always builds an extractor, so this is reached only when setEmbeddingExtractor
    // was given a null pointer.
    if (!embeddingExtractor_) {
        throw DiarizerError::notInitialized();
    }
    const auto embeddingStart = now();
    fillSpeakerMasks(segments.segmentation, masks);
    ChunkSpeakers speakers;
    speakers.embeddings =
        embeddingExtractor_->getEmbeddings(chunkBuffer, masks, config_.minActiveFramesCount);
    outcome.embeddingSeconds = secondsSince(embeddingStart);

    const auto assignmentStart = now();
    speakers.activities = speakerActivities(segments.segmentation);
    // Goes in index order, and each assignment may change the database that the next local speaker
    // is matched against.
    for (std::size_t speaker = 0; speaker < speakers.speakerIds.size(); ++speaker) {
        const float activity = speakers.activities[speaker];
        // The comparison is strict, so an activity of exactly the minimum gets no id. The size
        // test must come before the validation, which reads the embedding at that index.
        if (activity > config_.minActiveFramesCount && speaker < speakers.embeddings.size() &&
            AudioValidation::validateEmbedding(speakers.embeddings[speaker])) {
            // Activity counts frames, while the database expects seconds of speech to hold against
            // its minimum for a new speaker. With a frame step of 0.02 s, for example, an activity
            // of 60 would count as 1.2 s.
            speakers.speakerIds[speaker] =
                speakerManager_
                    .assignSpeakerId(
                        speakers.embeddings[speaker],
                        activity * static_cast<float>(SegmentationProcessor::frameStepSeconds))
                    .value_or("");
        }
    }
    // Stops before the turns are built, so that work is in none of the three stage times.
    outcome.assignmentSeconds = secondsSince(assignmentStart);

    // Starting the window at the chunk's offset places the turns on the recording's timeline, so
    // the caller can append them unchanged. The activity minimum is the same one used for
    // assignment above.
    outcome.segments =
        createTimedSegments(segments.segmentation, SlidingWindow{.start = chunkOffset}, speakers,
                            config_.minActiveFramesCount, config_.minSpeechDuration);
    return outcome;
}

}  // namespace sonavex
