// The sliding-window recognizer over an hour of scripted speech arriving in 20 ms buffers of
// 48 kHz stereo or of 16 kHz mono, around models that cost nothing: the front end hands back
// arrays it keeps and the joint model emits a token on every sixth frame of a window, about as
// often as words come. What is measured is the recognizer around the batch recognizer's window
// decoding: converting or copying the buffers, handing them to the recognition task, cutting
// the windows, the seam, timings, folding and publishing.
//
// BM_StreamAnHour streams the hour as fast as the recognizer takes it (each 11 s of audio is
// pushed, then the window it completes is awaited). Its peers are measured in the same run and
// in the same rounds, window by window between the recognizer's own cycles, so that a machine
// whose load changes weighs on both sides of every ratio alike:
// - the decoding alone: the batch recognizer's window decoding by itself over the same window,
//   continuing its own tokens as the recognizer does;
// - the hand-over floor: with no recognizer at all, the same buffers handed to a task on a
//   thread of its own as the recognizer's input stream hands them (the task woken once they
//   complete a window), turned into 16 kHz samples in one buffer as the recognizer turns them
//   (copied, or each converted as a stream of its own), and the feeder woken back;
// - the conversion alone: the same buffers turned into samples as the floor turns them, on
//   the feeder's own thread, with no hand-over.
// The hour is cut into rounds of about six minutes. A round takes the median window of each
// (so that a window the machine happened to hold up weighs no more than any other), and each
// figure is reported as its smallest, median and largest value over the rounds:
// - around_share_of_decoding: the cost around the window decoding (the streamed window less
//   the decoding alone), as a share of the decoding alone;
// - conversion_share_of_decoding: the conversion alone (for 16 kHz mono buffers a copy), as a
//   share of the decoding alone;
// - hand_over_share_of_decoding: the floor, as a share of the decoding alone;
// - above_hand_over_share_of_decoding: what the recognizer costs around its windows beyond
//   the floor, as a share of the decoding alone;
// - around_share_of_11s: the cost around the window decoding as a share of the 11 s of audio
//   the window adds.
// Besides: the real-time factor and the streamed window over the whole hour (its tail and
// finish() included), the decoding alone's window over the hour; allocations of one 11 s cycle
// (550 buffers and a window) at minute 1 and at minute 60, and of one buffer's conversion alone
// once a stream's conversion has settled; the most samples retained.
//
// BM_FinishLatency: from the last sample to the final text, with the stream ending just after
// a window (one flush window) or just before the next (two flush windows), against the
// decoding alone of the same flush windows, timed in the same repetition.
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
#include "RoundSpread.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;
using sonavex::SlidingWindowAsrManager;
using Window = sonavex::SlidingWindowPlanner::Window;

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

const sonavex::SlidingWindowPlanner& planner() {
    static const sonavex::SlidingWindowPlanner presets{sonavex::SlidingWindowAsrConfig{}};
    return presets;
}

// Regular window n of a stream: 0-13 s, then 9-24 s and every 11 s after.
Window regularWindow(std::int64_t n) {
    return *planner().regularWindow(n * chunk, n * chunk + firstWindowEnd);
}

// The end of regular window n, where the feeder's cycle for it ends.
std::int64_t windowEnd(std::int64_t n) {
    return firstWindowEnd + n * chunk;
}

// The window decoding by itself, continuing its own tokens as the recognizer does.
struct WindowDecoding {
    WindowDecoding()
        : recognizer(sonavex::AsrManager::make(sonavex::SlidingWindowAsrConfig{}.asrConfig(),
                                               models().bundle)),
          state(sonavex::TdtDecoderState::make(2)) {}

    // Decodes the window; answers its seconds, its samples made before the clock starts.
    double decode(const Window& window) {
        const auto samples = streamSamples(window.start, window.end);
        const auto began = Clock::now();
        const auto first = sonavex::SlidingWindowPlanner::firstContinuedToken(frames, window.start);
        const auto decoded = recognizer->transcribeChunk(
            samples, state, std::span<const int>(tokens).subspan(first),
            std::span<const int>(frames).subspan(first),
            sonavex::SlidingWindowPlanner::frameOffset(window.start), window.isLastChunk);
        const double seconds = bench::secondsSince(began);
        const auto kept = tokens.size() - static_cast<std::size_t>(decoded.droppedPreviousTokens);
        tokens.resize(kept);
        frames.resize(kept);
        tokens.insert(tokens.end(), decoded.tokens.begin(), decoded.tokens.end());
        for (const int frame : sonavex::SlidingWindowPlanner::applyGlobalFrameOffset(
                 decoded.timestamps, window.start)) {
            frames.push_back(frame);
        }
        return seconds;
    }

    std::shared_ptr<sonavex::AsrManager> recognizer;
    sonavex::TdtDecoderState state;
    std::vector<int> tokens;
    std::vector<int> frames;
};

