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
    metadata.validate();
    return metadata;
}

}  // namespace

LSEENDInput::LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state)
    : metadata_(usable(metadata)),
      state_(state ? std::move(*state) : LSEENDState::zeroed(metadata)),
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
    state_ = std::move(state);
    refreshOutputBackings();
}

void LSEENDInput::refreshOutputBackings() {
    options_.outputBackings = {
        {"probs", outputProbs_},
        {"enc_kv_new", state_.encRetKv},
        {"enc_scale_new", state_.encRetScale},
        {"enc_conv_cache_new", state_.encConvCache},
        {"cnn_window_new", state_.cnnWindow},
        {"dec_kv_new", state_.decRetKv},
        {"dec_scale_new", state_.decRetScale},
    };
}

void LSEENDInput::resetState() {
    state_.reset();
}

void LSEENDInput::copyInto(std::span<const float> values, MLMultiArray& array) {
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
    warmupFrames_ = warmupFrames.value_or(std::ranges::count(decoderMask, 0.0f));
}

}  // namespace sonavex
