/*
 * Cuts incoming microphone and reference audio into fixed-size model calls and returns output
 * aligned with the input. Each public operation passes through inTurn, which takes the slot, runs
 * the work and clears the clip on failure. The work feeds runCall one call's samples at a time,
 * from the caller's spans or from the pending buffers, and runCall replaces states_ with the
 * model's state outputs for the next call. emit then drops the leading lag and counts what leaves,
 * so that a flush can tell from samplesIn_ and samplesOut_ how much is still owed.
 */
#include "Sonavex/Enhancement/DoveTone/DovetoneStream.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/Error.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneError.h"
#include "Sonavex/Shared/ConfigChecks.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::concurrency::CancellationError;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr auto statePrefix = std::string_view("in_");

// Checks that both inputs exist as arrays of one shape holding samplesPerCall elements. The
// returned reference points into the description, so it must not outlive it.
const MLShape& requireMicAndRef(const platform::ml::MLModelDescription& description,
                                std::int64_t samplesPerCall) {
    const auto& inputs = description.inputDescriptionsByName;
    const auto mic = inputs.find("mic");
    const auto ref = inputs.find("ref");
    if (mic == inputs.end() || ref == inputs.end() || !mic->second.multiArrayConstraint ||
        !ref->second.multiArrayConstraint) {
        throw DovetoneError::modelLoadingFailed("model lacks 'mic'/'ref' inputs");
    }
    const MLShape& shape = mic->second.multiArrayConstraint->shape;
    const auto samples = ConfigChecks::checkedProduct(shape);
    // When checkedProduct gives no value, the comparison is unequal too, so the shape is rejected
    // and the message says more than 9223372036854775807.
    if (samples != samplesPerCall || ref->second.multiArrayConstraint->shape != shape) {
        const std::string consumed =
            samples ? std::to_string(*samples)
                    : "more than " + std::to_string(std::numeric_limits<std::int64_t>::max());
        throw DovetoneError::modelLoadingFailed("model consumes " + consumed +
                                                " samples per call, expected " +
                                                std::to_string(samplesPerCall));
    }
    return shape;
}

// Copies the values into the array's leading elements.
void copyInto(MLMultiArray& array, std::span<const float> values) {
    std::copy(values.begin(), values.end(), array.data<float>());
}

}  // namespace

DovetoneStream::DovetoneStream(std::shared_ptr<platform::ml::MLModel> model,
                               std::int64_t samplesPerCall)
    : model_(std::move(model)), samplesPerCall_(samplesPerCall) {
    const auto& description = model_->description();
    const MLShape& shape = requireMicAndRef(description, samplesPerCall_);
    micInput_ = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    refInput_ = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    // The description keeps its inputs sorted by name.
    for (const auto& [name, input] : description.inputDescriptionsByName) {
        if (!name.starts_with(statePrefix) || !input.multiArrayConstraint) {
            continue;
        }
        const std::string state = name.substr(statePrefix.size());
        if (!description.outputDescriptionsByName.contains("out_" + state)) {
            throw DovetoneError::modelLoadingFailed("state '" + state + "' has no matching output");
        }
        // The four lists grow together, so one index names the same state in each of them and in
        // states_.
        stateNames_.push_back(state);
        stateInputNames_.push_back(name);
        stateOutputNames_.push_back("out_" + state);
        stateShapes_.push_back(input.multiArrayConstraint->shape);
    }
    if (stateNames_.empty()) {
        throw DovetoneError::modelLoadingFailed("model exposes no in_*/out_* state tensors");
    }
    installZeroStates();
}

// Makes new arrays instead of clearing the old ones, since after a call states_ holds arrays taken
// from the model's prediction.
void DovetoneStream::installZeroStates() {
    states_.clear();
    for (const auto& shape : stateShapes_) {
        states_.push_back(MLMultiArray::make(shape, MLMultiArrayDataType::float32));
    }
}

template <typename Work>
std::vector<float> DovetoneStream::inTurn(Work&& work) {
    return executor_.isolated([&] {
        // The actor is let go while waiting; otherwise a queued operation would keep it from the
        // slot's holder, which needs it back after its prediction.
        executor_.suspendIsolation([&] { slot_.acquire(); });
        // Declared after the acquire, so an acquire that throws releases nothing, while every
        // later exit hands the slot on.
        struct Release {
            DovetoneOperationSlot& slot;
            ~Release() { slot.release(); }
        } release{slot_};
        // The slot may have been handed over just before a cancellation. This check sits outside
        // the try, so such an operation releases the slot without clearing the clip.
        platform::concurrency::checkCancellation();
        try {
            return work();
        } catch (...) {
            // Runs before the slot is released, so the next operation never sees half-updated
            // states or counters.
            clearClip();
            throw;
        }
    });
}

