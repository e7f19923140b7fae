#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/EncoderFrameView.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDurationMapping.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtFusedDecoderJoint.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtStepBuffers.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLMultiArrayData.h"

namespace sonavex {

namespace {

using platform::concurrency::checkCancellation;
using platform::ml::MLMultiArray;

// Where a stream whose previous window ended exactly on its last frame, with no context to
// re-read, resumes: two seconds in.
constexpr int resumeFrameWithoutContext = 25;

const std::unordered_set<int>& defaultPunctuationTokenIds() {
    static const std::unordered_set<int> ids(ASRConstants::punctuationTokens.begin(),
                                             ASRConstants::punctuationTokens.end());
    return ids;
}

TdtHypothesis emptyHypothesis(const TdtDecoderState& state) {
    TdtHypothesis hypothesis;
    hypothesis.decState = state;
    return hypothesis;
}

// One call of `decodeWithTimings`: the per-call buffers and the loop's variables.
class DecodingCall {
  public:
    DecodingCall(TdtDecoderV3& decoder, const TdtDecoderV3::Arguments& arguments,
                 TdtDecoderState& state, EncoderFrameView frames, int frameLimit)
        : decoder_(decoder),
          arguments_(arguments),
          settings_(decoder.config.tdtConfig),
          state_(state),
          frames_(std::move(frames)),
          frameLimit_(frameLimit),
          needsTopK_(arguments.language.has_value()) {
        if (arguments.decoderJointModel) {
            fused_.emplace(arguments.decoderJointModel, settings_.blankId,
                           decoder.config.encoderHiddenSize, state);
        } else {
            predictionInputs_.emplace(arguments.decoderModel->description());
            jointBuffers_.emplace(decoder.config.encoderHiddenSize,
                                  arguments.jointModel->description());
        }
        reserveHypothesis();
    }

    TdtHypothesis run(int firstFrame) {
        hypothesis_.lastToken = state_.lastToken;
        primeIfFresh();
        cachedProjection_ = state_.predictorOutput;
        label_ = state_.lastToken;
        const int mainLoopEnd = decodeWindow(firstFrame);
        if (arguments_.isLastChunk) {
            flushTail(mainLoopEnd);
        }
        finish(mainLoopEnd);
        return std::move(hypothesis_);
    }

  private:
    int blankId() const { return settings_.blankId; }

    void reserveHypothesis() {
        // Enough for every token the limits allow, so that emitting never reallocates.
        const std::int64_t perWindow = std::min<std::int64_t>(
            std::max(settings_.maxTokensPerChunk, 0),
            std::int64_t{frameLimit_} * std::max(settings_.maxSymbolsPerStep, 1));
        const auto capacity = static_cast<std::size_t>(
            std::min<std::int64_t>(perWindow + std::max(settings_.maxSymbolsPerStep, 0), 4096));
        for (auto* list :
             {&hypothesis_.ySequence, &hypothesis_.timestamps, &hypothesis_.tokenDurations,
              &hypothesis_.suppressedTokens, &hypothesis_.suppressedTimestamps}) {
            list->reserve(capacity);
        }
        hypothesis_.tokenConfidences.reserve(capacity);
    }

    // A state that has neither a last token nor a cached output starts from zeros, primed
    // with the blank token (the fused model reads the blank itself at its first step).
    void primeIfFresh() {
        if (state_.lastToken || state_.predictorOutput) {
            return;
        }
        resetData(*state_.hiddenState, 0);
        resetData(*state_.cellState, 0);
        if (!fused_) {
            state_.predictorOutput = advancePredictionNetwork(blankId());
        }
    }

    std::shared_ptr<MLMultiArray> advancePredictionNetwork(int token) {
        return decoder_.modelInference.runPredictionNetwork(token, state_, *arguments_.decoderModel,
                                                            *predictionInputs_);
    }

    // The decoder side of the next joint calls: the cached projection, or one computed now
    // from the last token and used without being cached. The fused model computes its own.
    void prepareDecoderSide() {
        if (fused_) {
            return;
        }
        const auto projection = cachedProjection_
                                    ? cachedProjection_
                                    : advancePredictionNetwork(label_.value_or(blankId()));
        TdtModelInference::normalizeDecoderProjection(*projection,
                                                      jointBuffers_->inputProvider->decoderStep());
    }

