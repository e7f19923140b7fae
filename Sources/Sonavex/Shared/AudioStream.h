#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Audio/SampleBuffer.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/AudioStreamError.h"
#include "Sonavex/Shared/TaskPriority.h"

namespace sonavex {

// How the stream chooses its chunks.
enum class AudioStreamChunkingStrategy {
    // Every chunk in turn, starting skipSize samples apart; nothing is lost unless the
    // buffer overflows.
    useFixedSkip,
    // Each chunk is the newest chunkSize samples; older unread audio is dropped.
    useMostRecent,
};

// How the stream produces its first chunks.
enum class AudioStreamStartupStrategy {
    // The first chunk comes after skipSize samples, led by overlapSize samples of silence.
    startSilent,
    // The first chunk is skipSize samples long; chunks grow by skipSize up to chunkSize.
    rampUpChunkSize,
    // The first chunk comes once a whole chunk has arrived.
    waitForFullChunk,
};

// Cuts a live stream of mono audio into fixed-length, possibly overlapping chunks for a
// model that works on windows. A producer writes samples (or platform buffers, converted
// on the way in) as they arrive, with or without time stamps; a consumer either binds a
// callback that receives every chunk with its start time, or polls. The fixed-capacity
// buffer aligns time-stamped writes (silence fills gaps, overlaps are overwritten) and
// drops the oldest audio when the consumer falls behind. Safe to use from several threads.
class AudioStream {
  public:
    using Callback = std::function<void(const std::vector<float>& chunk, double chunkStartTime)>;
    using AsyncCallback = std::function<void(std::vector<float> chunk, double chunkStartTime)>;

    struct Chunk {
        std::vector<float> chunk;
        double chunkStartTime = 0;
    };

    // Durations in seconds. The skip defaults to the duration (no overlap) and the buffer
    // capacity to duration + skip. Throws AudioStreamError for sizes it cannot honour.
    explicit AudioStream(
        double chunkDuration, std::optional<double> chunkSkip = std::nullopt,
        double streamStartTime = 0,
        AudioStreamChunkingStrategy chunkingStrategy = AudioStreamChunkingStrategy::useFixedSkip,
        AudioStreamStartupStrategy startupStrategy = AudioStreamStartupStrategy::waitForFullChunk,
        double sampleRate = 16000, std::optional<double> bufferCapacitySeconds = std::nullopt);

    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    double sampleRate() const { return sampleRate_; }
    double chunkDuration() const { return chunkDuration_; }
    double chunkSkip() const { return chunkSkip_; }
    std::int64_t chunkSize() const { return chunkSize_; }
    std::int64_t skipSize() const { return skipSize_; }
    AudioStreamChunkingStrategy chunkingStrategy() const { return chunkingStrategy_; }
    double chunkOverlap() const { return chunkDuration_ - chunkSkip_; }
    std::int64_t overlapSize() const { return chunkSize_ - skipSize_; }
    bool hasNewChunk() const;

    // Replaces any bound callback. Callbacks run on the writing thread, outside the lock.
    void bind(Callback callback);
    // The same for a callback that takes another growable float collection.
    template <typename Collection>
    void bind(std::function<void(Collection, double)> callback) {
        bind([callback = std::move(callback)](const std::vector<float>& chunk, double time) {
            callback(Collection(chunk.begin(), chunk.end()), time);
        });
    }
    // Asynchronous forms: every chunk is handed to the callback on a detached task of its
    // own, which the writer does not wait for; nothing orders these tasks among each other.
    void bind(TaskPriority priority, AsyncCallback callback);
    template <typename Collection>
    void bind(TaskPriority priority, std::function<void(Collection, double)> callback) {
        bind(priority,
             AsyncCallback([callback = std::move(callback)](std::vector<float> chunk, double time) {
                 callback(Collection(chunk.begin(), chunk.end()), time);
             }));
    }
    void unbind();

    // Appends samples whose last one ends at the optional stream time (seconds), then hands
    // every chunk that became ready to the bound callback. An error of the callback ends
    // the write; the chunk it was given is not put back.
    template <std::ranges::input_range Samples>
    requires std::convertible_to < std::ranges::range_value_t<Samples>,
    float > void write(const Samples& samples, std::optional<double> time = std::nullopt) {
        if constexpr (std::ranges::contiguous_range<Samples> &&
                      std::is_same_v<std::ranges::range_value_t<Samples>, float>) {
            writeSamples(
                std::span<const float>(std::ranges::data(samples), std::ranges::size(samples)),
                time);
        } else {
            std::vector<float> copied;
            for (const auto& sample : samples) {
                copied.push_back(static_cast<float>(sample));
            }
            writeSamples(copied, time);
        }
    }
    // Platform buffers are converted to the stream's format first; a conversion error ends
    // the write before anything is placed.
    void write(const platform::audio::PCMBuffer& buffer, std::optional<double> time = std::nullopt);
    void write(const platform::audio::SampleBuffer& sampleBuffer,
               std::optional<double> time = std::nullopt);

    // Takes the next chunk when one is ready.
    std::optional<Chunk> readChunkIfAvailable();
    // Takes the next chunk when one is ready and returns what the body makes of it.
    template <typename Collection = std::vector<float>, typename Body>
    auto withChunkIfAvailable(Body&& body)
        -> std::optional<std::invoke_result_t<Body&, Collection, double>> {
        auto taken = readChunkIfAvailable();
        if (!taken) {
            return std::nullopt;
        }
        if constexpr (std::is_same_v<Collection, std::vector<float>>) {
            return std::invoke(body, std::move(taken->chunk), taken->chunkStartTime);
        } else {
            return std::invoke(body, Collection(taken->chunk.begin(), taken->chunk.end()),
                               taken->chunkStartTime);
        }
    }

  private:
    // Sizes in samples, validated.
    struct Geometry {
        double chunkSkip;
        std::int64_t chunkSize;
        std::int64_t skipSize;
        std::int64_t capacity;
    };
    static Geometry makeGeometry(double chunkDuration, std::optional<double> chunkSkip,
                                 double sampleRate, std::optional<double> bufferCapacitySeconds);
    AudioStream(double chunkDuration, double streamStartTime,
                AudioStreamChunkingStrategy chunkingStrategy,
                AudioStreamStartupStrategy startupStrategy, double sampleRate,
                const Geometry& geometry);

    void writeSamples(std::span<const float> samples, std::optional<double> time);
    void deliverChunks();
    std::shared_ptr<const Callback> boundCallback() const;

    // The steps below run with the lock held exclusively.
    void placeBlock(std::span<const float> samples, std::optional<double> time);
    void appendWithOverflow(const float* values, std::int64_t count, std::int64_t limit,
                            std::int64_t target);
    void dropOldest(std::int64_t count);
    std::int64_t overflowTarget() const;
    std::optional<Chunk> takeChunk();

    const double sampleRate_;
    const double chunkDuration_;
    const double chunkSkip_;
    const std::int64_t chunkSize_;
    const std::int64_t skipSize_;
    const AudioStreamChunkingStrategy chunkingStrategy_;
    const AudioConverter converter_;

    mutable std::shared_mutex mutex_;
    // Valid samples at the front of the buffer; below 0 only inside one placement, when
    // more was dropped than the buffer held.
    std::int64_t writeIndex_ = 0;
    std::shared_ptr<const Callback> callback_;
    // The length of the next chunk; below chunkSize only while growing at start-up.
    std::int64_t temporaryChunkSize_ = 0;
    // Stream time (seconds) of the buffer's first sample.
    double bufferStartTime_ = 0;
    std::vector<float> buffer_;
};

}  // namespace sonavex
