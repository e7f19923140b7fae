#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonavex {

// One preset voice, as the synthesizer feeds it: the text-to-latent style "style_ttl"
// ([1, 50, 256]) and the duration style "style_dp" ([1, 8, 16]), each flattened outermost
// index first.
//
// A voice file is {"style_ttl": component, "style_dp": component}, each component
// {"data": three nested arrays of numbers, "dims": [integers], "type": text (not used)}.
struct Supertonic3VoiceStyle {
    std::string name;
    std::vector<float> ttlValues;
    std::vector<std::int64_t> ttlDims;
    std::vector<float> dpValues;
    std::vector<std::int64_t> dpDims;

    // Reads a voice file; `name` is its file name without the extension. Supertonic3Error
    // voiceStyleLoadFailed(path, reason) when it cannot be read, voiceStyleLoadFailed(path,
    // "decode: " + reason) when it is not a voice file, voiceStyleShapeMismatch("style_ttl"
    // then "style_dp", expected, found) when the dims differ from [1, 50, 256] and [1, 8, 16],
    // and voiceStyleLoadFailed(path, reason) when a component's values are not finite or not as
    // many as its dims call for, so that no model is ever handed a style of the wrong size.
    static Supertonic3VoiceStyle load(const std::filesystem::path& file);
};

}  // namespace sonavex
