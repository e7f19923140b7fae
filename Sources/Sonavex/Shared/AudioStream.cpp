/*
 * Cuts a stream of float samples into windows that may overlap, using one linear buffer whose
 * front is the oldest audio still held. A write converts platform buffers first, places the block
 * under the exclusive lock, then releases the lock and passes ready chunks to the bound callback;
 * with no callback they stay buffered until polled. The write index, the buffer's start time and
 * the next chunk length are shared state guarded by the mutex. Sample i sits at stream time start
 * + i / rate, so code that shifts samples must move the start time in the same locked section.
 */
#include "Sonavex/Shared/AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Platform/Concurrency/Task.h"

namespace sonavex {
namespace {

// Sample positions beyond this are not representable in a double without gaps, and keep
// every sum of positions far from overflowing.
constexpr double largestPosition = 9007199254740992.0;  // 2^53

// seconds × rate rounded to the nearest sample, halves away from zero; nothing when the
// product is not a finite, representable position.
std::optional<std::int64_t> roundedSamples(double seconds, double sampleRate) {
    const double samples = seconds * sampleRate;
    // NaN would pass the magnitude comparison, so finiteness is tested separately; both tests must
    // precede the cast, which is undefined for values outside the integer's range.
    if (!std::isfinite(samples) || std::abs(samples) > largestPosition) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::round(samples));
}

}  // namespace

// At 16,000 Hz, a 10 s chunk with a 1.5 s skip gives 160,000 and 24,000 samples, and the default
// capacity of 11.5 s gives 184,000. The skip is returned in seconds, unrounded.
AudioStream::Geometry AudioStream::makeGeometry(double chunkDuration,
                                                std::optional<double> chunkSkip, double sampleRate,
                                                std::optional<double> bufferCapacitySeconds) {
    const double skip = chunkSkip.value_or(chunkDuration);
    // A rate that is zero, negative or NaN yields no chunk size, so it is reported as an invalid
    // chunk duration.
    const auto chunkSize =
        sampleRate > 0 ? roundedSamples(chunkDuration, sampleRate) : std::nullopt;
    if (!chunkSize || *chunkSize < 1) {
        throw AudioStreamError::invalidChunkDuration();
    }
    const auto skipSize = roundedSamples(skip, sampleRate);
    if (!skipSize || *skipSize < 1 || *skipSize > *chunkSize) {
        throw AudioStreamError::invalidChunkSkip();
    }
    const auto capacity =
        roundedSamples(bufferCapacitySeconds.value_or(chunkDuration + skip), sampleRate);
    if (!capacity || *capacity < *chunkSize) {
        throw AudioStreamError::bufferTooSmall();
    }
    return {skip, *chunkSize, *skipSize, *capacity};
}

AudioStream::AudioStream(double chunkDuration, std::optional<double> chunkSkip,
                         double streamStartTime, AudioStreamChunkingStrategy chunkingStrategy,
                         AudioStreamStartupStrategy startupStrategy, double sampleRate,
                         std::optional<double> bufferCapacitySeconds)
    : AudioStream(chunkDuration, streamStartTime, chunkingStrategy, startupStrategy, sampleRate,
                  makeGeometry(chunkDuration, chunkSkip, sampleRate, bufferCapacitySeconds)) {}

// The sizes arrive already checked because the public constructor evaluates makeGeometry while
// delegating; bad sizes therefore throw before the buffer is allocated.
AudioStream::AudioStream(double chunkDuration, double streamStartTime,
                         AudioStreamChunkingStrategy chunkingStrategy,
                         AudioStreamStartupStrategy startupStrategy, double sampleRate,
                         const Geometry& geometry)
    : sampleRate_(sampleRate),
      chunkDuration_(chunkDuration),
      chunkSkip_(geometry.chunkSkip),
      chunkSize_(geometry.chunkSize),
      skipSize_(geometry.skipSize),
      chunkingStrategy_(chunkingStrategy),
      converter_(sampleRate),
      temporaryChunkSize_(chunkSize_),
      bufferStartTime_(streamStartTime),
      buffer_(static_cast<std::size_t>(geometry.capacity), 0.0f) {
    switch (startupStrategy) {
        case AudioStreamStartupStrategy::startSilent:
            // The buffer's leading zeros count as audio that came before the stream.
            writeIndex_ = overlapSize();
            bufferStartTime_ = streamStartTime - chunkOverlap();
            break;
        case AudioStreamStartupStrategy::rampUpChunkSize:
            temporaryChunkSize_ = skipSize_;
            break;
        case AudioStreamStartupStrategy::waitForFullChunk:
            break;
    }
}

