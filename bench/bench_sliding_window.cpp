// The sliding-window recognizer over an hour of scripted speech arriving in 20 ms buffers of
// 48 kHz stereo, around models that cost nothing: the front end hands back arrays it keeps
// and the joint model emits a token on every sixth frame of a window, about as often as
// words come. What is measured is the recognizer around the batch recognizer's window
// decoding: converting the buffers, cutting the windows, the seam, timings, folding and
// publishing.
//
// Reported:
// - BM_DecodeWindowsAlone, the peer: the batch recognizer's window decoding by itself over
//   the windows of the stream, continuing its own tokens as the recognizer does, per window.
// - BM_HandOverFloor, the floor under the cost around the window decoding: with no recognizer
//   at all, each 11 s of 16 kHz buffers handed to a task on a thread of its own as the
//   recognizer's input stream hands them (the task woken once they complete a window), their
//   samples copied into one buffer, and the feeder woken back; per window, as a share of the
//   peer's window.
// - BM_StreamAnHour, for 48 kHz stereo buffers (converted) and 16 kHz mono ones (copied): the
//   hour streamed as fast as the recognizer takes it (each 11 s of audio is pushed, then the
//   window it completes is awaited): real-time factor; per window, the cost around the window
//   decoding as a share of the peer's window and of the 11 s of audio it adds, and at 16 kHz
//   what of it lies above the hand-over floor, as a share of the peer's window; allocations of
//   one 11 s cycle (550 buffers and a window) at minute 1 and at minute 60, and of one
//   buffer's conversion alone once a stream's conversion has settled; the most samples
//   retained.
// - BM_FinishLatency: from the last sample to the final text, with the stream ending just
//   after a window (one flush window) or just before the next (two flush windows), against
//   the peer's decoding of as many windows.
//
// The feeder copies each cycle's buffers before the clock starts, so that neither the time
// nor the allocations of making them count as the recognizer's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Audio/SampleCodec.h"
#include "Platform/Concurrency/AsyncStream.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowPlanner.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "FreeFrontEnd.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;
using sonavex::SlidingWindowAsrManager;

constexpr int firstToken = 5;
constexpr int tokenKinds = 19;
constexpr std::int64_t second = 16000;
constexpr std::int64_t chunk = 11 * second;
constexpr std::int64_t firstWindowEnd = 13 * second;
constexpr int hourSeconds = 3600;
constexpr std::int64_t samplesPerBuffer = 320;  // 20 ms at 16 kHz
constexpr int buffersPerSecond = 50;

struct FreeModels {
    // A token every sixth frame, as the scripted words come every 0.48 s.
    FreeModels()
        : bundle(freeBundle(folder.path(), 6, firstToken, tokenKinds,
                            testsupport::speech::vocabulary(sonavex::AsrModelVersion::v3),
                            sonavex::AsrModelVersion::v3)) {}

    testsupport::TemporaryDirectory folder;
    sonavex::AsrModels bundle;
};

const FreeModels& models() {
    static const FreeModels loaded;
    return loaded;
}

// A minute of scripted speech at 16 kHz, repeated for as long as a stream lasts.
const std::vector<float>& minuteOfSpeech() {
    static const std::vector<float> samples = [] {
        std::string sentence;
        const auto& words = testsupport::speech::words();
        for (int i = 0; i < 125; ++i) {
            sentence += (i == 0 ? "" : " ") + words[static_cast<std::size_t>(i) % 16];
        }
        auto spoken = testsupport::speech::say(sentence);
        spoken.resize(60 * second, 0.0f);
        return spoken;
    }();
    return samples;
}

// How the audio arrives: 20 ms buffers of 48 kHz stereo, which the recognizer converts, or of
// 16 kHz mono, which it copies as they are.
enum class Input { stereo48k, mono16k };

// The minute as buffers of the input. At 48 kHz each word's alternating samples become a
// 100 Hz tone of the same mean absolute level, which resampling keeps.
std::vector<platform::audio::PCMBuffer> makeMinuteOfBuffers(Input input) {
    const double rate = input == Input::stereo48k ? 48000 : 16000;
    const std::uint32_t channels = input == Input::stereo48k ? 2 : 1;
    const std::uint32_t frames = static_cast<std::uint32_t>(rate / buffersPerSecond);
    const auto format = *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32,
                                                            rate, channels, false);
    const auto& speech = minuteOfSpeech();
    std::vector<platform::audio::PCMBuffer> result;
    std::vector<float> channel(frames);
    for (int b = 0; b < 60 * buffersPerSecond; ++b) {
        auto buffer = *platform::audio::PCMBuffer::make(format, frames);
        buffer.setFrameLength(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::int64_t frame = std::int64_t{b} * frames + i;
            const auto sample =
                static_cast<std::size_t>(frame * second / static_cast<std::int64_t>(rate));
            const double seconds = static_cast<double>(frame) / rate;
            channel[i] = input == Input::mono16k
                             ? speech[sample]
                             : static_cast<float>(std::fabs(speech[sample]) * std::numbers::pi / 2 *
                                                  std::sin(2 * std::numbers::pi * 100 * seconds));
        }
        const std::vector<const float*> planes(channels, channel.data());
        platform::audio::encodeFrames(planes, frames, buffer, 0);
        result.push_back(std::move(buffer));
    }
    return result;
}

