/*
 * Feeds numbered samples into a stream and checks which chunks come out, when, and with which
 * start time. Because a sample's value usually equals its position, a chunk's first and last
 * values show what was kept, dropped, overwritten or filled with silence. Chunks leave either
 * through a bound callback, during write() or on tasks of their own, or by polling when nothing is
 * bound. The tests cover the chunking and startup strategies, time stamps, refused sizes, failing
 * callbacks, format conversion and concurrent readers. Expected start times are sample positions
 * divided by the rate, so position 6,000 at 16 kHz is 0.375 s.
 */
#include "Sonavex/Shared/AudioStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <latch>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/Ramps.h"

namespace sonavex {
namespace {

using Chunking = AudioStreamChunkingStrategy;
using Startup = AudioStreamStartupStrategy;

using testsupport::ramp;

// Sums up a chunk by its size, time and outer values. Equality is exact, which works because the
// times used here are binary fractions such as 0.375 and the sample values are whole numbers a
// float can hold.
struct Delivered {
    std::size_t size;
    double startTime;
    float first;
    float last;
    bool operator==(const Delivered&) const = default;
};

// Lets a failed expectation print the chunk in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& stream, const Delivered& chunk) {
    return stream << "{" << chunk.size << " samples at " << chunk.startTime << ": " << chunk.first
                  << " … " << chunk.last << "}";
}

// The stream of the examples: 16 kHz, 1 s chunks every 0.5 s, 24,000 samples of buffer.
struct Recorder {
    AudioStream stream;
    std::vector<Delivered> chunks;
    std::vector<std::vector<float>> samples;

    Recorder(Chunking chunking, Startup startup) : stream(1.0, 0.5, 0, chunking, startup, 16000) {
        // The callback holds this object's address, so a Recorder must stay where it was built.
        // front() and back() rely on chunks not being empty.
        stream.bind([this](const std::vector<float>& chunk, double startTime) {
            chunks.push_back({chunk.size(), startTime, chunk.front(), chunk.back()});
            samples.push_back(chunk);
        });
    }

    // Hands over the chunks seen since the last call and starts a new list, so each expectation
    // covers just the writes before it. The full samples are kept, so samples[0] remains the first
    // chunk ever delivered.
    std::vector<Delivered> take() { return std::exchange(chunks, {}); }
};

TEST(AudioStreamTests, FixedSkipWaitingForAFullChunk) {
    Recorder recorder(Chunking::useFixedSkip, Startup::waitForFullChunk);
    // One sample short of a chunk, so nothing may come yet; the single sample written next
    // completes it.
    recorder.stream.write(ramp(15999, 0));
    EXPECT_TRUE(recorder.take().empty());
    recorder.stream.write(ramp(1, 15999));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0, 0, 15999}));
    // After a chunk the stream moves on by 8,000 samples and keeps the other 8,000. Another 8,000
    // therefore fill the chunk that starts at 8,000, or 0.5 s.
    recorder.stream.write(ramp(8000, 16000));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0.5, 8000, 23999}));
    EXPECT_FALSE(recorder.stream.hasNewChunk());
}

TEST(AudioStreamTests, StartingSilentLeadsTheFirstChunkWithZeros) {
    Recorder recorder(Chunking::useFixedSkip, Startup::startSilent);
    // The 8,000 zeros in front count as time before the start, hence -0.5 s. The ramp begins at 1
    // so that its first sample can be told from the silence.
    recorder.stream.write(ramp(8000, 1));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, -0.5, 0, 8000}));
    EXPECT_EQ(recorder.samples[0][7999], 0);
    EXPECT_EQ(recorder.samples[0][8000], 1);
}

TEST(AudioStreamTests, RampingUpGrowsTheChunksToTheirFullSize) {
    // The first chunk is as long as the skip. The second starts at 0 again and has grown to full
    // size, and from the third on the start moves by 8,000 samples.
    Recorder recorder(Chunking::useFixedSkip, Startup::rampUpChunkSize);
    recorder.stream.write(ramp(8000, 0));
    recorder.stream.write(ramp(8000, 8000));
    recorder.stream.write(ramp(8000, 16000));
    EXPECT_THAT(recorder.take(),
                ::testing::ElementsAre(Delivered{8000, 0, 0, 7999}, Delivered{16000, 0, 0, 15999},
                                       Delivered{16000, 0.5, 8000, 23999}));
}

