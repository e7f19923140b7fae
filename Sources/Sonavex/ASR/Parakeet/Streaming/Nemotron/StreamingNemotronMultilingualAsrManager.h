#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankRescueState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

// The streaming recognizer of the multilingual streaming transducer: one instance decodes one
// audio stream chunk by chunk, in any language its prompt table knows. Models come either from
// a variant folder (loadModels) or from a set preloaded once and shared between recognizers
// (loadFromShared); each instance keeps its own streaming state, prediction options and step
// buffers. A language (or a prompt id) chooses the encoder's prompt; the forced prefix feeds the
// language's tag token through the decoder once, so that decoding starts as if the tag had
// been emitted.
//
// Calling order: create, set the callback, load, choose the language or prompt and the forced
// prefix, then stream. Loading sets the prompt id back to the loaded configuration's default;
// the language and the forced-prefix switch survive it.
//
// An actor: its calls run one at a time. The partial callback is called from inside them and
// must be safe to call from any thread without waiting for the recognizer.
class StreamingNemotronMultilingualAsrManager {
  public:
    using PartialCallback = std::function<void(const std::string&)>;

    // Work counted over the recognizer's whole life (nanoseconds of the monotonic clock).
    struct PerformanceCounters {
        std::uint64_t prepNanos = 0;
        std::uint64_t encNanos = 0;
        std::uint64_t decNanos = 0;
        std::int64_t chunkCount = 0;
        // Chunks skipped by the loudness gate.
        std::int64_t vadSkipCount = 0;
        // Windows of K frames the speculative blank check examined, those it skipped whole,
        // and those it decoded frame by frame.
        std::int64_t specWindowsTotal = 0;
        std::int64_t specWindowsAllBlank = 0;
        std::int64_t specWindowsHitNonBlank = 0;
    };

    // Without a configuration: CPU and Neural Engine, low-precision GPU accumulation allowed.
    explicit StreamingNemotronMultilingualAsrManager(
        std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt);

    void setPartialCallback(PartialCallback callback);

    // Chooses the prompt the configuration gives the code (none: automatic detection) and logs
    // it; with the forced prefix on, seeds the decoder with the language's tag token, logging a
    // failure instead of throwing it. Never throws.
    void setLanguage(const std::optional<std::string>& languageCode);
    // Chooses a prompt id directly, keeping the language. An id beyond 32 bits is refused with
    // ASRError processingFailed and changes nothing.
    void setPromptId(std::int64_t promptId);
    std::int64_t promptId();
    // Switches the forced prefix and logs it; switched on, seeds as setLanguage does. Switching
    // off leaves an earlier seeding in place until the next stream reset. Never throws.
    void setForcedPrefix(bool enabled);
    bool forcedPrefixEnabled();
    // The first language tag of the stream, or the language the forced prefix seeded.
    std::optional<std::string> detectedLanguage();

    NemotronMultilingualStreamingConfig config();
    platform::ml::MLModelConfiguration mlConfiguration();
    bool appendTerminalPunctuation();
    void setAppendTerminalPunctuation(bool append);
    PerformanceCounters performanceCounters();
    std::int64_t detectedBlankSpanCount();
    std::int64_t blankRescueCount();

    // Loads a variant folder: "metadata.json" (refused when it cannot stream), the two mel front
    // ends, the encoder and whichever decode models the folder has (see
    // loadMultilingualDecodeModels), "tokenizer.json", a fresh streaming state, prediction
    // options and step buffers, then one warm-up pass. Earlier models, options and buffers are
    // dropped first, so nothing of another variant mixes in; after a failure the recognizer
    // holds no models until a load succeeds. Throws ASRError processingFailed for a missing
    // "metadata.json" or encoder; configuration, compile, load and tokenizer errors pass
    // through.
    void loadModels(const std::filesystem::path& folder);

    // Attaches a preloaded shared set: its configuration, model configuration, models and
    // tokenizer (the same objects), with this recognizer's own streaming state (an encoder state
    // of its own for a stateful encoder), prediction options and step buffers. No warm-up. A
    // configuration that cannot stream is refused with ASRError processingFailed, a record with
    // no encoder or tokenizer with notInitialized; as with loadModels, a failed attach leaves no
    // models behind.
    void loadFromShared(const SharedNemotronMultilingualModels& shared);

    // Steers decoding towards the terms (see NemotronVocabularyBias), from the next decode step
    // on; an empty list removes the bias. The bias is built over the loaded tokenizer, so terms
    // set before a load take effect with it, and every load from a folder builds it again.
    // Biasing needs a decode model that gives logits: when the folder's arg-max network is the
    // only one loaded, the folder's "decoder_joint" is loaded for it, once. A vocabulary that
    // cannot be used is logged and leaves no bias. Never throws.
    void setCustomVocabulary(std::vector<CustomVocabularyTerm> terms);

