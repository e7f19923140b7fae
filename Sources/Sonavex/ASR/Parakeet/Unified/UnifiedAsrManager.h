#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/ChunkMerging.h"
#include "Sonavex/ASR/Parakeet/ChunkToken.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedBatchLayout.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedModels.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedRnntDecoder.h"
#include "Sonavex/ModelNames/UnifiedEncoderPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Transcribes whole recordings with the offline encoder of the Parakeet Unified 0.6B model.
// The recording is cut into windows of 15 s that overlap by 2 s (UnifiedBatchLayout); each is
// encoded and decoded from a fresh decoder state, with its tokens timed from the recording's
// start, and the windows' tokens are merged so that the words of each overlap occur once. The
// text can be rescored against the user's terms.
//
// Behind the streaming interface, appended audio is only buffered and finish() transcribes the
// buffer as one recording. Of the configuration it uses the sample rate, frame length, mel
// bands, decoder sizes, blank and symbol limit; the frame counts play no part.
//
// An actor: its calls run one at a time, windows one after another; the callback is called
// from inside finish(). The recording is held whole, beside one window and its features.
class UnifiedAsrManager final : public StreamingAsrManager {
  public:
    struct TranscriptionWithTimings {
        std::string text;
        std::vector<TokenTiming> tokenTimings;
    };

    // Without a configuration: CPU and Neural Engine, low-precision GPU accumulation allowed.
    // Throws ASRError processingFailed naming the field of a configuration that cannot be used.
    UnifiedAsrManager(std::optional<platform::ml::MLModelConfiguration> configuration,
                      UnifiedConfig config, UnifiedEncoderPrecision encoderPrecision);

    UnifiedConfig config() const { return config_; }
    UnifiedEncoderPrecision encoderPrecision() const { return encoderPrecision_; }
    const UnifiedBatchLayout& layout() const { return layout_; }
    platform::ml::MLModelConfiguration mlConfiguration();
    void setMlConfiguration(platform::ml::MLModelConfiguration configuration);

    // "Parakeet Unified 0.6B (offline 15s batch)".
    std::string displayName() override;
    void loadModels() override;
    // Through the model hub (the hub variant "offline", or "offline-fp16") into the repository's
    // folder below `baseFolder` (the engine's models folder when none): the offline encoder of
    // the precision, decoder, joint and vocabulary. A given configuration replaces the stored one.
    void loadModels(const std::optional<std::filesystem::path>& baseFolder,
                    const std::optional<platform::ml::MLModelConfiguration>& configuration,
                    const DownloadProgressHandler& progressHandler);
    // From a folder holding the model files.
    void loadModels(const std::filesystem::path& folder);

    // Installs a boosting session over the terms (the settings given, else the recognizers' own
    // that normalise their text), replacing any earlier one; a failure to build it changes
    // nothing.
    void configureVocabularyBoosting(
        CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
        const std::optional<VocabularyRescorer::Config>& config = std::nullopt);

    // The recording's text, rescored when a session is installed (unrescored when rescoring
    // gives nothing). Needs the models (ASRError notInitialized).
    std::string transcribe(std::span<const float> samples);
    // The text as transcribe() gives it, with the timings of the unrescored tokens; the last
    // one never ends after the recording unless it starts there.
    TranscriptionWithTimings transcribeWithTimings(std::span<const float> samples);
    // The buffer converted to 16 kHz mono, then transcribed.
    std::string transcribe(const platform::audio::PCMBuffer& buffer);

    void appendAudio(const platform::audio::PCMBuffer& buffer) override;
    // Does nothing: the recording is transcribed whole at finish().
    void processBufferedAudio() override;
    // Transcribes everything appended, empties the buffer and calls the callback with the text
    // (also an empty one). On an error the buffer stays for another try.
    std::string finish() override;
    // The text of the last finish().
    std::string getPartialTranscript() override;
    void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;

    // Empties the buffer and the last text and resets the decoder (its error is thrown).
    void reset() override;
    void cleanup() override;

  private:
    std::vector<ChunkToken> decodedTokens(std::span<const float> samples);
    std::vector<ChunkToken> transcribeWindow(std::span<const float> samples,
                                             std::int64_t chunkStart, std::int64_t chunkEnd);
    std::string mergedText(const std::vector<ChunkToken>& merged) const;
    std::vector<TokenTiming> tokenTimings(const std::vector<ChunkToken>& merged,
                                          std::int64_t sampleCount) const;
    std::string rescoreIfConfigured(const std::string& text, const std::vector<ChunkToken>& merged,
                                    std::span<const float> samples) const;
    std::string transcribeLocked(std::span<const float> samples);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_{"UnifiedOffline"};
    UnifiedModels models_;
    std::optional<UnifiedRnntDecoder> rnntDecoder_;
    std::optional<UnifiedMelExtractor> melExtractor_;
    const AudioConverter audioConverter_{};
    const UnifiedConfig config_;
    const UnifiedEncoderPrecision encoderPrecision_;
    const UnifiedBatchLayout layout_;
    std::vector<float> bufferedSamples_;
    std::string lastTranscript_;
    PartialTranscriptCallback partialCallback_;
    std::shared_ptr<const VocabularyBoostingSession> vocabularyBoosting_;
    platform::ml::MLModelConfiguration mlConfiguration_;
    // What the merge needs of the vocabulary, made when the models load.
    TokenVocabulary vocabulary_;
    std::optional<ChunkMerging::TokenIdSet> spliceSafeTokenIds_;
    std::optional<ChunkMerging::CaseVariantMap> caseVariantIds_;
    // The window handed to the feature extractor, reused from window to window.
    std::vector<float> window_;
};

}  // namespace sonavex