TEST(AudioStreamTests, MostRecentKeepsOnlyTheNewestAudio) {
    {
        Recorder recorder(Chunking::useMostRecent, Startup::waitForFullChunk);
        // The newest 16,000 of 20,000 samples start at 4,000, which is 0.25 s. Fixed skipping
        // would have started at 0.
        recorder.stream.write(ramp(20000, 0));
        EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0.25, 4000, 19999}));
        // The last 8,000 samples stay as the next chunk's overlap.
        recorder.stream.write(ramp(8000, 20000));
        EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0.75, 12000, 27999}));
    }
    {
        Recorder recorder(Chunking::useMostRecent, Startup::waitForFullChunk);
        // More than the buffer holds: the chunk is still the newest 16,000 samples, from 14,000
        // on. The next one starts 8,000 before the end of this write, at 22,000 or 1.375 s.
        recorder.stream.write(ramp(30000, 0));
        EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0.875, 14000, 29999}));
        recorder.stream.write(ramp(8000, 30000));
        EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 1.375, 22000, 37999}));
    }
}

TEST(AudioStreamTests, FixedSkipOverflowDropsTheOldestAudio) {
    Recorder recorder(Chunking::useFixedSkip, Startup::waitForFullChunk);
    // The buffer keeps the last 24,000 of 30,000 samples, so the oldest 6,000 are lost and the
    // first chunk starts at 6,000. The second follows at 14,000, and start times still count the
    // lost samples.
    recorder.stream.write(ramp(30000, 0));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0.375, 6000, 21999},
                                                        Delivered{16000, 0.875, 14000, 29999}));
    // The 8,000 samples from 22,000 on were left over, so this write completes one more chunk.
    recorder.stream.write(ramp(8000, 30000));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 1.375, 22000, 37999}));
}

TEST(AudioStreamTests, TimeStampsFillGapsWithSilenceAndOverwriteOverlaps) {
    {
        Recorder recorder(Chunking::useFixedSkip, Startup::waitForFullChunk);
        // A stamp names the end of a block: 8,000 samples ending at 0.5 s start at 0.
        recorder.stream.write(ramp(8000, 0), 0.5);
        // Ends at 1.25 s and so starts at 0.75 s, sample 12,000. Positions 8,000 to 11,999 were
        // never written and become zeros, and the chunk ends 4,000 samples into this block, at
        // value 103,999.
        recorder.stream.write(ramp(8000, 100000), 1.25);
        ASSERT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0, 0, 103999}));
        const auto& chunk = recorder.samples[0];
        EXPECT_EQ(chunk[7999], 7999);
        EXPECT_EQ(chunk[8000], 0);
        EXPECT_EQ(chunk[11999], 0);
        EXPECT_EQ(chunk[12000], 100000);
    }
    {
        Recorder recorder(Chunking::useFixedSkip, Startup::waitForFullChunk);
        recorder.stream.write(ramp(8000, 0), 0.5);
        // Ends at 0.75 s and so starts at sample 4,000, replacing the second half of the first
        // block. That makes 12,000 samples in the buffer, 4,000 short of a chunk.
        recorder.stream.write(ramp(8000, 100000), 0.75);
        EXPECT_TRUE(recorder.take().empty());
        // Without a stamp the samples are appended at the end of the buffer.
        recorder.stream.write(ramp(4000, 200000));
        ASSERT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, 0, 0, 203999}));
        EXPECT_EQ(recorder.samples[0][3999], 3999);
        EXPECT_EQ(recorder.samples[0][4000], 100000);
    }
}

TEST(AudioStreamTests, AStampBeforeTheBufferMovesItsStartBack) {
    Recorder recorder(Chunking::useFixedSkip, Startup::waitForFullChunk);
    recorder.stream.write(ramp(4000, 0), 0.25);
    // Ends at 0.125 s: it starts 1,000 samples before the buffer and replaces everything.
    recorder.stream.write(ramp(3000, 100000), 0.125);
    // Together with the 3,000 samples before, this makes exactly one chunk, which shows that
    // nothing of the first block is left. The start is -1,000 / 16,000 = -0.0625 s.
    recorder.stream.write(ramp(13000, 200000));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, -0.0625, 100000, 212999}));
}

TEST(AudioStreamTests, AnEmptyWriteChangesNothing) {
    Recorder recorder(Chunking::useFixedSkip, Startup::startSilent);
    // Neither the stamp nor the startup silence may take effect: the next write still begins at
    // time 0 behind 8,000 zeros.
    recorder.stream.write(std::vector<float>{}, 5.0);
    EXPECT_FALSE(recorder.stream.hasNewChunk());
    recorder.stream.write(ramp(8000, 1));
    EXPECT_THAT(recorder.take(), ::testing::ElementsAre(Delivered{16000, -0.5, 0, 8000}));
}

