#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneOperationSlot.h"

namespace sonavex {

// Echo and noise suppression fed piece by piece: microphone and far-end reference audio
// (16 kHz float) go in in pieces of any length, and the enhanced microphone audio comes out as
// soon as whole model calls are done, the model's recurrent state carried from call to call.
// flush() drains the rest, so that over enhance calls and a flush the output matches the input
// sample for sample: the model's output lags by one 256-sample hop, whose first outputs are
// dropped, and the zeros appended at the flush bring out the last ones.
//
// The model takes "mic" and "ref" arrays of `samplesPerCall` elements (any shape, the same for
// both), one or more state pairs "in_<name>" and "out_<name>" (each output fed back as the next
// call's input), and gives "enhanced", the call's samples.
//
// An actor whose operations (enhance, flush, reset) run one at a time in the order they
// arrive; while one waits for the model, others may arrive and queue. Cancellation is the
// calling task's: an operation cancelled while it waits gives up its turn; one that finds
// itself cancelled on taking its turn leaves the stream as it was; one cancelled at a model
// call fails and starts the stream afresh, as every failure after its turn began does.
class DovetoneStream {
  public:
    static constexpr std::int64_t outputDelaySamples = 256;

    // Throws DovetoneError::modelLoadingFailed when the model breaks the contract, and the
    // model runtime's error when an input array cannot be made.
    DovetoneStream(std::shared_ptr<platform::ml::MLModel> model, std::int64_t samplesPerCall);

    DovetoneStream(const DovetoneStream&) = delete;
    DovetoneStream& operator=(const DovetoneStream&) = delete;

    std::int64_t samplesPerCall() const { return samplesPerCall_; }
    // The model's state pairs.
    std::size_t stateCount() const { return stateNames_.size(); }
    // Operations waiting for their turn.
    std::size_t waitingOperations() const { return slot_.waitingCount(); }

    // Drops pending audio and state: the stream is as new.
    void reset();
    // The enhanced samples that are ready, possibly none. Throws DovetoneError::lengthMismatch
    // at once, the stream untouched, when the two pieces differ in length;
    // DovetoneError::modelProcessingFailed when a model call fails or lacks an output; the
    // platform's CancellationError when the task is cancelled.
    std::vector<float> enhance(std::span<const float> mic, std::span<const float> reference);
    // The remaining enhanced samples; afterwards the stream is as new.
    std::vector<float> flush();

  private:
    std::vector<float> enhanceExclusive(std::span<const float> mic,
                                        std::span<const float> reference);
    std::vector<float> flushExclusive();
    // Runs `work` in the operation's turn, taken with the actor let go while waiting; a failure
    // of the work starts the stream afresh.
    template <typename Work>
    std::vector<float> inTurn(Work&& work);
    // Model calls over every whole call's worth of pending samples, appended to `output`.
    void runPendingCalls(std::vector<float>& output);
    void runCall(std::span<const float> mic, std::span<const float> reference,
                 std::vector<float>& output);
    std::vector<float> emit(std::vector<float> outputs);
    void clearClip();
    void installZeroStates();

    platform::concurrency::ActorExecutor executor_;
    std::shared_ptr<platform::ml::MLModel> model_;
    const std::int64_t samplesPerCall_;
    std::shared_ptr<platform::ml::MLMultiArray> micInput_;
    std::shared_ptr<platform::ml::MLMultiArray> refInput_;
    // Sorted; with their input and output feature names and input shapes, in the same order.
    std::vector<std::string> stateNames_;
    std::vector<std::string> stateInputNames_;
    std::vector<std::string> stateOutputNames_;
    std::vector<platform::ml::MLShape> stateShapes_;
    // The next call's states, in the order of the names; empty: zero states.
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> states_;
    std::vector<float> pendingMic_;
    std::vector<float> pendingRef_;
    std::int64_t leadingSamplesToDrop_ = outputDelaySamples;
    std::int64_t samplesIn_ = 0;
    std::int64_t samplesOut_ = 0;
    DovetoneOperationSlot slot_;
};

}  // namespace sonavex
