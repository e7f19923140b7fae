/*
 * Turns sentences of the scripted language into samples, cuts them into PCM buffers and feeds them
 * to a recognizer whose scripted models record what they are given. The path runs from sentence
 * through spoken and buffers to stream, and the results come back through nextUpdate and
 * remaining. The front end's log is shared between the fixture and the joint script, which takes
 * the current window's number from the count of logged passes. WindowGate lets a test act in the
 * middle of a window: the decoding thread blocks in pass, the test waits for it to enter, acts,
 * and then releases it.
 */
#include "SonavexTests/ASR/Parakeet/SlidingWindow/SlidingWindowHarness.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Audio/SampleCodec.h"

namespace slidingwindowtest {

using namespace std::chrono_literals;

// Punctuation is left out, and so is "kalvain", so that the near miss is heard only where a test
// adds it. `first` counts within this filtered list and wraps at its end: sentence(20, 6) takes
// the words at 6 to 25, modulo the list's length. A count of zero gives an empty string.
std::string sentence(int count, int first) {
    std::vector<std::string> spokenWords;
    for (const auto& word : speech::words()) {
        if (word != "." && word != "," && word != "kalvain") {
            spokenWords.push_back(word);
        }
    }
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : " ") +
                spokenWords[static_cast<std::size_t>(first + i) % spokenWords.size()];
    }
    return text;
}

// Only ever lengthens: with `seconds` at 2, speech shorter than 32,000 samples is padded to that,
// and longer speech is kept whole.
std::vector<float> spoken(const std::string& text, double seconds) {
    auto samples = speech::say(text);
    const auto wanted = static_cast<std::size_t>(seconds * speech::kSampleRate);
    if (samples.size() < wanted) {
        samples.resize(wanted, 0.0f);
    }
    return samples;
}

namespace {

constexpr double pi = 3.14159265358979323846;
// One period per hop of 160 samples at 16 kHz, whatever the rate.
constexpr double toneFrequency = 100;

// Sample `frame` of the 16 kHz samples at another rate. At 16 kHz they are taken as they
// are; at any other rate the alternating samples of a word, which resampling would take
// for noise at the highest frequency, become a 100 Hz tone whose every hop has the same
// mean absolute sample, which resampling keeps.
float at(const std::vector<float>& samples, std::size_t frame, double rate) {
    if (rate == speech::kSampleRate) {
        return samples[frame];
    }
    // Works from time, so frame 4800 at 48 kHz is 0.1 s and reads sample 1600. The index is
    // clamped to the last sample, which needs `samples` not to be empty; buffers() asks for no
    // frame in that case.
    const double seconds = static_cast<double>(frame) / rate;
    const auto index =
        std::min(static_cast<std::size_t>(seconds * speech::kSampleRate), samples.size() - 1);
    // The mean of |sin| is 2/pi, so the factor pi/2 gives the tone the word's mean level: a level
    // of 0.1 becomes a peak of about 0.157.
    return static_cast<float>(std::fabs(samples[index]) * pi / 2 *
                              std::sin(2 * pi * toneFrequency * seconds));
}

}  // namespace

std::vector<platform::audio::PCMBuffer> buffers(const std::vector<float>& samples,
                                                const BufferFormat& format) {
    const auto audioFormat = platform::audio::AudioFormat::make(
        format.commonFormat, format.sampleRate, format.channels, format.interleaved);
    if (!audioFormat) {
        throw std::invalid_argument("no such audio format");
    }
    const double ratio = format.sampleRate / speech::kSampleRate;
    // Truncates: 16,001 samples at 8 kHz make 8,000 frames.
    const auto totalFrames = static_cast<std::size_t>(static_cast<double>(samples.size()) * ratio);
    // Never zero, so the loop below advances; without samples it does not run and the result is
    // empty.
    const std::size_t perBuffer =
        format.frames == 0 ? std::max<std::size_t>(totalFrames, 1) : format.frames;
    std::vector<platform::audio::PCMBuffer> result;
    for (std::size_t start = 0; start < totalFrames; start += perBuffer) {
        // The last buffer may be shorter: 1,000 frames in pieces of 320 give 320, 320, 320 and 40.
        const auto frames = static_cast<std::uint32_t>(std::min(perBuffer, totalFrames - start));
        auto buffer = platform::audio::PCMBuffer::make(*audioFormat, frames);
        buffer->setFrameLength(frames);
        std::vector<float> channel(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Indexed from the start of the whole stream, which keeps the tone's phase continuous
            // from one buffer to the next.
            channel[i] = at(samples, start + i, format.sampleRate);
        }
        // Every channel points at the same samples.
        std::vector<const float*> channels(format.channels, channel.data());
        platform::audio::encodeFrames(channels, frames, *buffer, 0);
        result.push_back(std::move(*buffer));
    }
    return result;
}