// Waits its turn like the others, so it can't clear the buffers under a running model call. The
// empty vector only satisfies inTurn's return type.
void DovetoneStream::reset() {
    inTurn([&] {
        clearClip();
        return std::vector<float>();
    });
}

std::vector<float> DovetoneStream::enhance(std::span<const float> mic,
                                           std::span<const float> reference) {
    if (mic.size() != reference.size()) {
        throw DovetoneError::lengthMismatch(static_cast<std::int64_t>(mic.size()),
                                            static_cast<std::int64_t>(reference.size()));
    }
    return inTurn([&] { return enhanceExclusive(mic, reference); });
}

std::vector<float> DovetoneStream::flush() {
    return inTurn([&] { return flushExclusive(); });
}

std::vector<float> DovetoneStream::enhanceExclusive(std::span<const float> mic,
                                                    std::span<const float> reference) {
    samplesIn_ += static_cast<std::int64_t>(mic.size());
    const auto call = static_cast<std::size_t>(samplesPerCall_);
    std::vector<float> outputs;
    outputs.reserve((pendingMic_.size() + mic.size()) / call * call);
    // The calls run over the pending samples followed by the new ones; only what does not fill
    // a call is kept, so a long piece is never copied whole.
    std::size_t used = 0;
    // Between operations the pending buffers hold less than one call. With 256-sample calls, 44
    // pending and 600 new samples, 212 complete the pending call, the loop below runs one call on
    // the next 256, and the last 132 stay pending.
    if (!pendingMic_.empty()) {
        used = std::min(call - pendingMic_.size(), mic.size());
        pendingMic_.insert(pendingMic_.end(), mic.begin(), mic.begin() + static_cast<long>(used));
        pendingRef_.insert(pendingRef_.end(), reference.begin(),
                           reference.begin() + static_cast<long>(used));
        runPendingCalls(outputs);
    }
    for (; mic.size() - used >= call; used += call) {
        runCall(mic.subspan(used, call), reference.subspan(used, call), outputs);
    }
    pendingMic_.insert(pendingMic_.end(), mic.begin() + static_cast<long>(used), mic.end());
    pendingRef_.insert(pendingRef_.end(), reference.begin() + static_cast<long>(used),
                       reference.end());
    return emit(std::move(outputs));
}

std::vector<float> DovetoneStream::flushExclusive() {
    const std::int64_t owed = samplesIn_ - samplesOut_;
    if (owed < 1) {
        clearClip();
        return {};
    }
    // Zeros up to whole calls that reach one hop past the pending samples, so the model gives
    // the outputs of the last of them.
    const auto pending = static_cast<std::int64_t>(pendingMic_.size());
    // Rounds up: with 256-sample calls and 300 samples fed, 44 are pending, so (44 + 256 + 255) /
    // 256 gives 2 calls. They bring 512 samples, which are then cut to the owed 300.
    const std::int64_t calls =
        (pending + outputDelaySamples + samplesPerCall_ - 1) / samplesPerCall_;
    pendingMic_.resize(static_cast<std::size_t>(calls * samplesPerCall_), 0.0f);
    pendingRef_.resize(pendingMic_.size(), 0.0f);
    std::vector<float> outputs;
    runPendingCalls(outputs);
    auto emitted = emit(std::move(outputs));
    emitted.resize(std::min(emitted.size(), static_cast<std::size_t>(owed)));
    clearClip();
    return emitted;
}

// Erases the consumed samples once, after the loop, so the spans given to runCall stay valid. If a
// call throws, the erase is skipped, but inTurn clears the buffers anyway.
void DovetoneStream::runPendingCalls(std::vector<float>& output) {
    const auto call = static_cast<std::size_t>(samplesPerCall_);
    std::size_t consumed = 0;
    while (pendingMic_.size() - consumed >= call) {
        runCall(std::span(pendingMic_).subspan(consumed, call),
                std::span(pendingRef_).subspan(consumed, call), output);
        consumed += call;
    }
    pendingMic_.erase(pendingMic_.begin(), pendingMic_.begin() + static_cast<long>(consumed));
    pendingRef_.erase(pendingRef_.begin(), pendingRef_.begin() + static_cast<long>(consumed));
}

