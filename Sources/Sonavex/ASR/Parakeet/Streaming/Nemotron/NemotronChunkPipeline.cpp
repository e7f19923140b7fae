#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkPipeline.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Task.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankWindowDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeBuffers.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;

std::uint64_t nanosSince(std::uint64_t start) {
    return platform::time::uptimeNanos() - start;
}

// The encoder's inputs; a stateful encoder, which keeps its channel and time caches in its
// state, is given neither.
MLDictionaryFeatureProvider encoderInputs(const std::shared_ptr<MLMultiArray>& mel,
                                          std::int64_t totalMelFrames, std::int32_t promptId,
                                          const std::shared_ptr<MLMultiArray>& cacheChannel,
                                          const std::shared_ptr<MLMultiArray>& cacheTime,
                                          const std::shared_ptr<MLMultiArray>& cacheLen) {
    platform::ml::MLFeatureDictionary inputs = {
        {"mel", MLFeatureValue::fromMultiArray(mel)},
        // The whole input's length, also when the chunk's own mel is shorter.
        {"mel_length", MLFeatureValue::fromMultiArray(int32Input({1}, totalMelFrames))},
        {"cache_len", MLFeatureValue::fromMultiArray(cacheLen)},
        {"prompt_id", MLFeatureValue::fromMultiArray(int32Input({1}, promptId))},
    };
    if (cacheChannel && cacheTime) {
        inputs.emplace("cache_channel", MLFeatureValue::fromMultiArray(cacheChannel));
        inputs.emplace("cache_time", MLFeatureValue::fromMultiArray(cacheTime));
    }
    return MLDictionaryFeatureProvider(std::move(inputs));
}

// A cache output replaces its field only when it can stand in for it: same shape, same type.
std::shared_ptr<MLMultiArray> checkedCache(const std::shared_ptr<MLMultiArray>& output,
                                           const std::shared_ptr<MLMultiArray>& current,
                                           const std::string& name) {
    if (output && current &&
        (output->shape() != current->shape() || output->dataType() != current->dataType())) {
        throw ASRError::processingFailed("Encoder output " + name +
                                         " does not match the cache it replaces");
    }
    return output;
}

// A cache output present replaces its field; an absent one leaves the field as it was.
void installCache(const platform::ml::MLFeatureProvider& output,
                  std::shared_ptr<MLMultiArray>& field, const std::string& name) {
    if (auto cache = checkedCache(multiArrayOutput(output, name), field, name)) {
        field = std::move(cache);
    }
}

// "encoded" must be [1, features, frames] for its frame count to be read.
std::int64_t encoderFrameCount(const MLMultiArray& encoded) {
    if (encoded.shape().size() != 3 || encoded.shape()[0] != 1) {
        throw ASRError::processingFailed("Encoder output encoded is not [1, features, frames]");
    }
    return encoded.shape()[2];
}

// What the next chunk's prefetch reads, copied when it starts: nothing of the stream is read
// from its thread.
struct PrefetchSnapshot {
    std::vector<float> samples;
    std::shared_ptr<platform::ml::MLModel> encoder;
    NemotronMelExtractor* melExtractor;
    std::shared_ptr<MLMultiArray> cacheChannel;
    std::shared_ptr<MLMultiArray> cacheTime;
    std::shared_ptr<MLMultiArray> cacheLen;
    std::shared_ptr<MLMultiArray> melCache;
    std::int32_t promptId;
    std::int64_t totalMelFrames;
    std::int64_t melFeatures;
    std::int64_t preEncodeCache;
};

