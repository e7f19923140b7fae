#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanRescue.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkPipeline.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeState.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

// The streaming recognizer of the multilingual streaming transducer: one instance decodes one
// audio stream chunk by chunk, in any language its prompt table knows. Models come either from
// a variant folder (loadModels) or from a set preloaded once and shared between recognizers
// (loadFromShared), taken by NemotronMultilingualModelAttach's steps; each instance keeps its
// own streaming state, prediction options and step buffers in one decode state, which its
// chunk pipeline (NemotronChunkPipeline) and blank-span rescue (NemotronBlankSpanRescue) work
// on. A language (or a prompt id) chooses the encoder's prompt; the forced prefix feeds the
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

    using PerformanceCounters = NemotronPerformanceCounters;

    struct FinishResult {
        std::string text;
        std::vector<TokenTiming> timings;
    };

    // What the last finish() ended: ids (language tags included), language and chunks decoded.
    struct DecodeStats {
        std::int64_t tokenCount = 0;
        std::optional<std::string> detectedLanguage{};
        std::int64_t processedChunks = 0;
    };

    // Without a configuration: CPU and Neural Engine, low-precision GPU accumulation allowed.
    explicit StreamingNemotronMultilingualAsrManager(
        std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt);
    // Its pipeline and rescue hold on to its decode state.
    StreamingNemotronMultilingualAsrManager(const StreamingNemotronMultilingualAsrManager&) =
        delete;
    StreamingNemotronMultilingualAsrManager& operator=(
        const StreamingNemotronMultilingualAsrManager&) = delete;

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

    // --- The stream ---
    // Audio in any format, converted to 16 kHz mono and buffered; decodes nothing. A
    // conversion error is thrown with nothing appended.
    void appendAudio(const platform::audio::PCMBuffer& buffer);
    // Converts as appendAudio does, then as process(samples).
    std::string process(const platform::audio::PCMBuffer& buffer);
    // Appends 16 kHz mono samples and decodes every complete chunk of chunkMelFrames × 160
    // samples, each with the following chunk as look-ahead when that one is complete too.
    // Returns the empty string: the running text comes from getPartialTranscript() or the
    // partial callback. Throws ASRError notInitialized without the front end, the encoder or a
    // decode path, changing nothing. A chunk that fails is thrown and left in the buffer
    // unchanged, with the stream as it was before it, so the next call decodes it again.
    std::string process(std::span<const float> samples);
    // Decodes every complete chunk as process does, then the remainder padded with zeros to a
    // chunk, and returns the stream's text (tidied when appendTerminalPunctuation is on). The
    // ids and timings are cleared and the statistics recorded; the acoustic and decoder
    // context stays, so later audio continues it. Also needs the tokenizer.
    std::string finish();
    FinishResult finishWithTokenTimings();
    // The running text of the stream; the empty string without a tokenizer. Sets the stream's
    // language from the ids when none is known yet.
    std::string getPartialTranscript();
    std::vector<TokenTiming> getTokenTimings();
    DecodeStats lastDecodeStats();
    // A new stream on the loaded models; never throws (failures are logged).
    void reset();
    // reset(), then the main models and buffers released: the stream needs a load again.
    void cleanup();

  private:
    void requireStreamingModels() const;
    // config.chunkMelFrames hops of the mel front end: 17,920 samples by default.
    std::int64_t chunkSamples() const;
    void decodeCompleteChunks();
    // Decodes the chunk at the buffer's offset and consumes it, then hands it to the blank-span
    // rescue when tracking is on. The chunk is consumed before tracking, so that a failed
    // second decode does not leave a decoded chunk to be decoded again.
    void decodeAndConsumeChunk(std::optional<std::span<const float>> nextChunk);
    std::string finishLocked();
    void resetLocked();
    // Runs the steps that take new models; when one fails, the recognizer holds no models.
    void replaceModels(const std::function<void()>& steps);
    // A fresh streaming state and no rescue tracking.
    void resetStates();
    void seedForcedPrefixLoggingFailure();
    // A new bias from the terms and the tokenizer, with the default boost, logging why there is
    // none; loads the folder's "decoder_joint" first when the arg-max network would otherwise
    // be the only decode path.
    void rebuildVocabularyBias();

    platform::concurrency::ActorExecutor executor_;
    const AppLogger logger_{"NemotronMultilingualStreaming"};
    // Incoming audio to 16 kHz mono float32.
    const AudioConverter audioConverter_{};
    platform::ml::MLModelConfiguration mlConfiguration_;
    // The folder the models were loaded from.
    std::optional<std::filesystem::path> modelDirectory_;
    // Whether the last load succeeded.
    bool loaded_ = false;

    // What the decoding reads and changes, and the two that work on it.
    NemotronMultilingualDecodeState decoding_;
    NemotronChunkPipeline pipeline_{decoding_, executor_, logger_};
    NemotronBlankSpanRescue rescue_{decoding_, pipeline_, logger_};

    // The stream's audio: samples received and not yet decoded from audioBufferOffset_ on.
    std::vector<float> audioBuffer_;
    std::int64_t audioBufferOffset_ = 0;
    bool appendTerminalPunctuation_ = false;
    // The user's vocabulary, from which decoding_.bias is built.
    std::vector<CustomVocabularyTerm> vocabularyTerms_;
    // What the last finished stream gave.
    DecodeStats lastFinish_;
    std::vector<TokenTiming> lastFinishTokenTimings_;
};

}  // namespace sonavex