const platform::audio::PCMBuffer& bufferAt(Input input, std::int64_t index) {
    static const std::vector<platform::audio::PCMBuffer> stereo =
        makeMinuteOfBuffers(Input::stereo48k);
    static const std::vector<platform::audio::PCMBuffer> mono = makeMinuteOfBuffers(Input::mono16k);
    const auto& buffers = input == Input::stereo48k ? stereo : mono;
    return buffers[static_cast<std::size_t>(index) % buffers.size()];
}

// The 16 kHz samples [start, end) of the stream.
std::vector<float> streamSamples(std::int64_t start, std::int64_t end) {
    const auto& minute = minuteOfSpeech();
    std::vector<float> samples(static_cast<std::size_t>(end - start));
    for (std::int64_t i = start; i < end; ++i) {
        samples[static_cast<std::size_t>(i - start)] =
            minute[static_cast<std::size_t>(i) % minute.size()];
    }
    return samples;
}

// The window decoding by itself, over the regular windows of a stream, continuing its own
// tokens as the recognizer does.
struct WindowDecoding {
    WindowDecoding()
        : recognizer(sonavex::AsrManager::make(sonavex::SlidingWindowAsrConfig{}.asrConfig(),
                                               models().bundle)),
          state(sonavex::TdtDecoderState::make(2)) {}

    // Decodes window n; answers its seconds.
    double decode(std::int64_t n) {
        const std::int64_t start = std::max<std::int64_t>(n * chunk - 2 * second, 0);
        const auto samples = streamSamples(start, n * chunk + firstWindowEnd);
        const auto began = Clock::now();
        const auto first = sonavex::SlidingWindowPlanner::firstContinuedToken(frames, start);
        const auto window =
            recognizer->transcribeChunk(samples, state, std::span<const int>(tokens).subspan(first),
                                        std::span<const int>(frames).subspan(first),
                                        sonavex::SlidingWindowPlanner::frameOffset(start), false);
        const double seconds = bench::secondsSince(began);
        const auto kept = tokens.size() - static_cast<std::size_t>(window.droppedPreviousTokens);
        tokens.resize(kept);
        frames.resize(kept);
        tokens.insert(tokens.end(), window.tokens.begin(), window.tokens.end());
        for (const int frame :
             sonavex::SlidingWindowPlanner::applyGlobalFrameOffset(window.timestamps, start)) {
            frames.push_back(frame);
        }
        return seconds;
    }

    std::shared_ptr<sonavex::AsrManager> recognizer;
    sonavex::TdtDecoderState state;
    std::vector<int> tokens;
    std::vector<int> frames;
};

// Seconds of one window's decoding by itself, over the hour's windows.
double peerWindowSeconds = 0;

constexpr int windowsPerHour = static_cast<int>((hourSeconds * second - 2 * second) / chunk);

void BM_DecodeWindowsAlone(benchmark::State& state) {
    for (auto _ : state) {
        WindowDecoding decoding;
        double total = 0;
        for (int n = 0; n < windowsPerHour; ++n) {
            total += decoding.decode(n);
        }
        peerWindowSeconds = total / windowsPerHour;
    }
    state.counters["windows"] = windowsPerHour;
    state.counters["window_ms"] = peerWindowSeconds * 1000;
}

// Seconds, per window, of handing a window's buffers to a task of their own and back.
double handOverSeconds = 0;