TEST(AudioStreamTests, RefusesSizesItCannotHonour) {
    struct Case {
        double duration;
        std::optional<double> skip;
        std::optional<double> capacity;
        double sampleRate;
        AudioStreamError::Case expected;
    };
    // A rate of 0 is reported as an invalid duration, as is a duration that is not a number. The
    // skip must be above 0 and not longer than the chunk, and the buffer must hold at least one
    // chunk, which 0.9 s for a 1 s chunk does not.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt, 16000, AudioStreamError::Case::invalidChunkDuration},
        {1, std::nullopt, std::nullopt, 0, AudioStreamError::Case::invalidChunkDuration},
        {std::nan(""), std::nullopt, std::nullopt, 16000,
         AudioStreamError::Case::invalidChunkDuration},
        {1, 1.5, std::nullopt, 16000, AudioStreamError::Case::invalidChunkSkip},
        {1, 0, std::nullopt, 16000, AudioStreamError::Case::invalidChunkSkip},
        {1, 0.5, 0.9, 16000, AudioStreamError::Case::bufferTooSmall},
    };
    for (const auto& entry : cases) {
        try {
            AudioStream stream(entry.duration, entry.skip, 0, Chunking::useFixedSkip,
                               Startup::waitForFullChunk, entry.sampleRate, entry.capacity);
            ADD_FAILURE() << "made a stream of " << entry.duration << " s";
        } catch (const AudioStreamError& error) {
            EXPECT_EQ(error.errorCase(), entry.expected) << error.what();
        }
    }
}

TEST(AudioStreamTests, DerivedSizes) {
    const AudioStream stream(1.0, 0.25, 0, Chunking::useFixedSkip, Startup::waitForFullChunk,
                             16000);
    EXPECT_EQ(stream.chunkSize(), 16000);
    EXPECT_EQ(stream.skipSize(), 4000);
    EXPECT_EQ(stream.overlapSize(), 12000);
    EXPECT_DOUBLE_EQ(stream.chunkOverlap(), 0.75);
    // With no skip given, chunks follow each other without overlap.
    const AudioStream unskipped(0.5);
    EXPECT_EQ(unskipped.skipSize(), unskipped.chunkSize());
}

