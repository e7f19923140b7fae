// The transcription entry points: samples, buffers and files become an ASRResult, in one
// model window or, for longer audio, on the long-audio path.

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/System/TemporaryFileGuard.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "Sonavex/Shared/Download/TextTrimming.h"

namespace sonavex {

namespace {

using platform::audio::AudioFile;
using platform::audio::AudioFileError;
using platform::audio::AudioFileErrorCode;
using TimePoint = platform::time::Clock::TimePoint;

constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;

// Asks for the current clock on every call, so start and end times must come from the same clock
// for `secondsSince` to mean anything.
TimePoint now() {
    return platform::time::currentClock()->now();
}

double secondsSince(TimePoint start) {
    return std::chrono::duration<double>(now() - start).count();
}

// The file's length once converted to the rate. A length that no sample count can hold means
// the header describes no audio this recognizer could read.
std::int64_t estimatedSampleCount(const AudioFile& file, int sampleRate) {
    const double estimate =
        std::ceil(static_cast<double>(sampleRate) / file.processingFormat().sampleRate() *
                  static_cast<double>(file.length()));
    // Written as a negated range so that NaN, which a zero rate with zero length produces, is
    // refused too. The upper bound is strict because the largest 64-bit integer becomes 2^63 as a
    // double, one more than the type can hold.
    if (!(estimate >= 0 &&
          estimate < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
        throw ASRError::fileAccessFailed(
            file.path(),
            AudioFileError(AudioFileErrorCode::invalidHeader,
                           "The audio file's length cannot be estimated: " + file.path().string(),
                           file.path()));
    }
    return static_cast<std::int64_t>(estimate);
}

}  // namespace

// The limit is exclusive: 240,000 samples still fit one window, and 240,001 open a progress
// session. The size is read before the samples are moved on.
ASRResult AsrManager::transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                                 std::optional<Language> language) {
    return executor_.isolated([&] {
        const bool isLongAudio = static_cast<std::int64_t>(samples.size()) > windowSamples;
        return withProgressSession(isLongAudio, [&] {
            return transcribeWithState(std::move(samples), decoderState, language);
        });
    });
}

ASRResult AsrManager::transcribe(const platform::audio::PCMBuffer& buffer,
                                 TdtDecoderState& decoderState, std::optional<Language> language) {
    // The overload called here enters `isolated` again, so the executor has to accept nested entry
    // from work it is already running.
    return executor_.isolated(
        [&] { return transcribe(audioConverter_.resampleBuffer(buffer), decoderState, language); });
}

ASRResult AsrManager::transcribe(const std::filesystem::path& url, TdtDecoderState& decoderState,
                                 std::optional<Language> language) {
    return executor_.isolated([&] {
        AudioFile file = openAudioFile(url);
        // Only an estimate above the threshold goes to disk; one equal to it is converted in
        // memory. The estimate comes from the header, so the choice is made before any audio is
        // converted. On the disk path `decoderState` is left untouched.
        if (config_.streamingEnabled &&
            estimatedSampleCount(file, config_.sampleRate) > config_.streamingThreshold) {
            if (!modelsAreInstalled()) {
                throw ASRError::notInitialized();
            }
            return transcribeFromDisk(std::move(file), language);
        }
        return transcribe(audioConverter_.resampleAudioFile(file), decoderState, language);
    });
}

// Takes the disk path whatever the streaming settings or file length. The decoder state parameter
// is unnamed because the caller's state is neither read nor changed.
ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& url, TdtDecoderState&,
                                           std::optional<Language> language) {
    return executor_.isolated([&] {
        if (!modelsAreInstalled()) {
            throw ASRError::notInitialized();
        }
        return transcribeFromDisk(openAudioFile(url), language);
    });
}

ASRResult AsrManager::transcribeFromDisk(AudioFile file, std::optional<Language> language) {
    // Taken before the conversion, so the time counted from here includes producing the sample
    // file.
    const TimePoint startTime = now();
    const auto prepared =
        AudioSourceFactory().makeDiskBackedSource(std::move(file), config_.sampleRate);
    // The temporary sample file goes however the transcription ends.
    const platform::system::TemporaryFileGuard temporaryFile(prepared.source.fileURL());
    const std::int64_t count = prepared.source.sampleCount();
    if (count < minimumSampleCount()) {
        throw ASRError::invalidAudioData();
    }
    // A recording that fits one window still goes to the chunk processor, but without a progress
    // session.
    return withProgressSession(count > windowSamples, [&] {
        // Isolation is given up for the chunked run, so code here must not assume that members
        // stay unchanged across it. `prepared` and the file guard outlive the call, which uses the
        // source by reference.
        return executor_.suspendIsolation([&] {
            return transcribeChunked(prepared.source, startTime, progressHandler(), language);
        });
    });
}