void DovetoneStream::runCall(std::span<const float> mic, std::span<const float> reference,
                             std::vector<float>& output) {
    platform::concurrency::checkCancellation();
    // clearClip leaves the states empty, so the first call of a new clip makes them here.
    if (states_.empty()) {
        installZeroStates();
    }
    // The same two arrays serve every call. Holding the slot is what keeps another operation from
    // overwriting them while the prediction runs with the actor let go.
    copyInto(*micInput_, mic);
    copyInto(*refInput_, reference);
    std::shared_ptr<platform::ml::MLFeatureProvider> prediction;
    try {
        platform::ml::MLFeatureDictionary features{
            {"mic", MLFeatureValue::fromMultiArray(micInput_)},
            {"ref", MLFeatureValue::fromMultiArray(refInput_)},
        };
        for (std::size_t i = 0; i < states_.size(); ++i) {
            features.emplace(stateInputNames_[i], MLFeatureValue::fromMultiArray(states_[i]));
        }
        const platform::ml::MLDictionaryFeatureProvider input(std::move(features));
        // Other operations may arrive meanwhile; they wait for their turn.
        prediction = executor_.suspendIsolation([&] { return model_->prediction(input); });
    } catch (...) {
        // Sorts the failure: a CancellationError stays one, a different error in a cancelled task
        // becomes one too, and the rest turn into modelProcessingFailed. The pointer lets the
        // exception be rethrown to test its type and still be described afterwards.
        const auto failure = std::current_exception();
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            throw CancellationError();
        } catch (...) {
        }
        if (platform::concurrency::isCurrentTaskCancelled()) {
            throw CancellationError();
        }
        throw DovetoneError::modelProcessingFailed(
            platform::Error::from(failure).localizedDescription());
    }
    platform::concurrency::checkCancellation();

    // A missing output can stop this loop with some states already replaced; inTurn then discards
    // them all.
    for (std::size_t i = 0; i < stateNames_.size(); ++i) {
        auto state = multiArrayOutput(*prediction, stateOutputNames_[i]);
        if (!state) {
            throw DovetoneError::modelProcessingFailed("missing state output '" + stateNames_[i] +
                                                       "'");
        }
        states_[i] = std::move(state);
    }
    const auto enhanced = multiArrayOutput(*prediction, "enhanced");
    if (!enhanced) {
        throw DovetoneError::modelProcessingFailed("missing 'enhanced' output");
    }
    // Exactly one call's samples: what the model gave, zeros after a short output.
    const std::size_t start = output.size();
    // If the model gives 250 samples for a 256-sample call, the last 6 stay zero; a longer output
    // is cut. Either way the sample counts that flush relies on hold.
    output.resize(start + static_cast<std::size_t>(samplesPerCall_), 0.0f);
    const std::int64_t count = std::min(samplesPerCall_, enhanced->count());
    if (enhanced->dataType() == MLMultiArrayDataType::float32 && enhanced->isContiguous()) {
        std::copy_n(enhanced->data<float>(), count, output.begin() + static_cast<long>(start));
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            output[start + static_cast<std::size_t>(i)] = static_cast<float>(enhanced->value(i));
        }
    }
}

std::vector<float> DovetoneStream::emit(std::vector<float> outputs) {
    if (leadingSamplesToDrop_ > 0) {
        // A first call of 256 samples is dropped whole and yields nothing, while a first call of
        // 4096 yields 3840.
        const std::int64_t dropped =
            std::min(static_cast<std::int64_t>(outputs.size()), leadingSamplesToDrop_);
        outputs.erase(outputs.begin(), outputs.begin() + dropped);
        leadingSamplesToDrop_ -= dropped;
    }
    samplesOut_ += static_cast<std::int64_t>(outputs.size());
    return outputs;
}

// Puts the stream back at the start of a clip, with the lag drop armed again. The input arrays are
// left alone, as each call overwrites them.
void DovetoneStream::clearClip() {
    states_.clear();
    pendingMic_.clear();
    pendingRef_.clear();
    samplesIn_ = 0;
    samplesOut_ = 0;
    leadingSamplesToDrop_ = outputDelaySamples;
}

}  // namespace sonavex
