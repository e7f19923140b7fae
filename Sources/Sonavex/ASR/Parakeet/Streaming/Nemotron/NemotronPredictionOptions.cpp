/*
 * Gives each eligible model output a buffer that later predictions can write into again. A
 * fed-back output is left out because the next call reads it as input while writing its own
 * results, and a shared buffer would be both at once.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronPredictionOptions.h"

#include <algorithm>
#include <exception>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

const std::set<std::string>& loopbackOutputNames() {
    static const std::set<std::string> names = {
        "h_out", "c_out", "cache_channel_out", "cache_time_out", "cache_len_out", "mel_cache_out"};
    return names;
}

std::optional<platform::ml::MLPredictionOptions> makePredictionOptions(
    const platform::ml::MLModel* model) {
    if (!model) {
        return std::nullopt;
    }
    platform::ml::MLPredictionOptions options;
    for (const auto& [name, output] : model->description().outputDescriptionsByName) {
        if (loopbackOutputNames().contains(name) || !output.multiArrayConstraint) {
            continue;
        }
        const auto& shape = output.multiArrayConstraint->shape;
        // One extent below 1 rules the whole output out: [1, 0, 640] gets no backing.
        if (shape.empty() || std::ranges::any_of(shape, [](auto extent) { return extent < 1; })) {
            continue;
        }
        try {
            options.outputBackings[name] =
                platform::ml::MLMultiArray::make(shape, output.multiArrayConstraint->dataType);
        } catch (const std::exception&) {
            // Left to the prediction to allocate.
        }
    }
    // Also reached when every allocation failed, so returned options hold at least one backing.
    if (options.outputBackings.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace sonavex
