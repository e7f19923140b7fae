#pragma once

// Speech the stand-ins of the Parakeet ONNX exports hear (TestSupport/OnnxGraphs/
// write_parakeet_exports.py): each word is a tone at the centre of the mel bands the stand-ins
// listen to for it, half a second long with half a second of quiet after it, over a faint
// noise, after a second of the noise alone.

#include <string>
#include <string_view>
#include <vector>

namespace testsupport::standin {

// The words the stand-ins know.
inline constexpr std::string_view words[] = {"hello", "brave", "new", "world"};

// When the word's tone begins in the samples of `sentence`, in seconds.
double wordStart(std::size_t index);

// The sentence (words of the list above, separated by spaces) as samples at the rate, one
// channel. Throws std::invalid_argument for a word the stand-ins do not know.
std::vector<float> say(std::string_view sentence, double sampleRate = 16000);

}  // namespace testsupport::standin