// The blocking next() runs in a detached task so that the wait can be bounded. The task holds its
// own copy of the stream handle and does not depend on the caller's after a timeout. An empty
// result means the end of the stream or a timeout, and only the timeout also records a failure.
std::optional<Update> nextUpdate(SlidingWindowAsrManager::UpdateStream& updates) {
    auto reader =
        platform::concurrency::startDetached([updates]() mutable { return updates.next(); });
    if (!reader.future().waitFor(60s)) {
        reader.cancel();
        ADD_FAILURE() << "no update came";
        return std::nullopt;
    }
    return reader.future().get();
}

// Call it once the stream has been finished or cancelled; on an open one the last read waits a
// minute and fails the test.
std::vector<Update> remaining(SlidingWindowAsrManager::UpdateStream& updates) {
    std::vector<Update> result;
    while (auto update = nextUpdate(updates)) {
        result.push_back(std::move(*update));
    }
    return result;
}

std::vector<std::string> texts(const std::vector<Update>& updates) {
    std::vector<std::string> result;
    for (const auto& update : updates) {
        result.push_back(update.text);
    }
    return result;
}

// Called for every joint step, so other windows return at once, without taking the lock.
void WindowGate::pass(int window) {
    if (window != window_) {
        return;
    }
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    // Waiting gives up the mutex, which lets the test's thread see `entered_` and set `released_`.
    // The flag stays set, so later joint calls of this window, or a release that came first, pass
    // straight through.
    changed_.wait(lock, [this] { return released_; });
}

void WindowGate::waitUntilEntered() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 1min, [this] { return entered_; })) {
        ADD_FAILURE() << "window " << window_ << " was never decoded";
    }
}

void WindowGate::release() {
    {
        // Set under the lock, so that a waiter between checking the flag and falling asleep cannot
        // miss the notification.
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::shared_ptr<SlidingWindowAsrManager> SlidingWindowTest::recognizer(
    SlidingWindowAsrConfig config, SpeechModels models) {
    // Audio that went through a resampler keeps each word's loudness only to about a tenth of
    // a percent.
    JointScript script = speech::script(version, {.levelTolerance = 0.003f});
    if (models.hearing) {
        // The plain speech script is copied into the closure before `script` is overwritten, so
        // the hook can still ask it for the ordinary answer. The front end has logged a window
        // before its first joint call, hence the count is 1 during the first.
        script = [hearing = models.hearing, speech = script,
                  frontEnd = frontEnd](const JointQuery& query) {
            return hearing(query, static_cast<int>(frontEnd->passes().size()), speech);
        };
    }
    // Kept in the fixture, so the folder outlives this call along with the recognizer built from
    // it.
    bundleFolders.push_back(std::make_unique<testsupport::TemporaryDirectory>());
    const auto bundle = scriptedBundle(*bundleFolders.back(), version,
                                       {.script = script,
                                        .log = modelLog,
                                        .frontEnd = frontEnd,
                                        .vocabulary = speech::vocabulary(version)});
    auto manager = SlidingWindowAsrManager::make(config);
    // Swaps only the encoder in a copy of the bundle. The folder's name in the model's name keeps
    // the encoders of several recognizers apart.
    if (models.encoder) {
        auto replaced = bundle;
        replaced.encoder = loadProgrammaticModel(
            bundleFolders.back()->path(),
            "encoder-" + bundleFolders.back()->path().filename().string(), *models.encoder);
        manager->loadModels(replaced);
        return manager;
    }
    manager->loadModels(bundle);
    return manager;
}

std::vector<std::int64_t> SlidingWindowTest::windowLengths() const {
    std::vector<std::int64_t> lengths;
    for (const auto& pass : frontEnd->passes()) {
        lengths.push_back(pass.audioLength);
    }
    return lengths;
}

// Pushes without waiting for any window to be decoded. At the default of 320 frames, each buffer
// holds 20 ms.
void SlidingWindowTest::stream(SlidingWindowAsrManager& manager, const std::vector<float>& samples,
                               std::uint32_t bufferFrames) {
    for (auto& buffer : buffers(samples, {.name = "16 kHz mono", .frames = bufferFrames})) {
        manager.streamAudio(std::move(buffer));
    }
}

// Matches any part of a line, so a test can name just the telling words of a message.
bool SlidingWindowTest::logs(std::string_view text, std::string_view category) const {
    const auto lines = logged(category);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

}  // namespace slidingwindowtest
