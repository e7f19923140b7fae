/*
 * Holds the arrays that one model call reads and writes and gives them out by name. The input side
 * looks its arrays up in state_ at each request, while the output side keeps its own handles in
 * the prediction options. Code that replaces written_ therefore has to refresh those handles, as
 * setState() and bind() do. Until bind() separates them, both states share their arrays, so what a
 * call writes is what the next one reads.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDInput.h"

#include <algorithm>

#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Shared/ANEMemoryUtils.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Validated before anything is allocated.
const LSEENDMetadata& usable(const LSEENDMetadata& metadata) {
    // This runs in the first member initializer, so refused metadata throws before melFrames()
    // multiplies its values or an array is made from them.
    metadata.validate();
    return metadata;
}

}  // namespace

LSEENDInput::LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state)
    : metadata_(usable(metadata)),
      state_(state ? std::move(*state) : LSEENDState::zeroed(metadata)),
      written_(state_),
      melFeatures_(MLMultiArray::make({1, metadata.melFrames(), metadata.nMels},
                                      MLMultiArrayDataType::float32)),
      decoderMask_(MLMultiArray::make({metadata.chunkSize}, MLMultiArrayDataType::float32)),
      outputProbs_(ANEMemoryUtils::createAlignedArray({1, metadata.chunkSize, metadata.maxSpeakers},
                                                      MLMultiArrayDataType::float32, false)) {
    refreshOutputBackings();
}

const std::vector<std::string>& LSEENDInput::inputNames() {
    static const std::vector<std::string> names{"features",       "enc_kv",     "enc_scale",
                                                "enc_conv_cache", "cnn_window", "dec_kv",
                                                "dec_scale",      "valid_mask"};
    return names;
}

std::set<std::string> LSEENDInput::featureNames() const {
    return {inputNames().begin(), inputNames().end()};
}

std::optional<MLFeatureValue> LSEENDInput::featureValue(const std::string& name) const {
    // These names have to match inputNames(), which featureNames() reports; the state arms follow
    // state_, so a newly bound state needs no further step here.
    const Array* array = name == "features"         ? &melFeatures_
                         : name == "enc_kv"         ? &state_.encRetKv
                         : name == "enc_scale"      ? &state_.encRetScale
                         : name == "enc_conv_cache" ? &state_.encConvCache
                         : name == "cnn_window"     ? &state_.cnnWindow
                         : name == "dec_kv"         ? &state_.decRetKv
                         : name == "dec_scale"      ? &state_.decRetScale
                         : name == "valid_mask"     ? &decoderMask_
                                                    : nullptr;
    if (array == nullptr) {
        return std::nullopt;
    }
    return MLFeatureValue::fromMultiArray(*array);
}

void LSEENDInput::setState(LSEENDState state) {
    // The copy comes before the move, which may leave the parameter without its arrays.
    written_ = state;
    state_ = std::move(state);
    refreshOutputBackings();
}

void LSEENDInput::bind(const LSEENDState& reading, const LSEENDState& writing) {
    state_ = reading;
    // One array stands for the whole state here: the arrays of a state must be replaced together,
    // since a change in the others alone would not be noticed. A repeated binding to the same
    // buffer skips the refresh.
    if (written_.encRetKv != writing.encRetKv) {
        written_ = writing;
        refreshOutputBackings();
    }
}

const LSEENDInput::Array& LSEENDInput::outputArray(std::string_view name) const {
    // Any name but the six state outputs falls through to the probabilities, so a new output needs
    // an arm here as well as an entry in the list below.
    return name == "enc_kv_new"           ? written_.encRetKv
           : name == "enc_scale_new"      ? written_.encRetScale
           : name == "enc_conv_cache_new" ? written_.encConvCache
           : name == "cnn_window_new"     ? written_.cnnWindow
           : name == "dec_kv_new"         ? written_.decRetKv
           : name == "dec_scale_new"      ? written_.decRetScale
                                          : outputProbs_;
}

void LSEENDInput::refreshOutputBackings() {
    auto& backings = options_.outputBackings;
    if (backings.empty()) {
        for (const char* name : {"probs", "enc_kv_new", "enc_scale_new", "enc_conv_cache_new",
                                 "cnn_window_new", "dec_kv_new", "dec_scale_new"}) {
            backings.emplace(name, outputArray(name));
        }
        return;
    }
    // Later bindings replace the arrays in the entries already there: nothing is allocated.
    for (auto& [name, array] : backings) {
        array = outputArray(name);
    }
}

void LSEENDInput::resetState() {
    state_.reset();
}

void LSEENDInput::copyInto(std::span<const float> values, MLMultiArray& array) {
    // The values are flat, frame after frame. With chunkSize 10, subsampling 10, contextSize 7 and
    // nMels 23, a window is 9 * 10 + 14 + 1 = 105 frames, or 2415 values.
    if (static_cast<std::int64_t>(values.size()) != array.count()) {
        throw LSEENDError::invalidInputSize(
            "Input size mismatch: new=" + std::to_string(values.size()) +
            " expected=" + std::to_string(array.count()));
    }
    std::copy(values.begin(), values.end(), array.data<float>());
}

void LSEENDInput::loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                             std::optional<std::int64_t> warmupFrames) {
    copyInto(decoderMask, *decoderMask_);
    copyInto(melFeatures, *melFeatures_);
    // A given 0 is kept as 0; only a missing number is replaced by the count, so a mask of 0, 0,
    // 1, 1 gives 2.
    warmupFrames_ = warmupFrames.value_or(std::ranges::count(decoderMask, 0.0f));
}

}  // namespace sonavex