void BM_HandOverFloor(benchmark::State& state) {
    using Buffers = platform::concurrency::AsyncStream<platform::audio::PCMBuffer>;
    using Windows = platform::concurrency::AsyncStream<int>;
    constexpr std::int64_t buffersPerChunk = chunk / samplesPerBuffer;
    for (auto _ : state) {
        auto [input, feeder] = Buffers::makeStream();
        auto [windows, task] = Windows::makeStream();
        std::thread copier([input = input, task = task]() mutable {
            std::vector<platform::audio::PCMBuffer> buffers;
            std::vector<float> samples;
            samples.reserve(chunk);
            while (input.nextBatch(buffers, chunk)) {
                samples.clear();
                for (const auto& buffer : buffers) {
                    const float* first = buffer.floatChannelData(0);
                    samples.insert(samples.end(), first, first + buffer.frameLength());
                }
                benchmark::DoNotOptimize(samples.data());
                task.yield(1);
            }
        });
        std::vector<platform::audio::PCMBuffer> ready;
        double total = 0;
        for (int n = 0; n < windowsPerHour; ++n) {
            ready.clear();
            for (std::int64_t b = 0; b < buffersPerChunk; ++b) {
                ready.push_back(bufferAt(Input::mono16k, n * buffersPerChunk + b));
            }
            const auto start = Clock::now();
            for (auto& buffer : ready) {
                feeder.yield(std::move(buffer), samplesPerBuffer);
            }
            windows.next();
            total += bench::secondsSince(start);
        }
        feeder.finish();
        copier.join();
        handOverSeconds = total / windowsPerHour;
    }
    state.counters["window_ms"] = handOverSeconds * 1000;
    state.counters["share_of_decoding"] = handOverSeconds / peerWindowSeconds;
}

// A recognizer fed buffer by buffer; the caller awaits the windows the audio completes. The
// recognizer takes each buffer it is given, so the feeder makes the copies of a cycle's
// buffers before it starts the clock: only pushing them and awaiting the windows they complete
// is timed and has its allocations counted.
class Feed {
  public:
    explicit Feed(Input input) : input_(input), manager_(SlidingWindowAsrManager::make()) {
        manager_->loadModels(models().bundle);
        updates_.emplace(manager_->transcriptionUpdates());
        manager_->startStreaming();
    }

    // Pushes buffers until `samples` 16 kHz samples have been sent, a cycle of the windows at a
    // time, and waits for every window they complete.
    void feedTo(std::int64_t samples) {
        while (sent_ < samples) {
            const std::int64_t nextWindowEnd =
                sent_ < firstWindowEnd
                    ? firstWindowEnd
                    : firstWindowEnd + ((sent_ - firstWindowEnd) / chunk + 1) * chunk;
            feedCycle(std::min(samples, nextWindowEnd));
        }
    }

    // Waits until the recognizer has taken every buffer sent, which it does as they come when
    // they need converting: it then keeps the samples from the start of the last window
    // decoded on.
    void settle() {
        const std::int64_t windowStart =
            awaited_ == 0 ? 0 : std::max<std::int64_t>((awaited_ - 1) * chunk - 2 * second, 0);
        while (static_cast<std::int64_t>(manager_->retainedSamples()) != sent_ - windowStart) {
        }
    }

    // A copy of the buffer that follows the samples sent.
    platform::audio::PCMBuffer nextBuffer() const {
        return bufferAt(input_, sent_ / samplesPerBuffer);
    }

    SlidingWindowAsrManager& manager() { return *manager_; }
    std::size_t mostRetained() const { return mostRetained_; }
    double timedSeconds() const { return timedSeconds_; }
    long timedAllocations() const { return timedAllocations_; }

  private:
    void feedCycle(std::int64_t samples) {
        ready_.clear();
        for (std::int64_t next = sent_; next < samples; next += samplesPerBuffer) {
            ready_.push_back(bufferAt(input_, next / samplesPerBuffer));
        }
        const long allocationsBefore = bench::allocationCount.load();
        const auto start = Clock::now();
        for (auto& buffer : ready_) {
            manager_->streamAudio(std::move(buffer));
            sent_ += samplesPerBuffer;
            if (sent_ % (second * 5) == 0) {
                mostRetained_ = std::max(mostRetained_, manager_->retainedSamples());
            }
        }
        const std::int64_t windows =
            sent_ < firstWindowEnd ? 0 : (sent_ - firstWindowEnd) / chunk + 1;
        while (awaited_ < windows) {
            updates_->next();
            ++awaited_;
        }
        // Holds until the recognizer is done with the buffer that completed the window.
        benchmark::DoNotOptimize(manager_->retainedSamples());
        timedSeconds_ += bench::secondsSince(start);
        timedAllocations_ += bench::allocationCount.load() - allocationsBefore;
    }

    Input input_;
    std::shared_ptr<SlidingWindowAsrManager> manager_;
    std::optional<SlidingWindowAsrManager::UpdateStream> updates_;
    std::vector<platform::audio::PCMBuffer> ready_;
    std::int64_t sent_ = 0;
    std::int64_t awaited_ = 0;
    std::size_t mostRetained_ = 0;
    double timedSeconds_ = 0;
    long timedAllocations_ = 0;
};

