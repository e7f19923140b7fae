// The long-audio transcription as a whole: choosing the layout for the loaded model,
// decoding the chunks, joining them and building the result.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkScheduling.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/DualDecodeArbitration.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/SeamGapRepair.h"
#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex {

namespace {

// The chunk lists joined in order, cleaned and, when the configuration asks for it, repaired
// at the seams.
std::vector<ChunkToken> mergedTokens(const ChunkProcessor& processor,
                                     const std::vector<std::vector<ChunkToken>>& chunks,
                                     AsrManager& recognizer, int decoderLayers,
                                     std::optional<Language> language) {
    if (chunks.empty()) {
        return {};
    }
    // A lone chunk has no seam, so joining and gap repair are skipped and only the timestamp pass
    // runs.
    if (chunks.size() == 1) {
        return ChunkMerging::enforceMonotonicTimestamps(chunks.front());
    }
    const auto vocabulary = recognizer.vocabulary();
    auto tokens =
        ChunkMerging::joinedChunks(chunks, vocabulary->pieces, vocabulary->spliceSafeTokenIds,
                                   vocabulary->caseVariantIds, processor.overlapSeconds);
    // A gap needs a token on either side, so fewer than two leave nothing to repair. The speech
    // threshold is worked out only when repair is on.
    if (tokens.size() > 1 && recognizer.seamGapRepair()) {
        tokens = SeamGapRepair::repairSeamGaps(
            processor, std::move(tokens), recognizer, decoderLayers, ASRConstants::maxModelSamples,
            recognizer.seamGapRepairMinGapSeconds(),
            SeamGapRepair::adaptiveSpeechRmsThreshold(processor), vocabulary->spliceSafeTokenIds,
            vocabulary->pieces, language);
    }
    return tokens;
}

}  // namespace

ChunkProcessor ChunkProcessor::over(const AudioSampleSource& source) {
    return {
        .sampleSource = source,
        .totalSamples = source.sampleCount(),
        .logger = AppLogger("ChunkProcessor"),
    };
}

ASRResult ChunkProcessor::process(AsrManager& recognizer, TimePoint startTime,
                                  const ProgressHandler& progressHandler,
                                  std::optional<Language> language) const {
    using namespace ChunkLayoutPlanning;
    WorkerPool workers =
        ChunkScheduling::makeWorkerPool(*this, recognizer, recognizer.parallelChunkConcurrency());
    // makeWorkerPool returns an empty pool as soon as one clone cannot be made. The recognizer
    // then works alone, one chunk at a time; decodeChunks needs at least this one worker to hand
    // jobs to.
    if (workers.empty()) {
        workers = {recognizer.shared_from_this()};
    }
    const int decoderLayers = recognizer.decoderLayerCount();
    const bool melChunkContext = recognizer.melChunkContext();
    const std::optional<AsrModelVersion> modelVersion = recognizer.modelVersion();
    const bool isV3 = modelVersion && isV3Family(*modelVersion);
    // Arbitration builds its own result, so nothing below runs for it. An unknown model version
    // makes isV3 false and takes the single pass.
    if (recognizer.dualDecodeArbitration() && !melChunkContext && isV3) {
        return processWithDualDecodeArbitration(*this, recognizer, workers, decoderLayers,
                                                ASRConstants::maxModelSamples, startTime,
                                                progressHandler, language);
    }

    // The layout's warm-up prefix is above 0 only for a v3-family model without mel context. With
    // the default of 0 warm-up frames it stays 0, so starts are still moved to quiet points but
    // none is marked for a prefix.
    const ChunkLayout layout = chunkLayout(*this, melChunkContext, modelVersion);
    // Without mel context the v3 family starts its chunks at quiet points.
    const auto starts =
        (isV3 && !melChunkContext) || layout.warmupPrefixSamples > 0
            ? silenceAlignedChunkStarts(*this, layout.chunkSamples, layout.strideSamples,
                                        layout.warmupPrefixSamples > 0)
            : regularChunkStarts(*this, layout.strideSamples);
    // These models are given no trailing quiet: the audio ends, for them, where the speech
    // ends.
    const bool trimsToSpeech = isV3 || modelVersion == AsrModelVersion::tdtJa;
    // For 960,000 samples whose last three 80 ms stretches are quiet and whose fourth from the end
    // is not, this gives 960,000 − 3 × 1,280 = 956,160. Without a value, chunks run to the
    // recording's full length.
    const auto speechEnd = trimsToSpeech ? std::optional(speechEndSamples(*this)) : std::nullopt;

    // Chunks come back in the order of their starts, whichever worker finishes first; the merge
    // relies on that order.
    const auto chunks = ChunkScheduling::decodeChunks(*this, workers, decoderLayers, layout, starts,
                                                      speechEnd, progressHandler, language);
    return makeResult(mergedTokens(*this, chunks, recognizer, decoderLayers, language), recognizer,
                      startTime);
}

std::optional<std::vector<ChunkToken>> ChunkProcessor::decodedTokens(
    const AsrManager::InferenceResult& inference) {
    const TdtHypothesis& hypothesis = inference.hypothesis;
    // Tested before the list lengths, so a window without tokens or encoder frames counts as an
    // empty chunk. The absent result below is different: decodeChunk turns it into an error that
    // ends the transcription.
    if (hypothesis.ySequence.empty() || inference.encoderSequenceLength == 0) {
        return std::vector<ChunkToken>{};
    }
    const std::size_t count = hypothesis.ySequence.size();
    if (hypothesis.timestamps.size() != count || hypothesis.tokenConfidences.size() != count) {
        return std::nullopt;
    }
    // Durations count all or nothing: five tokens with four durations give all five a duration of
    // 0, since the missing one cannot be told.
    const bool hasDurations = hypothesis.tokenDurations.size() == count;
    std::vector<ChunkToken> tokens;
    tokens.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        tokens.push_back({hypothesis.ySequence[i], hypothesis.timestamps[i],
                          hypothesis.tokenConfidences[i],
                          hasDurations ? hypothesis.tokenDurations[i] : 0});
    }
    return tokens;
}

ASRResult ChunkProcessor::makeResult(const std::vector<ChunkToken>& tokens, AsrManager& recognizer,
                                     TimePoint startTime) const {
    // Four parallel lists: index i describes the same token in each, so every token must add to
    // all of them.
    std::vector<int> ids;
    std::vector<int> frames;
    std::vector<float> confidences;
    std::vector<int> durations;
    for (const ChunkToken& token : tokens) {
        ids.push_back(token.token);
        frames.push_back(token.timestamp);
        confidences.push_back(token.confidence);
        durations.push_back(token.duration);
    }
    // The length passed on is that of the whole recording, even when decoding stopped at the
    // speech end: 960,000 samples at a rate of 16,000 give 60 s.
    return recognizer.makeResult(
        ids, frames, confidences, durations,
        static_cast<double>(totalSamples) / static_cast<double>(recognizer.config().sampleRate),
        startTime);
}

}  // namespace sonavex
