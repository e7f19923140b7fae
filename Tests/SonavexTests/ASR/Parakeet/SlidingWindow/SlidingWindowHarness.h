#pragma once

// The sliding-window recognizer over the scripted v3 speech models: sentences of the scripted
// language are pushed as PCM buffers, the front end reports every window it is given, and the
// joint model may be told to hear differently, or to fail, in chosen windows.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Concurrency/DetachedTask.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/RecognizerHarness.h"

namespace slidingwindowtest {

using namespace recognizertest;
using sonavex::SlidingWindowAsrConfig;
using sonavex::SlidingWindowAsrManager;
using sonavex::SlidingWindowTranscriptionUpdate;
using Update = SlidingWindowTranscriptionUpdate;
namespace speech = testsupport::speech;

inline constexpr auto version = AsrModelVersion::v3;
inline constexpr std::int64_t second = 16000;
inline constexpr std::int64_t wordSamples = speech::kWordSamples + speech::kGapSamples;
inline constexpr int wordFrames = static_cast<int>(wordSamples / 1280);

// `count` words of the scripted language, never the same twice in a row, from word `first`
// of its list on.
std::string sentence(int count, int first = 0);

// The sentence spoken, then silence up to `seconds` when that is longer.
std::vector<float> spoken(const std::string& text, double seconds = 0);

// How buffers reach the recognizer.
struct BufferFormat {
    std::string name;
    double sampleRate = 16000;
    std::uint32_t channels = 1;
    platform::audio::CommonFormat commonFormat = platform::audio::CommonFormat::float32;
    bool interleaved = false;
    // Frames per buffer; 0: everything in one buffer.
    std::uint32_t frames = 320;
};

// The 16 kHz samples in buffers of the format: every channel carries them, resampled to the
// format's rate by holding each sample.
std::vector<platform::audio::PCMBuffer> buffers(const std::vector<float>& samples,
                                                const BufferFormat& format);

// The next update; fails the test when none comes within a minute.
std::optional<Update> nextUpdate(SlidingWindowAsrManager::UpdateStream& updates);

// Every update left, once the stream has ended.
std::vector<Update> remaining(SlidingWindowAsrManager::UpdateStream& updates);

std::vector<std::string> texts(const std::vector<Update>& updates);

// What the joint model hears in one window (1 for the first the front end was given), from
// the query and what the speech script would answer.
using Hearing =
    std::function<JointAnswer(const JointQuery& query, int window, const JointScript& speech)>;

// Holds the decoding of one window at its first joint call until the test releases it, so
// that a test can act while that window decodes.
class WindowGate {
  public:
    explicit WindowGate(int window) : window_(window) {}

    // In the joint script: blocks the gated window until released.
    void pass(int window);
    // Waits until the gated window is being decoded; fails the test after a minute.
    void waitUntilEntered();
    void release();

  private:
    const int window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

struct SpeechModels {
    Hearing hearing{};
    // An encoder in place of the scripted one.
    std::optional<ProgrammaticModel> encoder{};
};

class SlidingWindowTest : public sonavex::tests::CtcHubFixture {
  protected:
    // A recognizer over the scripted speech models, loaded from a bundle.
    std::shared_ptr<SlidingWindowAsrManager> recognizer(SlidingWindowAsrConfig config = {},
                                                        SpeechModels models = {});

    // Windows the front end has been given so far.
    int windowsDecoded() const { return static_cast<int>(frontEnd->passes().size()); }

    // The audio lengths the front end was given, in samples, one per window.
    std::vector<std::int64_t> windowLengths() const;

    static void stream(SlidingWindowAsrManager& manager, const std::vector<float>& samples,
                       std::uint32_t bufferFrames = 320);

    std::vector<std::string> logged(std::string_view category = "SlidingWindowASR") const {
        return capture.messages(category);
    }
    bool logs(std::string_view text, std::string_view category = "SlidingWindowASR") const;

    const std::shared_ptr<FrontEndLog> frontEnd = std::make_shared<FrontEndLog>();
    const std::shared_ptr<ScriptedModelLog> modelLog = std::make_shared<ScriptedModelLog>();
    // One folder per bundle: the models of each are registered under its folder's name.
    std::vector<std::unique_ptr<testsupport::TemporaryDirectory>> bundleFolders;
};

}  // namespace slidingwindowtest