// The answer is a snapshot: another reader may take the chunk once the lock is released, so a
// consumer must still test what readChunkIfAvailable returns.
bool AudioStream::hasNewChunk() const {
    std::shared_lock lock(mutex_);
    return writeIndex_ >= temporaryChunkSize_;
}

void AudioStream::bind(Callback callback) {
    auto shared = std::make_shared<const Callback>(std::move(callback));
    std::unique_lock lock(mutex_);
    callback_ = std::move(shared);
}

void AudioStream::bind(TaskPriority, AsyncCallback callback) {
    // The callable is shared between tasks, so one still running keeps it alive after unbind or a
    // rebind; each task owns its own copy of the chunk.
    bind([callback = std::make_shared<const AsyncCallback>(std::move(callback))](
             const std::vector<float>& chunk, double startTime) {
        platform::concurrency::detachTask(
            [callback, chunk, startTime] { (*callback)(chunk, startTime); });
    });
}

void AudioStream::unbind() {
    std::unique_lock lock(mutex_);
    callback_.reset();
}

std::shared_ptr<const AudioStream::Callback> AudioStream::boundCallback() const {
    std::shared_lock lock(mutex_);
    return callback_;
}

void AudioStream::write(const platform::audio::PCMBuffer& buffer, std::optional<double> time) {
    writeSamples(converter_.resampleBuffer(buffer), time);
}

void AudioStream::write(const platform::audio::SampleBuffer& sampleBuffer,
                        std::optional<double> time) {
    writeSamples(converter_.resampleSampleBuffer(sampleBuffer), time);
}

void AudioStream::writeSamples(std::span<const float> samples, std::optional<double> time) {
    // An empty block leaves the stream untouched even when it has a time stamp: no silence is
    // inserted up to that time.
    if (samples.empty()) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        placeBlock(samples, time);
    }
    deliverChunks();
}

// The callback runs unlocked because the mutex is not recursive and the callback may use the
// stream. It is fetched again after every chunk, so an unbind or rebind made meanwhile applies to
// the next one, and the local pointer keeps the running callable alive.
void AudioStream::deliverChunks() {
    auto callback = boundCallback();
    while (callback) {
        auto taken = readChunkIfAvailable();
        if (!taken) {
            return;
        }
        (*callback)(taken->chunk, taken->chunkStartTime);
        callback = boundCallback();
    }
}

std::optional<AudioStream::Chunk> AudioStream::readChunkIfAvailable() {
    // One exclusive section for the test and the taking, so that two readers can never
    // both see a chunk that only one of them can take.
    std::unique_lock lock(mutex_);
    return takeChunk();
}

// The stamp names the end of the block, so it is compared with where the block would end if simply
// appended; the difference is the gap to fill or the overlap to rewind.
void AudioStream::placeBlock(std::span<const float> samples, std::optional<double> time) {
    const auto count = static_cast<std::int64_t>(samples.size());
    const auto capacity = static_cast<std::int64_t>(buffer_.size());
    const std::int64_t target = overflowTarget();
    const auto timeIndex = time ? roundedSamples(*time, sampleRate_) : std::nullopt;
    const auto startIndex = roundedSamples(bufferStartTime_, sampleRate_);
    // A stamp that is not a finite stream time cannot be aligned to; the block is then
    // appended as if it had none.
    if (timeIndex && startIndex) {
        const std::int64_t endAfterBlock = *startIndex + writeIndex_ + count;
        const std::int64_t gap = *timeIndex - endAfterBlock;
        if (gap > 0) {
            // Limit and target are reduced by count to leave room for the block itself. If the
            // block is longer than the target, the write index goes negative here and the append
            // below skips that many leading samples.
            appendWithOverflow(nullptr, gap, capacity - count, target - count);
        } else if (gap < 0) {
            // Rewinding lets the block overwrite audio already held. With 1,600 samples from time
            // 0 at 16,000 Hz, an 800-sample block stamped 0.1 s has a gap of -800 and lands on
            // samples 800 to 1,599.
            writeIndex_ += gap;
            // The block begins before the buffer does, so everything held is discarded and the
            // start time moves back to the block's first sample.
            if (writeIndex_ < 0) {
                bufferStartTime_ += static_cast<double>(writeIndex_) / sampleRate_;
                writeIndex_ = 0;
            }
        }
    }
    appendWithOverflow(samples.data(), count, capacity, target);
}