constexpr int windowsPerHour = static_cast<int>((hourSeconds * second - 2 * second) / chunk);
// Rounds of about six minutes.
constexpr int rounds = 10;

// The 16 kHz samples a buffer of the input brings.
std::size_t weightOf(const platform::audio::PCMBuffer& buffer) {
    return static_cast<std::size_t>(std::llround(
        buffer.frameLength() * static_cast<double>(second) / buffer.format().sampleRate()));
}

// The buffers of the input from the 16 kHz sample `from` up to `to`, copied.
void copyBuffers(Input input, std::int64_t from, std::int64_t to,
                 std::vector<platform::audio::PCMBuffer>& ready) {
    ready.clear();
    for (std::int64_t next = from; next < to; next += samplesPerBuffer) {
        ready.push_back(bufferAt(input, next / samplesPerBuffer));
    }
}

// The buffers that complete a window turned into 16 kHz samples in one buffer, as the
// recognizer turns them, on the feeder's own thread: what of the floor is the conversion.
class ConversionAlone {
  public:
    explicit ConversionAlone(Input input) : input_(input) {
        samples_.reserve(static_cast<std::size_t>(firstWindowEnd + chunk));
    }

    // Seconds of turning the buffers that complete window n into samples.
    double cycle(std::int64_t n) {
        copyBuffers(input_, n == 0 ? 0 : windowEnd(n - 1), windowEnd(n), ready_);
        const auto start = Clock::now();
        samples_.clear();
        for (const auto& buffer : ready_) {
            const auto converted = converter_.resampleBuffer(buffer, conversion_);
            samples_.insert(samples_.end(), converted.begin(), converted.end());
        }
        benchmark::DoNotOptimize(samples_.data());
        return bench::secondsSince(start);
    }

  private:
    Input input_;
    const sonavex::AudioConverter converter_;
    sonavex::AudioConverter::BufferStream conversion_;
    std::vector<platform::audio::PCMBuffer> ready_;
    std::vector<float> samples_;
};

// The floor under the recognizer's cost around its windows: with no recognizer, a task on a
// thread of its own is handed the buffers as the recognizer's input stream hands them, woken
// once they bring the samples the next window needs; it turns them into 16 kHz samples in one
// buffer as the recognizer does (a buffer at 16 kHz mono copied, any other converted as a
// stream of its own, with the resampler kept for the stream) and wakes the feeder back.
class HandOverFloor {
  public:
    explicit HandOverFloor(Input input) : input_(input) {
        auto [buffers, feeder] = Buffers::makeStream();
        auto [windows, task] = Windows::makeStream();
        feeder_.emplace(feeder);
        windows_.emplace(windows);
        task_ = std::thread([buffers = buffers, task = task]() mutable {
            const sonavex::AudioConverter converter;
            sonavex::AudioConverter::BufferStream conversion;
            std::vector<platform::audio::PCMBuffer> batch;
            std::vector<float> samples;
            samples.reserve(static_cast<std::size_t>(firstWindowEnd + chunk));
            std::int64_t received = 0;
            std::int64_t window = 0;
            while (buffers.nextBatch(batch, static_cast<std::size_t>(std::max<std::int64_t>(
                                                windowEnd(window) - received, 1)))) {
                for (const auto& buffer : batch) {
                    const auto converted = converter.resampleBuffer(buffer, conversion);
                    samples.insert(samples.end(), converted.begin(), converted.end());
                    received += static_cast<std::int64_t>(converted.size());
                }
                if (received >= windowEnd(window)) {
                    benchmark::DoNotOptimize(samples.data());
                    samples.clear();
                    ++window;
                    task.yield(1);
                }
            }
        });
    }

    ~HandOverFloor() {
        feeder_->finish();
        task_.join();
    }

    HandOverFloor(const HandOverFloor&) = delete;
    HandOverFloor& operator=(const HandOverFloor&) = delete;

    // Seconds of handing over the buffers that complete window n and awaiting the task.
    double cycle(std::int64_t n) {
        copyBuffers(input_, n == 0 ? 0 : windowEnd(n - 1), windowEnd(n), ready_);
        const auto start = Clock::now();
        for (auto& buffer : ready_) {
            const auto weight = weightOf(buffer);
            feeder_->yield(std::move(buffer), weight);
        }
        windows_->next();
        return bench::secondsSince(start);
    }

  private:
    using Buffers = platform::concurrency::AsyncStream<platform::audio::PCMBuffer>;
    using Windows = platform::concurrency::AsyncStream<int>;