    // Runs the joint model on a frame with the prepared decoder side.
    void decide(int frame) {
        if (fused_) {
            fused_->decide(frames_, frame, label_.value_or(blankId()), decision_);
        } else {
            decoder_.modelInference.runJointPrepared(frames_, frame, *arguments_.jointModel,
                                                     *jointBuffers_, needsTopK_, decision_);
        }
        token_ = decision_.token;
        confidence_ = tokenConfidence(decision_.probability);
    }

    void applyLanguageFilters() {
        if (!arguments_.language) {
            return;
        }
        if (token_ != blankId()) {
            TdtDecoderV3::tokenLanguageFilter(token_, confidence_, decision_.topKIds,
                                              decision_.topKLogits, arguments_.language,
                                              arguments_.vocabulary, blankId());
        }
        if (*arguments_.language == Language::french && decision_.hasTopK &&
            arguments_.vocabulary) {
            TdtDecoderV3::applyEnglishBlocklist(token_, confidence_, decision_.topKIds,
                                                decision_.topKLogits, arguments_.vocabulary,
                                                blankId());
        }
    }

    int mappedDuration() const {
        return TdtDurationMapping::mapDurationBin(decision_.duration, settings_.durationBins);
    }

    // A blank always moves time on, by at least one frame.
    int skipFor(int duration) const {
        return token_ == blankId() ? std::max(duration, 1) : duration;
    }

    // The main loop over the window; returns where it ended.
    int decodeWindow(int firstFrame) {
        const int lastFrame = frameLimit_ - 1;
        int t = firstFrame;
        int readFrame = std::min(t, lastFrame);
        int tokenCount = 0;
        int symbolsAtFrame = 0;
        int lastEmissionFrame = -1;
        while (t < frameLimit_) {
            checkCancellation();
            prepareDecoderSide();
            decide(readFrame);
            applyLanguageFilters();
            int duration = mappedDuration();
            if (token_ != blankId() && duration == 0) {
                // A second token on the same frame moves time on, so a frame cannot emit
                // zero-duration tokens forever.
                duration = t == lastEmissionFrame && symbolsAtFrame > 0 ? 1 : 0;
            }
            int skip = skipFor(duration);
            int newTime = t + skip;
            readFrame = std::min(newTime, lastFrame);

            // Blanks move on without running the prediction network again.
            while (token_ == blankId() && newTime < frameLimit_) {
                checkCancellation();
                t = newTime;
                decide(t);
                applyLanguageFilters();
                skip = skipFor(mappedDuration());
                newTime = t + skip;
                readFrame = std::min(newTime, lastFrame);
            }
            if (newTime >= frameLimit_ || token_ == blankId()) {
                return newTime;
            }

            if (++tokenCount > settings_.maxTokensPerChunk) {
                return newTime;
            }
            record(t, skip);

            if (t == lastEmissionFrame) {
                ++symbolsAtFrame;
                if (symbolsAtFrame < settings_.maxSymbolsPerStep) {
                    t = newTime;
                    continue;
                }
            } else if (settings_.maxSymbolsPerStep > 1) {
                symbolsAtFrame = 1;
                lastEmissionFrame = t;
                t = newTime;
                continue;
            }
            symbolsAtFrame = 0;
            lastEmissionFrame = -1;
            t = readFrame = std::min(newTime + 1, lastFrame);
        }
        return t;
    }

    // The last window of a stream: a few more steps past the main loop's end, reading the
    // end of the window in rotation, to flush tokens the durations jumped over.
    void flushTail(int mainLoopEnd) {
        const int lastReadable = static_cast<int>(frames_.count) - 1;
        const int rotation[2] = {std::min(lastReadable, frameLimit_ - 1),
                                 std::min(lastReadable, std::max(0, frameLimit_ - 2))};
        int position = mainLoopEnd;
        int consecutiveBlanks = 0;
        for (int step = 0; step < settings_.maxSymbolsPerStep; ++step) {
            if (consecutiveBlanks >= settings_.consecutiveBlankLimit) {
                break;
            }
            checkCancellation();
            prepareDecoderSide();
            const int candidate = step % 3;
            decide(candidate == 0 ? std::min(lastReadable, position) : rotation[candidate - 1]);
            const int duration = mappedDuration();
            if (token_ == blankId()) {
                ++consecutiveBlanks;
            } else {
                record(std::min(frameLimit_ - 1, position), duration);
                consecutiveBlanks = 0;
            }
            position = std::min(frameLimit_, position + std::max(1, duration));
        }
        cachedProjection_ = nullptr;
        state_.predictorOutput = nullptr;
    }