TEST(AudioStreamTests, ACallbackErrorEndsTheWriteAndLeavesLaterChunksForTheNextWrite) {
    AudioStream stream(1.0, 0.5, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    std::vector<double> startTimes;
    bool fail = true;
    stream.bind([&](const std::vector<float>&, double startTime) {
        startTimes.push_back(startTime);
        // Throws on the first call and clears the flag, so later calls succeed.
        if (std::exchange(fail, false)) {
            throw std::runtime_error("the model was busy");
        }
    });
    // The write holds two chunks, at 0.375 and 0.875 s. The first one throws and ends the write
    // before the second is delivered.
    EXPECT_THROW(stream.write(ramp(30000, 0)), std::runtime_error);
    EXPECT_THAT(startTimes, ::testing::ElementsAre(0.375));
    // One more sample is enough to set delivery going again. The chunk that failed counts as
    // consumed and does not come back.
    stream.write(ramp(1, 30000));
    EXPECT_THAT(startTimes, ::testing::ElementsAre(0.375, 0.875));
}

TEST(AudioStreamTests, UnbindingInsideTheCallbackStopsDeliveryAndChunksCanThenBePolled) {
    AudioStream stream(1.0, 0.5, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    int calls = 0;
    stream.bind([&](const std::vector<float>&, double) {
        ++calls;
        // Calls back into the stream while write() is still running, so a non-recursive lock held
        // across the callback would break here.
        stream.unbind();
    });
    stream.write(ramp(30000, 0));
    EXPECT_EQ(calls, 1);
    // The second chunk stayed in the buffer and can be polled. The 8,000 samples left after it are
    // not enough for another.
    const auto polled = stream.readChunkIfAvailable();
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->chunkStartTime, 0.875);
    EXPECT_FALSE(stream.readChunkIfAvailable());
}

TEST(AudioStreamTests, CallbacksAndReadersMayTakeOtherCollections) {
    AudioStream stream(1.0, 0.5, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    std::deque<float> received;
    stream.bind<std::deque<float>>(
        [&](std::deque<float> chunk, double) { received = std::move(chunk); });
    // Samples come in as a list of doubles and go out as floats; 0.5 is exact in both.
    const std::list<double> samples(16000, 0.5);
    stream.write(samples);
    EXPECT_EQ(received.size(), 16000u);
    EXPECT_EQ(received.back(), 0.5f);

    stream.unbind();
    // Joins the 8,000 samples kept as overlap to form the next chunk, at 0.5 s.
    stream.write(ramp(8000, 0));
    const auto sum = stream.withChunkIfAvailable<std::deque<float>>(
        [](const std::deque<float>& chunk, double startTime) {
            return std::make_pair(chunk.size(), startTime);
        });
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->first, 16000u);
    EXPECT_EQ(sum->second, 0.5);
    // With no chunk ready the result is empty, so the function's return value of 1 does not
    // appear.
    EXPECT_FALSE(stream.withChunkIfAvailable([](std::vector<float>, double) { return 1; }));
}

TEST(AudioStreamTests, AsynchronousCallbacksRunOnTasksTheWriterDoesNotWaitFor) {
    AudioStream stream(1.0, 0.5, 0, Chunking::useFixedSkip, Startup::waitForFullChunk, 16000);
    // Holds the callbacks back until write() has returned. If write() waited for them, this thread
    // would never reach the release and the test would hang.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::latch delivered(2);
    std::mutex mutex;
    std::vector<std::pair<std::size_t, double>> chunks;
    stream.bind(TaskPriority::userInitiated, [&](std::vector<float> chunk, double startTime) {
        released.wait();
        {
            // Both callbacks may run at once and finish in either order, hence the lock and the
            // comparison without order.
            std::lock_guard lock(mutex);
            chunks.emplace_back(chunk.size(), startTime);
        }
        delivered.count_down();
    });
    // Returns although both callbacks are still held back.
    stream.write(ramp(30000, 0));
    release.set_value();
    // The callbacks refer to local variables, so the test must not go on to its end before both
    // have delivered.
    delivered.wait();
    std::lock_guard lock(mutex);
    EXPECT_THAT(chunks, ::testing::UnorderedElementsAre(::testing::Pair(16000, 0.375),
                                                        ::testing::Pair(16000, 0.875)));
}

TEST(AudioStreamTests, PlatformBuffersAreConvertedToTheStreamFormat) {
    AudioStream stream(0.5, std::nullopt, 0, Chunking::useFixedSkip, Startup::waitForFullChunk,
                       16000);
    // Half a second at 48 kHz, which becomes the 8,000 samples of exactly one chunk at 16 kHz.
    const auto tone = audiotest::sine(1000, 48000, 24000);
    stream.write(audiotest::floatBuffer(48000, {tone, tone}));
    const auto chunk = stream.readChunkIfAvailable();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->chunk.size(), 8000u);
    EXPECT_NEAR(audiotest::estimatedFrequency(chunk->chunk, 16000), 1000, 3);

    platform::audio::SampleBuffer withoutFormat;
    // Enough samples for a full chunk, so hasNewChunk() would notice if the refused buffer had
    // been stored after all.
    withoutFormat.sampleCount = 8000;
    EXPECT_THROW(stream.write(withoutFormat), AudioConverterError);
    EXPECT_FALSE(stream.hasNewChunk());
}

TEST(AudioStreamTests, ConcurrentReadersEachTakeWholeConsistentChunks) {
    // Chunks of 4,000 samples, moving on by at least 2,000.
    AudioStream stream(0.25, 0.125, 0, Chunking::useMostRecent, Startup::waitForFullChunk, 16000);
    std::atomic<bool> writing = true;
    std::mutex mutex;
    std::vector<AudioStream::Chunk> taken;
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            // Keeps polling until the writer has finished and nothing is left.
            while (true) {
                // Must be read before polling. If it were read after an empty poll, the writer
                // could add its last chunk and finish in between, and the reader would leave with
                // that chunk unread.
                const bool finished = !writing;
                auto chunk = stream.readChunkIfAvailable();
                if (!chunk) {
                    if (finished) {
                        return;
                    }
                    continue;
                }
                std::lock_guard lock(mutex);
                taken.push_back(std::move(*chunk));
            }
        });
    }
    // Values reach 399,999, which a float still holds exactly, so the differences below are exact
    // too.
    for (std::int64_t block = 0; block < 400; ++block) {
        stream.write(ramp(1000, block * 1000));
    }
    writing = false;
    for (auto& reader : readers) {
        reader.join();
    }
    // How many chunks are taken depends on timing, because the most recent strategy drops what
    // readers are too slow to fetch. So the checks look at each chunk by itself.
    ASSERT_FALSE(taken.empty());
    for (const auto& chunk : taken) {
        ASSERT_EQ(chunk.chunk.size(), 4000u);
        // Consecutive samples, and the start time names the first of them.
        EXPECT_EQ(chunk.chunk.back() - chunk.chunk.front(), 3999);
        EXPECT_NEAR(chunk.chunkStartTime, chunk.chunk.front() / 16000.0, 1e-9);
    }
}

}  // namespace
}  // namespace sonavex
