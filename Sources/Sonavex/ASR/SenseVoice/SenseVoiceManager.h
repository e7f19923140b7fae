#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceModels.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceTranscription.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The CTC recognizer with language tags: 16 kHz mono samples become frames of 560 features, the
// encoder (fed one of five fixed lengths, zeros beyond the valid frames) takes them with a
// language query id and a text-normalisation query id and scores four query positions followed
// by the frames, greedy CTC decoding and the vocabulary make the raw text, and the tags the
// model wrote ("<|en|>") are collected and removed. At most 1,800 frames (with a warning for
// more) are recognized per call. The query ids go to the model unchanged.
//
// An actor: each call runs serialised on it, and nothing survives from one call to the next.
// Model and file errors pass through; a model output that is missing or outside its contract
// is ASRError::processingFailed naming the model and output.
class SenseVoiceManager {
  public:
    SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm);

    SenseVoiceManager(const SenseVoiceManager&) = delete;
    SenseVoiceManager& operator=(const SenseVoiceManager&) = delete;

    // SenseVoiceModels::downloadAndLoad, and a manager with the query ids 0 and 15.
    static std::unique_ptr<SenseVoiceManager> load(
        SenseVoiceEncoderPrecision precision, const DownloadProgressHandler& progressHandler = {});

    // Text, language and tags; empty audio gives an empty transcription without a model run.
    SenseVoiceTranscription transcribeDetailed(std::span<const float> audio);
    // The text of transcribeDetailed.
    std::string transcribe(std::span<const float> audio);
    // An audio file, read and converted to 16 kHz mono first; the converter's errors pass on.
    std::string transcribe(const std::filesystem::path& audioURL);

    std::int32_t language() const { return language_; }
    std::int32_t textNorm() const { return textNorm_; }

  private:
    platform::concurrency::ActorExecutor executor_;
    const SenseVoiceModels models_;
    const std::int32_t language_;
    const std::int32_t textNorm_;
};

}  // namespace sonavex