// Appends count values (zeros when values is null). Past the limit, the oldest samples
// are dropped so that exactly target remain after the append; values that would land
// before the buffer's start are skipped.
void AudioStream::appendWithOverflow(const float* values, std::int64_t count, std::int64_t limit,
                                     std::int64_t target) {
    std::int64_t end = writeIndex_ + count;
    // With capacity and target 10, 8 samples held and 5 arriving, end is 13: 3 are dropped, 5
    // remain and the append fills the buffer. With 25 arriving, 23 are dropped, the index becomes
    // -15 and only the last 10 values are copied.
    if (end > limit) {
        dropOldest(end - target);
        end = target;
    }
    // The whole run lies before the buffer's start; only the negative index is kept, for the next
    // append to continue from.
    if (end <= 0) {
        writeIndex_ = end;
        return;
    }
    std::int64_t skipped = 0;
    if (writeIndex_ < 0) {
        skipped = count - end;
        writeIndex_ = 0;
    }
    const std::int64_t appended = count - skipped;
    float* destination = buffer_.data() + writeIndex_;
    if (values == nullptr) {
        std::fill_n(destination, appended, 0.0f);
    } else {
        std::copy_n(values + skipped, appended, destination);
    }
    writeIndex_ += appended;
}

void AudioStream::dropOldest(std::int64_t count) {
    // When count reaches or exceeds the samples held, there is nothing to move. Otherwise the
    // ranges can overlap, hence memmove.
    if (count < writeIndex_) {
        std::memmove(buffer_.data(), buffer_.data() + count,
                     static_cast<std::size_t>(writeIndex_ - count) * sizeof(float));
    }
    writeIndex_ -= count;
    bufferStartTime_ += static_cast<double>(count) / sampleRate_;
}

// An overflow under the fixed skip keeps as much as fits, so few chunks are lost; under the other
// strategy it keeps just enough for the next chunk.
std::int64_t AudioStream::overflowTarget() const {
    return chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip
               ? static_cast<std::int64_t>(buffer_.size())
               : temporaryChunkSize_;
}

std::optional<AudioStream::Chunk> AudioStream::takeChunk() {
    if (writeIndex_ < temporaryChunkSize_) {
        return std::nullopt;
    }
    const bool mostRecent = chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent;
    const std::int64_t start = mostRecent ? writeIndex_ - temporaryChunkSize_ : 0;
    Chunk chunk{{buffer_.begin() + start, buffer_.begin() + start + temporaryChunkSize_},
                bufferStartTime_ + static_cast<double>(start) / sampleRate_};
    if (temporaryChunkSize_ == chunkSize_) {
        // Either way the overlap stays for the next chunk: the fixed skip leaves whatever follows
        // the first skipSize samples, the most recent strategy exactly overlapSize samples.
        dropOldest(mostRecent ? writeIndex_ - overlapSize() : skipSize_);
    } else {
        // Nothing is dropped while growing, so successive chunks share their earlier audio. A
        // chunk size of 10 with a skip of 4 gives lengths 4, 8, then 10.
        temporaryChunkSize_ = std::min(chunkSize_, temporaryChunkSize_ + skipSize_);
    }
    return chunk;
}

}  // namespace sonavex
