/*
 * Maps the seven legacy stages to their text names and model bundle files, and joins the results
 * of several synthesised chunks into one. Joining starts from an empty result with reserved arrays
 * and appends each chunk in order, adding up counts and timings on the way.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"

#include "Sonavex/TTS/RovizeRud/RovizeRudConstants.h"

namespace sonavex {

std::string rawValue(RovizeRudStage stage) {
    switch (stage) {
        case RovizeRudStage::albert:
            return "albert";
        case RovizeRudStage::postAlbert:
            return "postAlbert";
        case RovizeRudStage::alignment:
            return "alignment";
        case RovizeRudStage::prosody:
            return "prosody";
        case RovizeRudStage::noise:
            return "noise";
        case RovizeRudStage::vocoder:
            return "vocoder";
        case RovizeRudStage::tail:
            return "tail";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new stage is not handled.
    return {};
}

// Compares against rawValue itself, so the two directions cannot drift apart: "tail" finds its
// stage, "Tail" finds none.
std::optional<RovizeRudStage> rovizeRudStage(std::string_view text) {
    for (const RovizeRudStage stage : allRovizeRudStages) {
        if (rawValue(stage) == text) {
            return stage;
        }
    }
    return std::nullopt;
}

// Spelled out rather than derived from the raw value, because some bundles carry a "_v2" suffix
// and others do not.
std::string bundleName(RovizeRudStage stage) {
    switch (stage) {
        case RovizeRudStage::albert:
            return "KokoroAlbert.mlmodelc";
        case RovizeRudStage::postAlbert:
            return "KokoroPostAlbert.mlmodelc";
        case RovizeRudStage::alignment:
            return "KokoroAlignment.mlmodelc";
        case RovizeRudStage::prosody:
            return "KokoroProsody_v2.mlmodelc";
        case RovizeRudStage::noise:
            return "KokoroNoise_v2.mlmodelc";
        case RovizeRudStage::vocoder:
            return "KokoroVocoder.mlmodelc";
        case RovizeRudStage::tail:
            return "KokoroTail_v2.mlmodelc";
    }
    return {};
}

double RovizeRudStageTimings::totalMs() const {
    return albert + postAlbert + alignment + prosody + noise + vocoder + tail + nativeSource +
           decoder + generator;
}

namespace {

// A new timing field must be added both here and in totalMs(), or joined results lose it.
void add(RovizeRudStageTimings& sum, const RovizeRudStageTimings& part) {
    sum.albert += part.albert;
    sum.postAlbert += part.postAlbert;
    sum.alignment += part.alignment;
    sum.prosody += part.prosody;
    sum.noise += part.noise;
    sum.vocoder += part.vocoder;
    sum.tail += part.tail;
    sum.nativeSource += part.nativeSource;
    sum.decoder += part.decoder;
    sum.generator += part.generator;
}

}  // namespace

// 48000 samples at 24000 per second give 2.0. The sample rate must be set first, as its default is
// 0.
double RovizeRudSynthesisResult::durationSeconds() const {
    return static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
}

void RovizeRudSynthesisResult::append(RovizeRudSynthesisResult chunk) {
    samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
    // Swapping with an empty vector frees the memory at once; clear() would keep the capacity.
    std::vector<float>().swap(chunk.samples);
    encoderTokens += chunk.encoderTokens;
    acousticFrames += chunk.acousticFrames;
    inputIds.insert(inputIds.end(), chunk.inputIds.begin(), chunk.inputIds.end());
    predictedDurations.insert(predictedDurations.end(), chunk.predictedDurations.begin(),
                              chunk.predictedDurations.end());
    add(timings, chunk.timings);
    usedFastVocoder = usedFastVocoder && chunk.usedFastVocoder;
}

RovizeRudSynthesisResult RovizeRudSynthesisResult::concatenating(
    std::vector<RovizeRudSynthesisResult> results) {
    RovizeRudSynthesisResult joined;
    joined.sampleRate = results.empty() ? RovizeRudConstants::sampleRate : results[0].sampleRate;
    // Must start true, because append() only ever combines the flag with "and"; starting from
    // false it could never become true.
    joined.usedFastVocoder = !results.empty();
    std::size_t samples = 0;
    std::size_t ids = 0;
    std::size_t durations = 0;
    for (const RovizeRudSynthesisResult& result : results) {
        // Sizes are totalled in a pass of their own, before the second loop moves the results
        // away. Chunks of 100 and 50 samples reserve 150, so appending does not reallocate.
        samples += result.samples.size();
        ids += result.inputIds.size();
        durations += result.predictedDurations.size();
    }
    joined.samples.reserve(samples);
    joined.inputIds.reserve(ids);
    joined.predictedDurations.reserve(durations);
    for (RovizeRudSynthesisResult& result : results) {
        joined.append(std::move(result));
    }
    return joined;
}

}  // namespace sonavex
