#pragma once

// A small spoken language that the scripted transducer models understand, so that tests can
// speak sentences into a microphone and read them back as text. Each word is a steady tone of
// a loudness of its own (an amplitude of a prime number of hundredths); the scripted joint
// model reads a frame's loudness and emits the word it stands for when the word begins, and
// blank everywhere else. Because the loudness of a frame is that of its loudest hop, and a hop
// only partly inside a word is quieter by a fraction that can never turn one prime into
// another, a word cut anywhere by a part boundary is never heard as another word.
//
// A word is heard once per stretch of its tone: the same word twice in a row is heard once.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::speech {

inline constexpr int kSampleRate = 16000;
// How long a spoken word lasts, and the silence after it, in samples.
inline constexpr std::size_t kWordSamples = 5120;  // 0.32 s
inline constexpr std::size_t kGapSamples = 2560;   // 0.16 s

// The words, in the order of their loudness; "." and "," are spoken as short tones of their own
// and attach to the word before.
const std::vector<std::string>& words();

// The amplitude of the word's tone; throws std::invalid_argument for a word not in the list.
float amplitude(std::string_view word);

// The sentence's words (separated by spaces; "." and "," may follow a word directly) as
// samples: each word's tone followed by a gap of silence.
std::vector<float> say(std::string_view sentence);
// Silence of the given length.
std::vector<float> silence(double seconds);

struct ModelOptions {
    // Busy work per call of the joint model, so that the cost of a transcription grows with
    // its audio as a real model's does; 0 for none.
    double secondsPerJointCall = 0;
    std::shared_ptr<parakeet::ScriptedModelLog> log{};
    // A frame's loudness matches a word's amplitude to within this. Audio that went through a
    // sound server (converted, resampled) keeps its loudness only to about a percent; below
    // 0.01 the words still cannot be taken for each other.
    float levelTolerance = 1e-5f;
};

// The joint model's script for the version.
parakeet::JointScript script(sonavex::AsrModelVersion version, ModelOptions options = {});
// The vocabulary the script's tokens spell.
sonavex::TokenVocabulary vocabulary(sonavex::AsrModelVersion version);

// Writes the version's scripted model folder that speaks this language into `folder`.
void writeModelFolder(const std::filesystem::path& folder, sonavex::AsrModelVersion version,
                      ModelOptions options = {});

}  // namespace testsupport::speech
