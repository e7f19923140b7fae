/*
 * Runs the real voice activity model over a second of silence, a synthesised sentence and another
 * second of silence, and checks that its probabilities tell them apart. A child process speaks the
 * sentence into a WAV file, the converter turns that into samples, and the model scores them
 * window by window. The windows must go in order, because each call needs the state returned by
 * the call before and the tail of the previous window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int sampleRate = 16'000;
constexpr std::size_t window = 512;  // 32 ms
constexpr std::size_t context = 64;  // the samples before each window

// A sentence spoken by espeak-ng, as the engine's 16 kHz mono samples.
std::vector<float> spokenSentence(const testsupport::TemporaryDirectory& directory) {
    const auto wav = directory / "sentence.wav";
    const auto speaker = testsupport::spawnChild(
        {"espeak-ng", "-w", wav.string(),
         "The quick brown fox jumps over the lazy dog, and then it runs far away."});
    // ASSERT macros need a void function, so the failure is recorded and an empty vector returned;
    // the test's length check then stops it.
    if (!speaker || testsupport::waitForChild(*speaker) != 0) {
        ADD_FAILURE() << "espeak-ng could not speak";
        return {};
    }
    return AudioConverter().resampleAudioFile(wav);
}

// The speech probability of each 32 ms window, the recurrent state carried from one window
// to the next.
std::vector<float> speechProbabilities(const MLModel& model, const std::vector<float>& samples) {
    auto state = MLMultiArray::make({2, 1, 128}, MLMultiArrayDataType::float32);
    const auto input = MLMultiArray::make({1, context + window}, MLMultiArrayDataType::float32);
    // One buffer serves all the windows: the context sits at 0 to 63 and the window at 64 to 575,
    // so the last 64 samples of a window start at index 512.
    float* frame = input->data<float>();
    std::vector<float> probabilities;
    // A remainder shorter than a window is not scored: 16,000 samples give 31 windows and leave
    // 128 samples over.
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        // The context is the end of the previous window, zeros before the first.
        std::copy(frame + window, frame + window + context, frame);
        // Has to follow the copy above, since it overwrites the tail that becomes the new context.
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), window, frame + context);
        const auto outputs = model.prediction(MLDictionaryFeatureProvider({
            {"input", MLFeatureValue::fromMultiArray(input)},
            {"state", MLFeatureValue::fromMultiArray(state)},
            {"sr", MLFeatureValue::fromInt64(sampleRate)},
        }));
        probabilities.push_back(
            static_cast<float>(outputs->featureValue("output")->multiArrayValue()->value(0)));
        state = outputs->featureValue("stateN")->multiArrayValue();
    }
    return probabilities;
}

// Needs at least one probability: an empty vector gives 0/0, a NaN that fails any greater-than
// check.
double shareAbove(const std::vector<float>& probabilities, float threshold) {
    const auto above = std::ranges::count_if(probabilities, [&](float p) { return p > threshold; });
    return static_cast<double>(above) / static_cast<double>(probabilities.size());
}

TEST(RealVoiceActivityWeightsTest, SpeechIsToldFromTheSilenceAroundIt) {
    testsupport::TemporaryDirectory directory;
    const auto sentence = spokenSentence(directory);
    // Two seconds of speech also guarantee that windows remain once 32 are cut from each end
    // below.
    ASSERT_GT(sentence.size(), static_cast<std::size_t>(2 * sampleRate));

    std::vector<float> samples(sampleRate, 0.0f);
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    samples.insert(samples.end(), sampleRate, 0.0f);

    const auto model = MLModel::load(testsupport::sileroVoiceActivityModel());
    const auto probabilities = speechProbabilities(*model, samples);

    // 16,000 / 512 gives 31, and window 31 straddles the start of the sentence (samples 15,872 to
    // 16,383). The speech range therefore skips 31 + 1 windows at each end, while the trailing
    // range takes just the last 15, about half a second.
    const std::size_t silentWindows = sampleRate / window;  // whole windows inside each second
    const std::vector<float> leading(
        probabilities.begin(), probabilities.begin() + static_cast<std::ptrdiff_t>(silentWindows));
    // The detector holds on for a few windows after speech ends; the last second's end is silent.
    const std::vector<float> trailing(
        probabilities.end() - static_cast<std::ptrdiff_t>(silentWindows / 2), probabilities.end());
    const std::vector<float> speech(
        probabilities.begin() + static_cast<std::ptrdiff_t>(silentWindows + 1),
        probabilities.end() - static_cast<std::ptrdiff_t>(silentWindows + 1));

    EXPECT_LT(*std::ranges::max_element(leading), 0.1f);
    EXPECT_LT(*std::ranges::max_element(trailing), 0.1f);
    // A share, not every window, has to pass, so a minority of windows inside the sentence may
    // score low.
    EXPECT_GT(shareAbove(speech, 0.5f), 0.7) << speech.size() << " windows of speech";
}

}  // namespace
}  // namespace sonavex