std::optional<NemotronChunkPipeline::Prefetched> prefetchNextChunk(
    const PrefetchSnapshot& snapshot) {
    const auto chunkMel = snapshot.melExtractor->melSpectrogram(snapshot.samples);
    const auto mel =
        NemotronDecodeBuffers::prependMelCache(snapshot.melCache, chunkMel, snapshot.totalMelFrames,
                                               snapshot.melFeatures, snapshot.preEncodeCache);
    const auto inputs = encoderInputs(mel, snapshot.totalMelFrames, snapshot.promptId,
                                      snapshot.cacheChannel, snapshot.cacheTime, snapshot.cacheLen);
    // Fresh options: the chunk path's options own output buffers the decode is reading.
    const auto output = snapshot.encoder->prediction(inputs, platform::ml::MLPredictionOptions{});
    NemotronChunkPipeline::Prefetched prefetched{
        .encoded = multiArrayOutput(*output, "encoded"),
        .encoderProj = multiArrayOutput(*output, "encoder_proj"),
        .cacheChannel = multiArrayOutput(*output, "cache_channel_out"),
        .cacheTime = multiArrayOutput(*output, "cache_time_out"),
        .cacheLen = multiArrayOutput(*output, "cache_len_out"),
        .newMelCache = nullptr,
    };
    if (!prefetched.encoded || !prefetched.cacheChannel || !prefetched.cacheTime ||
        !prefetched.cacheLen) {
        return std::nullopt;
    }
    checkedCache(prefetched.cacheChannel, snapshot.cacheChannel, "cache_channel_out");
    checkedCache(prefetched.cacheTime, snapshot.cacheTime, "cache_time_out");
    checkedCache(prefetched.cacheLen, snapshot.cacheLen, "cache_len_out");
    prefetched.newMelCache = NemotronDecodeBuffers::extractMelCache(chunkMel, snapshot.melFeatures,
                                                                    snapshot.preEncodeCache);
    return prefetched;
}

using PrefetchTask = platform::concurrency::Task<std::optional<NemotronChunkPipeline::Prefetched>>;

}  // namespace

bool smartSpeculativeEnabled(const std::optional<std::string>& value) {
    if (!value) {
        return true;
    }
    const std::string lowered = platform::text::lowercasedASCII(*value);
    return lowered != "0" && lowered != "false" && lowered != "no";
}

bool tripleStageEnabled(const std::optional<std::string>& value) {
    return !value.has_value();
}

NemotronChunkPipeline::NemotronChunkPipeline(NemotronMultilingualDecodeState& decoding,
                                             platform::concurrency::ActorExecutor& actor,
                                             const AppLogger& logger)
    : decoding_(decoding), actor_(actor), logger_(logger) {}

void NemotronChunkPipeline::processChunk(std::span<const float> chunk,
                                         std::optional<std::span<const float>> nextChunk) {
    auto& stream = decoding_.stream;
    if (!decoding_.melExtractor || !decoding_.context.models.encoder || !stream.cacheChannel ||
        !stream.cacheTime || !stream.cacheLen || !stream.hState || !stream.cState ||
        !decoding_.tokenizer) {
        throw ASRError::notInitialized();
    }
    const ChunkChoices choices{
        .promptId = decoding_.promptId,
        .bias = decoding_.bias,
        .tokenizer = decoding_.tokenizer,
    };
    NemotronChunkStreamState working = stream;
    if (stream.encoderState) {
        working.encoderState =
            decoding_.encoderStates.level(*stream.encoderState, *decoding_.context.models.encoder);
    }
    const auto matchBefore =
        choices.bias ? choices.bias->matchState() : NemotronVocabularyBias::MatchState{};
    try {
        runChunk(working, chunk, nextChunk, choices);
    } catch (...) {
        if (choices.bias) {
            choices.bias->restoreMatchState(matchBefore);
        }
        throw;
    }
    if (stream.encoderState) {
        decoding_.encoderStates.keep(std::move(stream.encoderState));
    }
    stream = std::move(working);
}