    Input input_;
    std::optional<Buffers::Continuation> feeder_;
    std::optional<Windows> windows_;
    std::thread task_;
    std::vector<platform::audio::PCMBuffer> ready_;
};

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

    // Pushes the buffers up to `samples`, which reach no further than the next window's end,
    // and waits for the window they complete; answers the seconds taken.
    double feedCycle(std::int64_t samples) {
        copyBuffers(input_, sent_, samples, ready_);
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
        const double seconds = bench::secondsSince(start);
        timedSeconds_ += seconds;
        timedAllocations_ += bench::allocationCount.load() - allocationsBefore;
        return seconds;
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

// What each window of one round took: the decoding alone, the conversion alone, the hand-over
// floor and the recognizer's cycle.
struct Round {
    std::vector<double> decodingAlone;
    std::vector<double> conversion;
    std::vector<double> handOver;
    std::vector<double> streamed;
};

void BM_StreamAnHour(benchmark::State& state) {
    const auto input = static_cast<Input>(state.range(0));
    long minuteOne = 0;
    long minuteSixty = 0;
    double seconds = 0;
    double decodingAlone = 0;
    std::size_t retained = 0;
    std::vector<Round> measured;
    for (auto _ : state) {
        measured.assign(rounds, {});
        WindowDecoding decoding;
        ConversionAlone conversion(input);
        HandOverFloor floor(input);
        Feed feed(input);
        decodingAlone = 0;
        for (int n = 0; n < windowsPerHour; ++n) {
            auto& round = measured[static_cast<std::size_t>(n * rounds / windowsPerHour)];
            const double alone = decoding.decode(regularWindow(n));
            round.decodingAlone.push_back(alone);
            decodingAlone += alone;
            round.conversion.push_back(conversion.cycle(n));
            round.handOver.push_back(floor.cycle(n));
            const long allocationsBefore = feed.timedAllocations();
            round.streamed.push_back(feed.feedCycle(windowEnd(n)));
            if (n == 6) {
                minuteOne = feed.timedAllocations() - allocationsBefore;
            } else if (n == windowsPerHour - 1) {
                minuteSixty = feed.timedAllocations() - allocationsBefore;
            }
        }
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

    std::vector<double> around;
    std::vector<double> aroundOfAudio;
    std::vector<double> conversionShare;
    std::vector<double> floorShare;
    std::vector<double> aboveFloor;
    for (const auto& round : measured) {
        const double alone = bench::median(round.decodingAlone);
        conversionShare.push_back(bench::median(round.conversion) / alone);
        const double handOver = bench::median(round.handOver);
        const double streamed = bench::median(round.streamed);
        around.push_back((streamed - alone) / alone);
        aroundOfAudio.push_back((streamed - alone) / 11.0);
        floorShare.push_back(handOver / alone);
        aboveFloor.push_back((streamed - alone - handOver) / alone);
    }
    const double perWindow = seconds / windowsPerHour;
    const double alonePerWindow = decodingAlone / windowsPerHour;
    state.SetLabel(input == Input::stereo48k ? "48 kHz stereo" : "16 kHz mono");
    state.counters["audio_x_realtime"] = hourSeconds / seconds;
    state.counters["window_ms"] = perWindow * 1000;
    state.counters["decoding_alone_window_ms"] = alonePerWindow * 1000;
    bench::reportSpread(state, "around_share_of_decoding", around);
    bench::reportSpread(state, "around_share_of_11s", aroundOfAudio);
    bench::reportSpread(state, "conversion_share_of_decoding", conversionShare);
    bench::reportSpread(state, "hand_over_share_of_decoding", floorShare);
    bench::reportSpread(state, "above_hand_over_share_of_decoding", aboveFloor);
    state.counters["cycle_allocs_minute_1"] = static_cast<double>(minuteOne);
    state.counters["cycle_allocs_minute_60"] = static_cast<double>(minuteSixty);
    state.counters["conversion_allocs"] = static_cast<double>(perConversion);
    state.counters["most_retained_s"] = static_cast<double>(retained) / second;
}

// From the last sample to the final text, the stream ending `end` samples in, against the
// decoding alone of the windows the flush decodes, timed in the same repetition.
void finishLatency(benchmark::State& state, std::int64_t end, int flushWindows) {
    std::vector<double> latencies;
    std::vector<double> beyond;
    for (auto _ : state) {
        Feed feed(Input::stereo48k);
        feed.feedTo(end - samplesPerBuffer);
        feed.settle();
        auto last = feed.nextBuffer();
        const auto start = Clock::now();
        feed.manager().streamAudio(std::move(last));
        benchmark::DoNotOptimize(feed.manager().finish());
        const double latency = bench::secondsSince(start);
        feed.manager().cancel();

        WindowDecoding decoding;
        std::int64_t centerStart = 0;
        for (std::int64_t n = 0; windowEnd(n) <= end; ++n) {
            decoding.decode(regularWindow(n));
            centerStart = regularWindow(n).nextCenterStart;
        }
        double flushDecoding = 0;
        while (const auto window = planner().flushWindow(centerStart, end)) {
            flushDecoding += decoding.decode(*window);
            centerStart = window->nextCenterStart;
        }
        latencies.push_back(latency * 1000);
        beyond.push_back((latency - flushDecoding) * 1000);
    }
    state.counters["flush_windows"] = flushWindows;
    bench::reportSpread(state, "latency_ms", latencies);
    bench::reportSpread(state, "beyond_their_decoding_ms", beyond);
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