// Allocations of the 11 s cycle that ends with window n.
long cycleAllocations(Feed& feed, std::int64_t n) {
    const long before = feed.timedAllocations();
    feed.feedTo(firstWindowEnd + n * chunk);
    return feed.timedAllocations() - before;
}

void BM_StreamAnHour(benchmark::State& state) {
    const auto input = static_cast<Input>(state.range(0));
    long minuteOne = 0;
    long minuteSixty = 0;
    double seconds = 0;
    std::size_t retained = 0;
    for (auto _ : state) {
        Feed feed(input);
        feed.feedTo(firstWindowEnd + 5 * chunk);
        minuteOne = cycleAllocations(feed, 6);
        feed.feedTo(firstWindowEnd + (windowsPerHour - 2) * chunk);
        minuteSixty = cycleAllocations(feed, windowsPerHour - 1);
        feed.feedTo(hourSeconds * second);
        const auto finishing = Clock::now();
        benchmark::DoNotOptimize(feed.manager().finish());
        seconds = feed.timedSeconds() + bench::secondsSince(finishing);
        retained = feed.mostRetained();
        feed.manager().cancel();
    }
    sonavex::AudioConverter converter;
    sonavex::AudioConverter::BufferStream stream;
    // The first buffer makes the resampler and the second finds how its resets keep the filter.
    converter.resampleBuffer(bufferAt(input, 0), stream);
    converter.resampleBuffer(bufferAt(input, 1), stream);
    // Made before counting, like the feeder's buffers: only the conversion's allocations count.
    const auto nextBuffer = bufferAt(input, 2);
    const long before = bench::allocationCount.load();
    benchmark::DoNotOptimize(converter.resampleBuffer(nextBuffer, stream));
    const long perConversion = bench::allocationCount.load() - before;

    const double perWindow = seconds / windowsPerHour;
    const double around = perWindow - peerWindowSeconds;
    state.SetLabel(input == Input::stereo48k ? "48 kHz stereo" : "16 kHz mono");
    state.counters["audio_x_realtime"] = hourSeconds / seconds;
    state.counters["window_ms"] = perWindow * 1000;
    state.counters["around_share_of_decoding"] = around / peerWindowSeconds;
    state.counters["around_share_of_11s"] = around / 11.0;
    if (input == Input::mono16k) {
        state.counters["above_hand_over_share_of_decoding"] =
            (around - handOverSeconds) / peerWindowSeconds;
    }
    state.counters["cycle_allocs_minute_1"] = static_cast<double>(minuteOne);
    state.counters["cycle_allocs_minute_60"] = static_cast<double>(minuteSixty);
    state.counters["conversion_allocs"] = static_cast<double>(perConversion);
    state.counters["most_retained_s"] = static_cast<double>(retained) / second;
}

// From the last sample to the final text, the stream ending `end` samples in.
void finishLatency(benchmark::State& state, std::int64_t end, int flushWindows) {
    double latency = 0;
    for (auto _ : state) {
        Feed feed(Input::stereo48k);
        feed.feedTo(end - samplesPerBuffer);
        feed.settle();
        auto last = feed.nextBuffer();
        const auto start = Clock::now();
        feed.manager().streamAudio(std::move(last));
        benchmark::DoNotOptimize(feed.manager().finish());
        latency = bench::secondsSince(start);
        feed.manager().cancel();
    }
    state.counters["latency_ms"] = latency * 1000;
    state.counters["flush_windows"] = flushWindows;
    state.counters["beyond_their_decoding_ms"] =
        (latency - flushWindows * peerWindowSeconds) * 1000;
}

void BM_FinishLatencyOneFlushWindow(benchmark::State& state) {
    // Just after the window over 9-24 s: the flush decodes 11-24.02 s.
    finishLatency(state, 24 * second + samplesPerBuffer, 1);
}

void BM_FinishLatencyTwoFlushWindows(benchmark::State& state) {
    // Just before the window over 20-35 s: the flush decodes 20-33 s and 21.98-34.98 s.
    finishLatency(state, 35 * second - samplesPerBuffer, 2);
}

}  // namespace

BENCHMARK(BM_DecodeWindowsAlone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HandOverFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StreamAnHour)
    ->Arg(static_cast<int>(Input::stereo48k))
    ->Arg(static_cast<int>(Input::mono16k))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_FinishLatencyOneFlushWindow)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FinishLatencyTwoFlushWindows)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bufferAt(Input::stereo48k, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
