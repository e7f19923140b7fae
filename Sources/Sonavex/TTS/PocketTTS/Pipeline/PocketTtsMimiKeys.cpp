/*
 * Works out from a model description which output feeds each state input of the Mimi decoder on
 * the next step. discover settles the audio output first, then collects the state shapes, sorts
 * the remaining outputs into one queue per shape and hands them out while walking
 * canonicalStateOrder. The order of that walk decides the result: inputs of equal shape draw from
 * the same queue, each taking the next name in it.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <utility>

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"

namespace sonavex {

namespace {

using platform::ml::MLShape;

const MLShape audioFrameShape{1, 1, 1920};
constexpr std::string_view latentInput = "latent";

// Ascending by trailing number, names without one last, ties by name; stable.
void sortByTrailingNumber(std::vector<std::string>& names) {
    // A name without a number gets the largest 64-bit value and so sorts last. out_9, out_10 and
    // out keep that order, where plain text order would give out, out_10, out_9.
    const auto key = [](const std::string& name) {
        return std::pair(PocketTtsLayerKeys::trailingNumber(name).value_or(
                             std::numeric_limits<std::int64_t>::max()),
                         std::string_view(name));
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

}  // namespace

PocketTtsMimiKeys::DiscoveryError::DiscoveryError(Case errorCase, const std::string& description)
    : std::runtime_error(description), case_(errorCase) {}

PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::unmatchedStateInput(
    const std::string& name, const MLShape& shape) {
    return {Case::unmatchedStateInput, "PocketTTS Mimi decoder: no output of shape " +
                                           platform::ml::formatShape(shape) + " for state input '" +
                                           name + "'"};
}

PocketTtsMimiKeys::DiscoveryError PocketTtsMimiKeys::DiscoveryError::missingAudioOutput() {
    return {Case::missingAudioOutput,
            "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output"};
}

PocketTtsMimiKeys PocketTtsMimiKeys::discover(const platform::ml::MLModelDescription& description) {
    const auto& outputs = description.outputDescriptionsByName;
    const auto audio = std::find_if(outputs.begin(), outputs.end(), [](const auto& entry) {
        return entry.second.multiArrayConstraint &&
               entry.second.multiArrayConstraint->shape == audioFrameShape;
    });
    if (audio == outputs.end()) {
        throw DiscoveryError::missingAudioOutput();
    }

    PocketTtsMimiKeys keys;
    keys.audioOutput = audio->first;
    for (const auto& [name, feature] : description.inputDescriptionsByName) {
        if (name != latentInput && feature.multiArrayConstraint) {
            keys.stateShapes.emplace(name, feature.multiArrayConstraint->shape);
        }
    }

    std::set<std::string> identityPairs;
    std::map<MLShape, std::vector<std::string>> candidatesByShape;
    for (const auto& [name, feature] : outputs) {
        // The audio output is kept out of both groups, so no state input can be paired with it,
        // not even one of shape [1, 1, 1920].
        if (name == keys.audioOutput) {
            continue;
        }
        if (keys.stateShapes.contains(name)) {
            identityPairs.insert(name);
        } else if (feature.multiArrayConstraint) {
            candidatesByShape[feature.multiArrayConstraint->shape].push_back(name);
        }
    }
    std::map<MLShape, std::deque<std::string>> unused;
    for (auto& [shape, names] : candidatesByShape) {
        sortByTrailingNumber(names);
        // With outputs a_3 and a_7 of one shape, the first canonical input of that shape gets a_3
        // and the second a_7.
        unused.emplace(shape, std::deque<std::string>(names.begin(), names.end()));
    }

    for (const std::string_view canonical : canonicalStateOrder) {
        const std::string name(canonical);
        const auto state = keys.stateShapes.find(name);
        // A canonical name the model lacks takes nothing from the queues, so the inputs after it
        // still draw the right outputs.
        if (state == keys.stateShapes.end()) {
            continue;
        }
        if (identityPairs.contains(name)) {
            keys.stateMapping.push_back({name, name});
            continue;
        }
        const auto candidates = unused.find(state->second);
        // Two cases end in the same error: no output ever had this shape, or earlier inputs have
        // used up those that did.
        if (candidates == unused.end() || candidates->second.empty()) {
            throw DiscoveryError::unmatchedStateInput(name, state->second);
        }
        // The name is moved out and its slot removed at once, so an output serves at most one
        // input.
        keys.stateMapping.push_back({name, std::move(candidates->second.front())});
        candidates->second.pop_front();
    }
    return keys;
}

}  // namespace sonavex