    // Emits (or, before the emit threshold, suppresses) the current token found at a window
    // frame, and advances the prediction network with it.
    void record(int frame, int duration) {
        const int globalFrame = frame + arguments_.globalFrameOffset;
        const auto& threshold = arguments_.emitTokensAfterGlobalFrame;
        if (!threshold || globalFrame >= *threshold) {
            hypothesis_.ySequence.push_back(token_);
            hypothesis_.score += confidence_;
            hypothesis_.timestamps.push_back(globalFrame);
            hypothesis_.tokenConfidences.push_back(confidence_);
            hypothesis_.tokenDurations.push_back(duration);
        } else {
            hypothesis_.suppressedTokens.push_back(token_);
            hypothesis_.suppressedTimestamps.push_back(globalFrame);
        }
        hypothesis_.lastToken = token_;
        label_ = token_;
        if (fused_) {
            // The states the network reached in the step that chose this token.
            fused_->adoptStates(state_);
            return;
        }
        cachedProjection_ = advancePredictionNetwork(token_);
        state_.predictorOutput = cachedProjection_;
    }

    void finish(int mainLoopEnd) {
        state_.lastToken = label_;
        const auto& punctuation = arguments_.punctuationTokenIds ? *arguments_.punctuationTokenIds
                                                                 : defaultPunctuationTokenIds();
        // After a sentence end the next window re-runs the prediction network instead of
        // continuing from a projection that has already closed the sentence.
        if (state_.lastToken && punctuation.contains(*state_.lastToken)) {
            state_.predictorOutput = nullptr;
        }
        state_.timeJump =
            arguments_.isLastChunk ? std::nullopt : std::optional<int>(mainLoopEnd - frameLimit_);
        hypothesis_.decState = state_;
    }

    TdtDecoderV3& decoder_;
    const TdtDecoderV3::Arguments& arguments_;
    const TdtConfig& settings_;
    TdtDecoderState& state_;
    EncoderFrameView frames_;
    const int frameLimit_;
    // One arrangement or the other: the fused model, or the two models' buffers.
    std::optional<TdtFusedDecoderJoint> fused_;
    std::optional<TdtPredictionNetworkInputs> predictionInputs_;
    std::optional<TdtJointBuffers> jointBuffers_;
    const bool needsTopK_;
    TdtJointDecision decision_;
    TdtHypothesis hypothesis_;
    std::shared_ptr<MLMultiArray> cachedProjection_;
    std::optional<int> label_;
    int token_ = 0;
    float confidence_ = 0;
};

int firstFrame(const TdtDecoderV3::Arguments& arguments, const TdtDecoderState& state) {
    if (arguments.initialTimeIndexOverride) {
        return *arguments.initialTimeIndexOverride;
    }
    if (!state.timeJump) {
        return arguments.contextFrameAdjustment;
    }
    if (*state.timeJump == 0 && arguments.contextFrameAdjustment == 0) {
        return resumeFrameWithoutContext;
    }
    return std::max(0, *state.timeJump + arguments.contextFrameAdjustment);
}

}  // namespace

TdtDecoderV3::TdtDecoderV3(ASRConfig config) : logger("TDT"), config(std::move(config)) {}

TdtHypothesis TdtDecoderV3::decodeWithTimings(const Arguments& arguments,
                                              TdtDecoderState& decoderState) {
    if (arguments.encoderSequenceLength < 2) {
        return emptyHypothesis(decoderState);
    }
    const bool hasDecoder =
        arguments.decoderJointModel || (arguments.decoderModel && arguments.jointModel);
    if (!arguments.encoderOutput || !hasDecoder) {
        throw ASRError::notInitialized();
    }
    EncoderFrameView frames(arguments.encoderOutput, arguments.encoderSequenceLength,
                            config.encoderHiddenSize);
    const int frameLimit = std::min(arguments.actualAudioFrames, arguments.encoderSequenceLength);
    const int start = firstFrame(arguments, decoderState);
    if (start >= frameLimit) {
        return emptyHypothesis(decoderState);
    }
    DecodingCall call(*this, arguments, decoderState, std::move(frames), frameLimit);
    return call.run(start);
}

std::shared_ptr<MLMultiArray> TdtDecoderV3::extractFeatureValue(
    const platform::ml::MLFeatureProvider& output, const std::string& key,
    std::string_view errorMessage) {
    const auto value = output.featureValue(key);
    if (!value || !value->multiArrayValue()) {
        throw ASRError::processingFailed(std::string(errorMessage));
    }
    return value->multiArrayValue();
}

}  // namespace sonavex
