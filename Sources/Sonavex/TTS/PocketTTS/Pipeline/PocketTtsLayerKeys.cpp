/*
 * Finds out which model outputs carry the caches, the positions, the hidden state and the
 * end-of-speech logit. discover() sorts a model's outputs into roles by shape, orders them by the
 * numbers in their names and checks the counts, while aneKeys() builds the names of a split-form
 * model directly. Both yield per-layer lists in ascending order.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

using platform::ml::MLShape;

// Shapes are compared exactly, rank included: [1] is a position and [1, 1, 1] an end-of-speech
// logit, though both hold a single element.
const MLShape layerCacheShape{2, 1, 512, 16, 64};
const MLShape positionShape{1};
const MLShape hiddenStateShape{1, 1, 1024};
const MLShape endOfSpeechShape{1, 1, 1};

constexpr std::string_view cachePrefix = "new_cache_";

// The whole text must be a number: from_chars stops happily after the 12 of "12a", so the end
// pointer is compared too. Empty text and values beyond 64 bits give nullopt. A leading minus
// would be accepted here, so callers must pass text without a sign.
std::optional<std::int64_t> decimalDigits(std::string_view digits) {
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

using IndexRule = std::optional<std::int64_t> (*)(std::string_view);

// Ascending by index (a name without one as the largest integer), ties by name; stable.
void sortByLayer(std::vector<std::string>& names, IndexRule index) {
    // A number compare puts layer 10 after layer 2, where plain name order would put it before.
    // The string_view points into the vector being sorted, so a key must not outlive its
    // comparison.
    const auto key = [index](const std::string& name) {
        return std::pair(index(name).value_or(std::numeric_limits<std::int64_t>::max()),
                         std::string_view(name));
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

PocketTtsLayerKeys::DiscoveryError::DiscoveryError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase) {}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::shapeMismatch(
    const std::string& modelName, std::int64_t expected, std::int64_t found) {
    return {Case::shapeMismatch, "PocketTTS layer-key discovery on " + modelName + ": expected " +
                                     std::to_string(expected) + " cache outputs, found " +
                                     std::to_string(found)};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::positionMismatch(
    const std::string& modelName, std::int64_t caches, std::int64_t positions) {
    return {Case::positionMismatch, "PocketTTS layer-key discovery on " + modelName + ": " +
                                        std::to_string(caches) + " cache outputs but " +
                                        std::to_string(positions) + " position outputs"};
}

PocketTtsLayerKeys::DiscoveryError PocketTtsLayerKeys::DiscoveryError::missingFlowLMOutputs(
    const std::string& modelName, bool hasTransformerOut, bool hasEosLogit) {
    return {Case::missingFlowLMOutputs,
            "PocketTTS " + modelName + " missing flowlm outputs (transformer=" +
                flag(hasTransformerOut) + ", eos=" + flag(hasEosLogit) + ")"};
}

// Cache and position outputs are all collected, so surplus ones show up in the counts, whereas
// only the first hidden-state and logit match is kept. Outputs that are not arrays or have some
// other shape are ignored.
PocketTtsLayerKeys PocketTtsLayerKeys::discover(const platform::ml::MLModelDescription& description,
                                                ModelKind kind, std::int64_t expectedLayers,
                                                const std::string& modelName) {
    PocketTtsLayerKeys keys;
    for (const auto& [name, feature] : description.outputDescriptionsByName) {
        if (!feature.multiArrayConstraint) {
            continue;
        }
        const MLShape& shape = feature.multiArrayConstraint->shape;
        if (shape == layerCacheShape) {
            keys.cacheKeys.push_back(name);
        } else if (shape == positionShape) {
            keys.positionKeys.push_back(name);
        } else if (shape == hiddenStateShape && !keys.transformerOut) {
            keys.transformerOut = name;
        } else if (shape == endOfSpeechShape && !keys.eosLogit) {
            keys.eosLogit = name;
        }
    }
    // The lists are sorted separately, each by its own number rule. Entry i of both belongs to the
    // same layer only as long as both numberings rise with the layer.
    sortByLayer(keys.cacheKeys, &cacheLayerIndex);
    sortByLayer(keys.positionKeys, &trailingNumber);

    const auto caches = static_cast<std::int64_t>(keys.cacheKeys.size());
    const auto positions = static_cast<std::int64_t>(keys.positionKeys.size());
    if (caches != expectedLayers) {
        throw DiscoveryError::shapeMismatch(modelName, expectedLayers, caches);
    }
    // The cache count has just been found equal to expectedLayers, so that value also serves as
    // the number of caches in the message.
    if (positions != expectedLayers) {
        throw DiscoveryError::positionMismatch(modelName, expectedLayers, positions);
    }
    if (kind == ModelKind::flowlm) {
        if (!keys.transformerOut || !keys.eosLogit) {
            throw DiscoveryError::missingFlowLMOutputs(modelName, keys.transformerOut.has_value(),
                                                       keys.eosLogit.has_value());
        }
    } else {
        // An output of another kind of model may match these shapes by chance, so the names are
        // dropped and absence stays a reliable sign that this is no step model.
        keys.transformerOut.reset();
        keys.eosLogit.reset();
    }
    return keys;
}

// No model description is consulted, so the names must match the model's outputs exactly. Layer 0
// gives new_k_cache0, new_v_cache0 and new_position0.
PocketTtsLayerKeys PocketTtsLayerKeys::aneKeys(std::int64_t layers, ModelKind kind) {
    PocketTtsLayerKeys keys;
    // The optional is filled even for zero layers, because its presence alone tells runFlowLMStep
    // and KeyValueFrameSource that the model is split-form.
    keys.vCacheKeys.emplace();
    for (std::int64_t i = 0; i < layers; ++i) {
        const std::string layer = std::to_string(i);
        keys.cacheKeys.push_back("new_k_cache" + layer);
        keys.vCacheKeys->push_back("new_v_cache" + layer);
        keys.positionKeys.push_back("new_position" + layer);
    }
    if (kind == ModelKind::flowlm) {
        keys.transformerOut = "transformer_out";
        keys.eosLogit = "is_eos";
    }
    return keys;
}

// The number n after the prefix maps to (n − 1) / 2, so an odd number and the even one after it
// share an index: 1 gives 0, 3 gives 1, and both 5 and 6 give 2. Names without the prefix or a
// readable number give nullopt and sort last.
std::optional<std::int64_t> PocketTtsLayerKeys::cacheLayerIndex(std::string_view name) {
    if (!name.starts_with(cachePrefix)) {
        return std::nullopt;
    }
    std::string_view number = name.substr(cachePrefix.size());
    // Without a further underscore find returns npos, and substr then keeps the rest of the name.
    number = number.substr(0, number.find('_'));
    const bool negative = number.starts_with('-');
    if (negative || number.starts_with('+')) {
        number.remove_prefix(1);
        // A second sign has to be refused here, since from_chars would read the "-5" left over
        // from "+-5" as a valid number.
        if (number.starts_with('-') || number.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (!negative) {
        const auto n = decimalDigits(number);
        return n ? std::optional((*n - 1) / 2) : std::nullopt;
    }
    // −m with m up to 2^63: (−m − 1) / 2 truncated toward zero is −((m + 1) / 2), computed
    // without leaving 64 bits.
    std::uint64_t magnitude = 0;
    // The magnitude is parsed unsigned because 2^63 does not fit a signed 64-bit integer. For −5
    // the result is −((5 + 1) / 2) = −3, the same as (−5 − 1) / 2.
    const auto* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, magnitude);
    if (number.empty() || error != std::errc() || stop != end ||
        magnitude > std::uint64_t{1} << 63U) {
        return std::nullopt;
    }
    return -static_cast<std::int64_t>((magnitude + 1) / 2);
}

// Reads the number that ends a name, so "new_position12" gives 12. A name that ends in no digit
// leaves an empty run, which decimalDigits turns into nullopt.
std::optional<std::int64_t> PocketTtsLayerKeys::trailingNumber(std::string_view name) {
    const std::u32string scalars = platform::text::unicodeScalars(name);
    std::size_t start = scalars.size();
    // The run takes in numeric characters beyond ASCII, so that one of them voids the number
    // instead of cutting it short: "x²3" gives nullopt, not 3.
    while (start > 0 && platform::text::hasNumericType(scalars[start - 1])) {
        --start;
    }
    std::string digits;
    for (std::size_t i = start; i < scalars.size(); ++i) {
        if (scalars[i] < U'0' || scalars[i] > U'9') {
            return std::nullopt;
        }
        // The check above leaves only ASCII digits, so narrowing to char loses nothing.
        digits += static_cast<char>(scalars[i]);
    }
    return decimalDigits(digits);
}

}  // namespace sonavex