void NemotronChunkPipeline::runChunk(NemotronChunkStreamState& stream, std::span<const float> chunk,
                                     std::optional<std::span<const float>> nextChunk,
                                     const ChunkChoices& choices) {
    auto& counters = decoding_.counters;
    NemotronDecoderWorkingState state{
        .currentToken = stream.lastToken, .currentH = stream.hState, .currentC = stream.cState};
    ++counters.chunkCount;
    if (const auto verdict = stream.gate.judge(chunk); verdict.skip) {
        ++counters.vadSkipCount;
        stream.absoluteFrameBase += verdict.skippedFrames;
        return;
    }

    const auto frames = encodeChunk(stream, chunk, choices.promptId);

    std::optional<PrefetchTask> prefetch;
    if (prefetchApplies(stream, nextChunk)) {
        const auto& config = decoding_.config;
        prefetch.emplace([snapshot = PrefetchSnapshot{
                              .samples = std::vector<float>(nextChunk->begin(), nextChunk->end()),
                              .encoder = decoding_.context.models.encoder,
                              .melExtractor = &*decoding_.prefetchMelExtractor,
                              .cacheChannel = stream.cacheChannel,
                              .cacheTime = stream.cacheTime,
                              .cacheLen = stream.cacheLen,
                              .melCache = stream.melCache,
                              .promptId = choices.promptId,
                              .totalMelFrames = config.totalMelFrames,
                              .melFeatures = config.melFeatures,
                              .preEncodeCache = config.preEncodeCache,
                          }] { return prefetchNextChunk(snapshot); });
    }

    const auto decodeStart = platform::time::uptimeNanos();
    try {
        decodeChunkFrames(stream, frames, state, choices);
    } catch (...) {
        if (prefetch) {
            prefetch->cancel();
            actor_.suspendIsolation([&] {
                try {
                    prefetch->value();
                } catch (...) {
                    // The chunk's own failure is the one to report.
                }
            });
        }
        throw;
    }
    counters.decNanos += nanosSince(decodeStart);

    stream.lastToken = state.currentToken;
    stream.hState = state.currentH;
    stream.cState = state.currentC;
    if (!state.newTokens.empty() && decoding_.partialCallback) {
        decoding_.partialCallback(
            choices.tokenizer->decode(stream.emitted.accumulatedTokenIds).text);
    }
    if (prefetch) {
        try {
            if (const auto prefetched =
                    actor_.suspendIsolation([&] { return prefetch->value(); })) {
                install(stream, *prefetched);
            }
        } catch (const std::exception& error) {
            logger_.warning(
                std::string("Next-chunk prefetch failed; the chunk will be encoded when it "
                            "arrives: ") +
                error.what());
        }
    }
    stream.absoluteFrameBase += frames.numEncoderFrames;
    ++stream.processedChunks;
}

NemotronFrameDecoder::EncoderFrames NemotronChunkPipeline::encodeChunk(
    NemotronChunkStreamState& stream, std::span<const float> chunk, std::int32_t promptId) {
    auto& counters = decoding_.counters;
    const auto start = platform::time::uptimeNanos();
    if (stream.prefetchedEncoded) {
        NemotronFrameDecoder::EncoderFrames frames{
            .encoded = std::move(stream.prefetchedEncoded),
            .encoderProj = std::move(stream.prefetchedEncoderProj),
        };
        stream.prefetchedEncoded.reset();
        stream.prefetchedEncoderProj.reset();
        counters.prepNanos += nanosSince(start);
        frames.numEncoderFrames = encoderFrameCount(*frames.encoded);
        return frames;
    }

    const auto& config = decoding_.config;
    const auto chunkMel = decoding_.melExtractor->melSpectrogram(chunk);
    counters.prepNanos += nanosSince(start);
    const auto encoderStart = platform::time::uptimeNanos();
    const auto mel =
        NemotronDecodeBuffers::prependMelCache(stream.melCache, chunkMel, config.totalMelFrames,
                                               config.melFeatures, config.preEncodeCache);
    const auto& encoder = *decoding_.context.models.encoder;
    const auto runOptions =
        decoding_.context.options.encoder.value_or(platform::ml::MLPredictionOptions{});

    std::shared_ptr<platform::ml::MLFeatureProvider> output;
    if (stream.encoderState) {
        const auto inputs =
            encoderInputs(mel, config.totalMelFrames, promptId, nullptr, nullptr, stream.cacheLen);
        output = actor_.suspendIsolation(
            [&] { return encoder.prediction(inputs, *stream.encoderState, runOptions); });
        installCache(*output, stream.cacheLen, "cache_len_out");
    } else {
        const auto inputs = encoderInputs(mel, config.totalMelFrames, promptId, stream.cacheChannel,
                                          stream.cacheTime, stream.cacheLen);
        output = actor_.suspendIsolation([&] { return encoder.prediction(inputs, runOptions); });
        installCache(*output, stream.cacheChannel, "cache_channel_out");
        installCache(*output, stream.cacheTime, "cache_time_out");
        installCache(*output, stream.cacheLen, "cache_len_out");
    }

    NemotronFrameDecoder::EncoderFrames frames{
        .encoded = multiArrayOutput(*output, "encoded"),
        .encoderProj = multiArrayOutput(*output, "encoder_proj"),
    };
    if (!frames.encoded) {
        throw ASRError::processingFailed("Encoder failed to produce output");
    }
    frames.numEncoderFrames = encoderFrameCount(*frames.encoded);
    counters.encNanos += nanosSince(encoderStart);
    stream.melCache =
        NemotronDecodeBuffers::extractMelCache(chunkMel, config.melFeatures, config.preEncodeCache);
    return frames;
}