    // The bias the decoders consult now; none without terms, tokenizer, a decode model giving
    // logits, or a usable surface. Replaced, never changed in place, by each rebuild.
    std::shared_ptr<NemotronVocabularyBias> vocabularyBias();

    // The models, prediction options and step buffers of the last load, which chunk decoding
    // runs on, with the "decoder_joint" a custom vocabulary may have loaded since. Throws ASRError
    // notInitialized until a load has succeeded, and after one failed.
    NemotronMultilingualDecodeContext decodeContext();

  private:
    void dropModels();
    void loadFolder(const std::filesystem::path& folder);
    void attach(const SharedNemotronMultilingualModels& shared);
    // Takes a configuration for streaming: its blank as the last token and its default prompt.
    void adoptConfig(const NemotronMultilingualStreamingConfig& config);
    // Zero encoder caches (and a fresh encoder state for a stateful encoder), no mel cache or
    // prefetched chunk, a zero decoder state, the blank as last token and no rescue tracking.
    // Throws when an array cannot be made: before anything changed for the caches, with the
    // caches already replaced for the decoder state.
    void resetStates();
    void resetRescueState();
    // With the forced prefix on and a language, tokenizer, bare decoder and decoder state
    // present: runs the decoder once on the language's tag token and keeps the state it gives.
    // Prediction errors are thrown.
    void applyForcedPrefixIfNeeded();
    void seedForcedPrefixLoggingFailure();
    // A new bias from the terms and the tokenizer, with the default boost, logging why there is
    // none; loads the folder's "decoder_joint" first when the arg-max network would otherwise
    // be the only decode path.
    void rebuildVocabularyBias();
    // Loads "decoder_joint" from the model folder with the recognizer's own model
    // configuration (no unit override, no prediction options), when it is not loaded and the
    // folder has it; a failure is logged as a warning.
    void loadLogitsStepDecoderForVocabulary();

    platform::concurrency::ActorExecutor executor_;
    const AppLogger logger_{"NemotronMultilingualStreaming"};

    // Front end and models.
    std::optional<NemotronMelExtractor> melExtractor_;
    // A second front end, so that the next chunk's features can be computed ahead.
    std::optional<NemotronMelExtractor> prefetchMelExtractor_;
    NemotronMultilingualDecodeContext context_;
    // Incoming audio to 16 kHz mono float32.
    const AudioConverter audioConverter_{};
    std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer_;
    NemotronMultilingualStreamingConfig config_;
    bool appendTerminalPunctuation_ = false;
    // Whether the last load succeeded.
    bool loaded_ = false;

    // The stream's text and audio.
    // Samples received and not yet decoded from audioBufferOffset_ on.
    std::vector<float> audioBuffer_;
    std::int64_t audioBufferOffset_ = 0;
    // The stream's emitted ids, timings and language, written only by token emission (and the
    // language also by the forced prefix).
    NemotronEmittedTokens emitted_;
    // 80 ms encoder frames of the stream before the current chunk.
    std::int64_t absoluteFrameBase_ = 0;
    std::vector<TokenTiming> lastFinishTokenTimings_;
    // The user's vocabulary and the bias built from it.
    std::vector<CustomVocabularyTerm> vocabularyTerms_;
    std::shared_ptr<NemotronVocabularyBias> vocabularyBias_;
    // The folder the models were loaded from.
    std::optional<std::filesystem::path> modelDirectory_;

    // Encoder state carried from chunk to chunk; a stateful encoder keeps its caches in
    // encoderState_ instead of the two cache arrays.
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheTime_;
    std::shared_ptr<platform::ml::MLMultiArray> cacheLen_;
    std::shared_ptr<platform::ml::MLState> encoderState_;
    // The previous chunk's last mel frames, put in front of the next chunk's.
    std::shared_ptr<platform::ml::MLMultiArray> melCache_;
    // The next chunk computed ahead.
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedMel_;
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoded_;
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoderProj_;
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedCacheChannel_;
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedCacheTime_;
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedCacheLen_;

    PerformanceCounters counters_;
    // Quiet chunks in a row seen by the loudness gate.
    std::int64_t vadConsecutiveLowChunks_ = 0;
    NemotronBlankRescueState rescue_;

    // Decoder state: [decoderLayers, 1, decoderHidden] float32, from before lastToken_ was fed.
    std::shared_ptr<platform::ml::MLMultiArray> hState_;
    std::shared_ptr<platform::ml::MLMultiArray> cState_;
    std::int32_t lastToken_;
    std::int32_t currentPromptId_;
    std::optional<std::string> currentLanguageCode_;
    bool useForcedPrefix_ = false;
    PartialCallback partialCallback_;
    // Chunks of the current stream, and what the last finished stream gave.
    std::int64_t processedChunks_ = 0;
    std::int64_t lastFinishTokenCount_ = 0;
    std::optional<std::string> lastFinishDetectedLanguage_;
    std::int64_t lastFinishProcessedChunks_ = 0;
    platform::ml::MLModelConfiguration mlConfiguration_;
};

}  // namespace sonavex