// Checks the models before the sample count, so a recognizer that is not ready reports that first.
// Audio beyond one window leaves `decoderState` alone; only the single-window path passes it on.
ASRResult AsrManager::transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                          std::optional<Language> language) {
    return executor_.isolated([&] {
        if (!modelsAreInstalled()) {
            throw ASRError::notInitialized();
        }
        const auto count = static_cast<std::int64_t>(samples.size());
        if (count < minimumSampleCount()) {
            throw ASRError::invalidAudioData();
        }
        const TimePoint startTime = now();
        if (count > windowSamples) {
            // The source takes over the samples and must live until the chunked run returns, as
            // that run only holds a reference to it.
            const ArrayAudioSampleSource source(std::move(samples));
            return executor_.suspendIsolation(
                [&] { return transcribeChunked(source, startTime, progressHandler(), language); });
        }
        return transcribeSingleWindow(std::move(samples), decoderState, language, startTime);
    });
}

// Expects at most one window of audio; the resize to the window size would cut anything longer.
ASRResult AsrManager::transcribeSingleWindow(std::vector<float> samples,
                                             TdtDecoderState& decoderState,
                                             std::optional<Language> language,
                                             TimePoint startTime) {
    // Kept from before the padding so that the duration describes the real audio: 40,000 samples
    // at 16,000 Hz give 2.5 s, although the model sees 15 s.
    const auto audioSamples = static_cast<double>(samples.size());
    auto window = frameAlignedAudio(std::move(samples), true);
    window.samples.resize(windowSamples, 0.0f);
    // With no explicit frame count, the pass derives its limit from the frame-aligned length,
    // which keeps the decoder out of the padding that fills the window.
    const auto inference =
        executeMLInferenceWithTimings(window.samples, decoderState,
                                      {
                                          .originalLength = window.frameAlignedLength,
                                          .actualAudioFrames = std::nullopt,
                                          .contextFrameAdjustment = 0,
                                          .isLastChunk = true,
                                          .globalFrameOffset = 0,
                                          .language = language,
                                      });
    const TdtHypothesis& hypothesis = inference.hypothesis;
    return makeResult(hypothesis.ySequence, hypothesis.timestamps, hypothesis.tokenConfidences,
                      hypothesis.tokenDurations, audioSamples / config_.sampleRate, startTime);
}

ASRResult AsrManager::makeResult(std::span<const int> tokenIds, std::span<const int> timestamps,
                                 std::span<const float> confidences, std::span<const int> durations,
                                 double audioSeconds, TimePoint startTime) {
    return executor_.isolated([&] {
        ASRResult result;
        result.text = convertTokensToText(tokenIds);
        result.tokenTimings = AsrTokenProcessing::createTokenTimings(
            vocabulary_, tokenIds, timestamps, confidences, durations);
        // Needs the finished text, because whether it is blank after trimming is one of the inputs
        // to the confidence.
        result.confidence = AsrTokenProcessing::calculateConfidence(
            logger_, static_cast<int>(tokenIds.size()),
            trimmingWhitespaceAndNewlines(result.text).empty(), confidences);
        result.duration = audioSeconds;
        result.processingTime = secondsSince(startTime);
        return result;
    });
}

// Brackets long audio with a session that ends exactly one way for the caller: finished with a
// result, or failed with the error, which is then rethrown unchanged. Errors from the checks
// inside the transcription therefore fail the session too.
ASRResult AsrManager::withProgressSession(bool isLongAudio,
                                          const std::function<ASRResult()>& transcription) {
    if (!isLongAudio) {
        return transcription();
    }
    progressEmitter_.ensureSession();
    try {
        auto result = transcription();
        progressEmitter_.finishSession();
        return result;
    } catch (...) {
        progressEmitter_.failSession(std::current_exception());
        throw;
    }
}

std::function<void(double)> AsrManager::progressHandler() {
    // A weak reference keeps a stored handler from prolonging the recognizer's life. Reports that
    // arrive after it is gone are dropped, and the lock holds it alive during a report.
    return [recognizer = weak_from_this()](double fraction) {
        if (const auto alive = recognizer.lock()) {
            alive->progressEmitter_.report(fraction);
        }
    };
}

// Only an invalid header is turned into the recognizer's own access error, the same kind
// `estimatedSampleCount` raises; other file errors reach the caller unchanged.
AudioFile AsrManager::openAudioFile(const std::filesystem::path& url) const {
    try {
        return AudioFile::open(url);
    } catch (const AudioFileError& error) {
        // A header without a usable rate, channel count or length describes no audio at all.
        if (error.errorCode() == AudioFileErrorCode::invalidHeader) {
            throw ASRError::fileAccessFailed(url, error);
        }
        throw;
    }
}

int AsrManager::minimumSampleCount() const {
    return ASRConstants::minimumRequiredSamples(config_.sampleRate);
}

}  // namespace sonavex
