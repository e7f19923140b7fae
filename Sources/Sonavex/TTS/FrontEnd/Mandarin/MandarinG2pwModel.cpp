/*
 * Picks readings for polyphonic characters by running a classifier once per target character.
 * `disambiguate` moves the call onto the executor, where `resolve` encodes the text, builds the
 * input arrays and, for each usable target, takes the scores from `runOne` and looks the best
 * candidate up in the catalogue. Targets that cannot be scored are passed over, while an exception
 * from a prediction ends the whole call. The arrays belong to one call, and nothing is carried
 * over to the next.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2pwModel.h"

#include <limits>
#include <optional>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLShape;

// The candidate with the strictly greatest logit, the earlier on a tie; the first candidate
// when none lies inside the logits.
std::size_t g2pwChosenCandidate(const std::vector<std::size_t>& candidates,
                                const std::vector<float>& logits) {
    // `front()` needs a non-empty list, which `resolve` checks before it calls.
    std::size_t chosen = candidates.front();
    float best = -std::numeric_limits<float>::infinity();
    for (const std::size_t candidate : candidates) {
        // The bounds test comes first because a catalogue index may lie past the model's output.
        // With candidates {4, 9} and eight logits, 9 is skipped and 4 wins whatever its score. A
        // NaN logit never compares greater, so it cannot win either.
        if (candidate < logits.size() && logits[candidate] > best) {
            best = logits[candidate];
            chosen = candidate;
        }
    }
    return chosen;
}

}  // namespace

MandarinG2pwModel::InferenceError::InferenceError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase) {}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::missingOutput(
    const std::string& name) {
    return InferenceError(Case::missingOutput, "g2pW model output '" + name + "' is missing");
}

MandarinG2pwModel::InferenceError MandarinG2pwModel::InferenceError::shapeMismatch(
    const std::string& detail) {
    return InferenceError(Case::shapeMismatch, "g2pW shape mismatch: " + detail);
}

MandarinG2pwModel::MandarinG2pwModel(std::shared_ptr<platform::ml::MLModel> model,
                                     MandarinBertTokenizer tokenizer,
                                     MandarinPolyphoneCatalog catalog, int maxLength)
    : model_(std::move(model)),
      tokenizer_(std::move(tokenizer)),
      catalog_(std::move(catalog)),
      maxLength_(maxLength) {}

std::unordered_map<int, std::string> MandarinG2pwModel::disambiguate(
    const std::vector<std::string>& chars, std::span<const int> targets) {
    // The lambda borrows both arguments by reference; that holds because the result is returned
    // from this same call, while the caller's objects still exist.
    return executor_.isolated([&] { return resolve(chars, targets); });
}

std::unordered_map<int, std::string> MandarinG2pwModel::resolve(
    const std::vector<std::string>& chars, std::span<const int> targets) const {
    std::unordered_map<int, std::string> chosen;
    if (targets.empty()) {
        return chosen;
    }
    // Encoding the whole text once gives the model the context around the targets and the table
    // that maps a character index to its token index.
    const MandarinBertTokenizer::Encoded encoded = tokenizer_.encode(chars, maxLength_);
    std::optional<EncodedInputs> inputs;
    for (const int position : targets) {
        // `tokenPositionForChar` can be shorter than `chars` when the text exceeds the maximum
        // length, so both bounds are tested. A skipped position is simply absent from the result,
        // and the remaining targets are still tried.
        if (position < 0 || static_cast<std::size_t>(position) >= chars.size() ||
            static_cast<std::size_t>(position) >= encoded.tokenPositionForChar.size()) {
            continue;
        }
        const auto* candidates = catalog_.candidates(chars[static_cast<std::size_t>(position)]);
        if (!candidates || candidates->empty()) {
            continue;
        }
        // The arrays are made at the first target that needs them and reused for the rest, so a
        // text whose targets are all skipped builds none.
        if (!inputs) {
            inputs = makeInputs(encoded);
        }
        const std::vector<float> logits =
            runOne(*inputs, encoded.tokenPositionForChar[static_cast<std::size_t>(position)]);
        // The winner is an index into the catalogue's labels. When the catalogue has no label for
        // it, the position stays out of the map. A position listed twice is predicted twice and
        // keeps one entry.
        if (auto label = catalog_.bopomofo(g2pwChosenCandidate(*candidates, logits))) {
            chosen.insert_or_assign(position, std::move(*label));
        }
    }
    return chosen;
}

std::vector<float> MandarinG2pwModel::runOne(const EncodedInputs& inputs,
                                             std::int32_t targetPosition) const {
    // The keys are the input names of the model's contract and must match it exactly. Between the
    // targets of one text just `target_position` changes.
    const platform::ml::MLDictionaryFeatureProvider features({
        {"input_ids", MLFeatureValue::fromMultiArray(inputs.inputIds)},
        {"attention_mask", MLFeatureValue::fromMultiArray(inputs.attentionMask)},
        {"token_type_ids", MLFeatureValue::fromMultiArray(inputs.tokenTypeIds)},
        {"target_position",
         MLFeatureValue::fromMultiArray(makeInt32Array(std::span(&targetPosition, 1), {1}))},
    });
    const auto output = model_->prediction(features);
    const auto logits = multiArrayOutput(*output, "logits");
    if (!logits) {
        throw InferenceError::missingOutput("logits");
    }
    return AlignedModelArrays::readFloats(*logits);
}

MandarinG2pwModel::EncodedInputs MandarinG2pwModel::makeInputs(
    const MandarinBertTokenizer::Encoded& encoded) {
    // The shape is taken from the vector's own length, so the element count checked in
    // `makeInt32Array` agrees here.
    const auto rowOf = [](const std::vector<std::int32_t>& values) {
        return makeInt32Array(values, {1, static_cast<std::int64_t>(values.size())});
    };
    return {rowOf(encoded.inputIds), rowOf(encoded.attentionMask), rowOf(encoded.tokenTypeIds)};
}

std::shared_ptr<MLMultiArray> MandarinG2pwModel::makeInt32Array(
    std::span<const std::int32_t> values, const MLShape& shape) {
    // The product starts at 1, so an empty shape asks for one element. Shape {1, 3} with two
    // values gives 3 against 2 and throws before an array is made.
    std::int64_t product = 1;
    for (const std::int64_t dimension : shape) {
        product *= dimension;
    }
    if (product != static_cast<std::int64_t>(values.size())) {
        throw InferenceError::shapeMismatch(
            "expected " + std::to_string(product) + " elements for shape " +
            platform::ml::formatShape(shape) + ", got " + std::to_string(values.size()));
    }
    return AlignedModelArrays::int32Array(shape, values);
}

}  // namespace sonavex
