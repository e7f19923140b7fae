/*
 * Carries audio through the preprocessor, the encoder and greedy CTC decoding to text with its
 * tags. The transcribe overloads end in transcribeDetailed, where the model work runs on the
 * executor. The models and query ids are constant after construction, so calls share no changing
 * state.
 */
#include "Sonavex/ASR/SenseVoice/SenseVoiceManager.h"

#include <algorithm>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcDecoding.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceConfig.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceTags.h"
#include "Sonavex/ASR/Shared/FeatureFrames.h"
#include "Sonavex/ASR/Shared/LogitsArgmax.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using Config = SenseVoiceConfig;

const AppLogger& logger() {
    static const AppLogger shared("SenseVoiceManager");
    return shared;
}

constexpr const char* logitsOutput = "SenseVoice encoder `ctc_logits`";

}  // namespace

SenseVoiceManager::SenseVoiceManager(SenseVoiceModels models, std::int32_t language,
                                     std::int32_t textNorm)
    : models_(std::move(models)), language_(language), textNorm_(textNorm) {}

// The models are loaded before the manager is built, so a failed download or load throws and no
// manager exists.
std::unique_ptr<SenseVoiceManager> SenseVoiceManager::load(
    SenseVoiceEncoderPrecision precision, const DownloadProgressHandler& progressHandler) {
    return std::make_unique<SenseVoiceManager>(
        SenseVoiceModels::downloadAndLoad(precision, progressHandler), Config::defaultLanguage,
        Config::defaultTextNorm);
}

SenseVoiceTranscription SenseVoiceManager::transcribeDetailed(std::span<const float> audio) {
    // Returns before the executor is entered, so empty audio does not wait for a running call.
    if (audio.empty()) {
        return {};
    }
    return executor_.isolated([&] {
        const auto features =
            FeatureFrames::preprocess(*models_.preprocessor, audio, "SenseVoice preprocessor");
        std::int64_t frames = features->shape()[1];
        if (frames > Config::maxFrames) {
            logger().warning("Audio exceeds max length; truncating " + std::to_string(frames) +
                             " \u2192 " + std::to_string(Config::maxFrames) + " frames");
            // Cut before the bucket is chosen, so the input, its stated length and the positions
            // read back all use the same count.
            frames = Config::maxFrames;
        }
        // The array has the bucket's length while "speech_lengths" carries the valid count: 300
        // frames travel in a 512-frame input with length 300.
        const auto outputs = models_.encoder->prediction(platform::ml::MLDictionaryFeatureProvider(
            {{"speech", MLFeatureValue::fromMultiArray(FeatureFrames::speechInput(
                            *features, frames, Config::pickBucket(frames)))},
             {"speech_lengths", MLFeatureValue::fromMultiArray(int32Input({1}, frames))},
             {"language", MLFeatureValue::fromMultiArray(int32Input({1}, language_))},
             {"textnorm", MLFeatureValue::fromMultiArray(int32Input({1}, textNorm_))}}));
        const auto logits = multiArrayOutput(*outputs, "ctc_logits");
        if (!logits) {
            throw ASRError::processingFailed("SenseVoice encoder produced no `ctc_logits`");
        }
        // Both checks come before the scores are read, so an output of unexpected form ends in an
        // error that names it.
        FeatureFrames::requireRows(*logits, logitsOutput, 0, 1);
        FeatureFrames::requireFloatScores(*logits, logitsOutput);
        // Leaves out the positions that belong to padding: 300 frames give at most 304 positions,
        // the four query positions included. The minimum keeps the count within what the encoder
        // returned.
        const auto positions = std::min(logits->shape()[1], frames + Config::numQueryTokens);
        const auto ids = SenseVoiceTags::collapsedIds(
            LogitsArgmax::argmaxPerFrame(*logits, static_cast<int>(positions)));
        return SenseVoiceTags::parse(decodeCtcTokenIds(ids, models_.vocabulary));
    });
}

std::string SenseVoiceManager::transcribe(std::span<const float> audio) {
    return transcribeDetailed(audio).text;
}

std::string SenseVoiceManager::transcribe(const std::filesystem::path& audioURL) {
    // The file is converted outside the executor, so a long conversion does not hold up other
    // calls.
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribe(samples);
}

}  // namespace sonavex