bool NemotronChunkPipeline::prefetchApplies(const NemotronChunkStreamState& stream,
                                            std::optional<std::span<const float>> nextChunk) const {
    return nextChunk &&
           tripleStageEnabled(platform::system::environmentValue("SONAVEX_DISABLE_TRIPLE_STAGE")) &&
           !stream.encoderState && stream.cacheChannel && stream.cacheTime && stream.cacheLen &&
           decoding_.prefetchMelExtractor && stream.gate.admitsPrefetch(*nextChunk);
}

void NemotronChunkPipeline::decodeChunkFrames(NemotronChunkStreamState& stream,
                                              const NemotronFrameDecoder::EncoderFrames& frames,
                                              NemotronDecoderWorkingState& state,
                                              const ChunkChoices& choices) {
    auto& counters = decoding_.counters;
    NemotronVocabularyBias* const bias = choices.bias.get();
    NemotronTokenEmission emission(stream.emitted, bias, *choices.tokenizer,
                                   stream.absoluteFrameBase);
    const auto& models = decoding_.context.models;
    const bool speculative = smartSpeculativeEnabled(platform::system::environmentValue(
                                 "SONAVEX_ENABLE_SMART_SPECULATIVE")) &&
                             models.jointNoEncProjBatched && models.decoder && frames.encoderProj;
    if (!speculative) {
        NemotronFrameDecoder(decoding_.context, decoding_.config, bias, emission, {}, &actor_)
            .decodeFrames(frames, state);
        return;
    }
    NemotronBlankWindowDecoder decoder(decoding_.context, decoding_.config, bias, emission,
                                       &actor_);
    // The windows examined count even when the chunk fails: the counters are never taken back.
    const auto countWindows = [&] {
        const auto& windows = decoder.counters();
        counters.specWindowsTotal += windows.specWindowsTotal;
        counters.specWindowsAllBlank += windows.specWindowsAllBlank;
        counters.specWindowsHitNonBlank += windows.specWindowsHitNonBlank;
    };
    try {
        decoder.decodeFrames(frames, state);
    } catch (...) {
        countWindows();
        throw;
    }
    countWindows();
}

void NemotronChunkPipeline::install(NemotronChunkStreamState& stream,
                                    const Prefetched& prefetched) {
    stream.prefetchedEncoded = prefetched.encoded;
    stream.prefetchedEncoderProj = prefetched.encoderProj;
    stream.cacheChannel = prefetched.cacheChannel;
    stream.cacheTime = prefetched.cacheTime;
    stream.cacheLen = prefetched.cacheLen;
    stream.melCache = prefetched.newMelCache;
}

}  // namespace sonavex
