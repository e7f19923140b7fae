#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/RetainedSamples.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedModels.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedRnntDecoder.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedStreamingWindower.h"
#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Transcribes English audio while it arrives with the Parakeet Unified 0.6B streaming models.
// Windows of left context, new chunk and look-ahead (UnifiedStreamingWindower) are cut from the
// stream, turned into normalised log-mel features, encoded afresh (no caches carry between
// windows) and their new frames decoded greedily once their look-ahead has been seen, so every
// encoder frame of the stream is decoded exactly once. The transcript grows with per-token
// timings in seconds from the stream's start, 80 ms a frame; with a vocabulary-boosting session
// the text is rescored in segments of about 15 s against the user's terms.
//
// Received audio is trimmed after each window to about one window behind the planned end, and
// the audio kept for rescoring to 1 s before the first token not yet rescored, so memory stays
// bounded on endless streams.
//
// An actor: its calls run one at a time; the partial callback is called from inside them. A
// window whose decoding fails commits nothing: its frames are decoded by the next window that
// still holds them.
class StreamingUnifiedAsrManager final : public StreamingAsrManager {
  public:
    // Without a configuration: CPU and Neural Engine, low-precision GPU accumulation allowed.
    // Throws ASRError processingFailed naming the field of a layout that cannot stream.
    StreamingUnifiedAsrManager(std::optional<platform::ml::MLModelConfiguration> configuration,
                               UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision);

    UnifiedConfig config() const { return config_; }
    UnifiedEncoderPrecision encoderPrecision() const { return encoderPrecision_; }
    platform::ml::MLModelConfiguration mlConfiguration();
    void setMlConfiguration(platform::ml::MLModelConfiguration configuration);

    // "Parakeet Unified 0.6B (" and the latency in milliseconds, "ms)".
    std::string displayName() override;
    void loadModels() override;
    // Through the model hub into the repository's folder below `baseFolder` (the engine's models
    // folder when none): the streaming encoder of the layout and precision, decoder, joint and
    // vocabulary. A given configuration replaces the stored one first.
    void loadModels(const std::optional<std::filesystem::path>& baseFolder,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration,
                    const DownloadProgressHandler& progressHandler);
    // From a folder holding the model files.
    void loadModels(const std::filesystem::path& folder);

    // Installs a boosting session over the terms (the settings given, else the recognizers'
    // own that normalise their text), replacing any earlier one. Only audio received from now on
    // is rescored: the text so far counts as rescored. A failure to build the session leaves
    // the recognizer as it was.
    void configureVocabularyBoosting(
        CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
        const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // Buffers the converted samples; needs no models.
    void appendAudio(const platform::audio::PCMBuffer& buffer) override;
    // Decodes every complete window, then rescores a segment when enough has gathered. Needs the
    // models (ASRError notInitialized).
    void processBufferedAudio() override;
    // Decodes the rest of the stream, look-ahead included, rescores whatever is pending and
    // returns the transcript. Needs the vocabulary too. Later calls return the same transcript
    // until reset().
    std::string finish() override;
    std::string getPartialTranscript() override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;

    // The timings decoded since the last call, taken by the caller.
    std::vector<TokenTiming> consumeTokenTimings();
    std::vector<WordTiming> consumeWordTimings();

    // Starts a new stream on the loaded models: audio, transcript, timings and decoder state
    // are cleared; the boosting session and the callback stay. The decoder's reset error is
    // thrown.
    void reset() override;
    void cleanup() override;

    // Samples of received audio and of rescoring audio held now.
    std::int64_t retainedSamples();
    std::int64_t retainedRescoringSamples();

  private:
    void requireDecodingModels() const;
    void decodeWindows(bool isFinal);
    void processWindow(const UnifiedStreamingWindower::Plan& plan);
    void commit(const std::vector<UnifiedRnntDecoder::Emission>& emissions);
    std::string currentTranscript() const;
    void maybeRescoreSegment(bool force);
    void trimSamples();

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"UnifiedStreaming"};
    UnifiedModels models_;
    std::optional<UnifiedMelExtractor> melExtractor_;
    const AudioConverter audioConverter_{};
    const UnifiedConfig config_;
    const UnifiedEncoderPrecision encoderPrecision_;
    RetainedSamples samples_;
    UnifiedStreamingWindower windower_;
    std::optional<UnifiedRnntDecoder> rnntDecoder_;
    std::string transcriptCache_;
    std::vector<TokenTiming> pendingTokenTimings_;
    PartialTranscriptCallback partialCallback_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
    std::string rescoredTranscript_;
    std::vector<TokenTiming> vocabTimings_;
    RetainedSamples vocabAudio_;
    const double vocabSegmentSeconds_ = 15.0;
    const double vocabPreRollSeconds_ = 1.0;
    platform::ml::MLModelConfiguration mlConfiguration_;
    // The window handed to the feature extractor, reused from window to window.
    std::vector<float> window_;
};

}  // namespace sonavex
