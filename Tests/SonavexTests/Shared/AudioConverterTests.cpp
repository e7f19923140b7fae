/*
 * Checks the conversion of audio buffers, sample arrays, sample buffers and files to mono float at
 * a target rate. Test signals are sines, whose frequency and length survive resampling, or small
 * ramps and constants whose output can be worked out by hand. Several tests use one route as the
 * reference for another: buffer streams and files must match the conversion done in one go. The
 * later file tests feed in sources that fail partway or headers that claim far more frames than
 * follow, and look at the size, capacity and address space of the result.
 */
#include "Sonavex/Shared/AudioConverter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/ByteSource.h"
#include "Platform/Audio/SampleCodec.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/HostFacts.h"
#include "Platform/System/ProcessMemory.h"
#include "Platform/Text/NumberFormatting.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PCMBuffer;
using platform::audio::SampleBuffer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives the error's case as a value, so that a test can compare it in one line. Exceptions of
// other types pass through and fail the test. When nothing is thrown the failure is recorded
// first, so the value returned after it cannot let a test pass, even one that expects
// conversionFailed.
AudioConverterError::Case caseOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AudioConverterError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no AudioConverterError was thrown";
    return AudioConverterError::Case::conversionFailed;
}

// A six-channel buffer whose channel c holds frame × 10 + c.
PCMBuffer sixChannels(double sampleRate, std::uint32_t frames) {
    std::vector<std::vector<float>> channels(6, std::vector<float>(frames));
    for (std::uint32_t channel = 0; channel < 6; ++channel) {
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            // Frame 2 of channel 5 holds 25, for example, so each output sample shows which frames
            // and channels went into it.
            channels[channel][frame] = static_cast<float>(frame * 10 + channel);
        }
    }
    return audiotest::floatBuffer(sampleRate, channels);
}

TEST(AudioConverterTests, TheDefaultTargetIsSixteenKilohertzMonoFloat) {
    EXPECT_EQ(AudioConverter().targetFormat(),
              AudioFormat::make(CommonFormat::float32, 16000, 1, false).value());
    EXPECT_EQ(AudioConverter(24000.0).targetFormat().sampleRate(), 24000);
    EXPECT_EQ(caseOf([] { AudioConverter(0.0); }),
              AudioConverterError::Case::failedToCreateSourceFormat);
}

TEST(AudioConverterTests, ABufferInTheTargetFormatComesBackAsItIs) {
    const std::vector<float> samples{0.1f, -0.2f, 0.3f};
    EXPECT_EQ(AudioConverter().resampleBuffer(audiotest::floatBuffer(16000, {samples})), samples);
}

TEST(AudioConverterTests, MoreThanTwoChannelsAreAveragedAndInterpolated) {
    const AudioConverter converter;
    const auto atTarget = converter.resampleBuffer(sixChannels(16000, 4));
    // The average of frame × 10 + 0 … 5 is frame × 10 + 2.5.
    EXPECT_THAT(atTarget, ElementsAre(2.5f, 12.5f, 22.5f, 32.5f));

    const auto downsampled = converter.resampleBuffer(sixChannels(48000, 10));
    // 10 ÷ 3 frames; positions 0, 3 and 6 fall on input frames.
    EXPECT_THAT(downsampled, ElementsAre(2.5f, 32.5f, 62.5f));

    // Upsampling by 2 from two frames: position 1.5 lies on the last frame and repeats it.
    const auto upsampled = AudioConverter(96000.0).resampleBuffer(sixChannels(48000, 2));
    // Each output frame advances 48000 ÷ 96000 = 0.5 input frames. Position 0.5 lies halfway
    // between 2.5 and 12.5, which gives 7.5.
    EXPECT_THAT(upsampled, ElementsAre(2.5f, 7.5f, 12.5f, 12.5f));
}

TEST(AudioConverterTests, StereoBuffersKeepTheFirstChannelAtTheTargetRate) {
    const auto left = audiotest::sine(1000, 48000, 48000);
    // The second channel carries another tone, so that a mix of the two, or the wrong channel,
    // would show in the estimated frequency.
    const auto right = audiotest::sine(3000, 48000, 48000);
    const auto result =
        AudioConverter().resampleBuffer(audiotest::floatBuffer(48000, {left, right}));
    // One second of input should give about 16,000 samples; the margin of 1% leaves room for what
    // the resampler does at the ends.
    EXPECT_NEAR(static_cast<double>(result.size()), 16000, 160);
    EXPECT_NEAR(audiotest::estimatedFrequency(result, 16000), 1000, 2);
}

// The buffer's channels as interleaved 16-bit integers.
PCMBuffer int16Buffer(double sampleRate, const std::vector<std::vector<float>>& channels) {
    // Needs at least one channel, and the others must be at least as long as the first, whose
    // length sets the frame count for all of them. The last argument asks for interleaved samples.
    const auto format = AudioFormat::make(CommonFormat::int16, sampleRate,
                                          static_cast<std::uint32_t>(channels.size()), true);
    const auto frames = static_cast<std::uint32_t>(channels.front().size());
    auto buffer = PCMBuffer::make(format.value(), frames).value();
    std::vector<const float*> planes;
    for (const auto& channel : channels) {
        // These pointers look into `channels` and are good only as long as it is; they are used up
        // before the function returns.
        planes.push_back(channel.data());
    }
    platform::audio::encodeFrames(planes, frames, buffer, 0);
    // The buffer was made with room for `frames`; its length is set separately, to mark the
    // encoded frames as valid.
    buffer.setFrameLength(frames);
    return buffer;
}

TEST(AudioConverterTests, ABufferStreamConvertsEachBufferAsTheOneOffConversionDoes) {
    // Formats change, come back, and lengths grow and shrink, so that the kept resampler is
    // reset, made again, and writes into an output buffer made for a longer buffer.
    const auto tone = [](double hertz, double rate, std::size_t frames) {
        return audiotest::sine(hertz, rate, frames);
    };
    // The first two share a format, the third is far longer and the fourth far shorter. Then come
    // integer samples at another rate, a buffer already at the target, six channels, and an
    // upsampled one. The stereo format of the start returns after all of these, and an empty
    // buffer ends the row.
    const std::vector<PCMBuffer> buffers{
        audiotest::floatBuffer(48000, {tone(440, 48000, 960), tone(880, 48000, 960)}),
        audiotest::floatBuffer(48000, {tone(660, 48000, 960), tone(880, 48000, 960)}),
        audiotest::floatBuffer(48000, {tone(550, 48000, 40000), tone(880, 48000, 40000)}),
        audiotest::floatBuffer(48000, {tone(770, 48000, 17), tone(880, 48000, 17)}),
        int16Buffer(44100, {tone(300, 44100, 882)}),
        audiotest::floatBuffer(16000, {tone(1000, 16000, 320)}),
        sixChannels(48000, 30),
        audiotest::floatBuffer(8000, {tone(200, 8000, 160)}),
        audiotest::floatBuffer(48000, {tone(440, 48000, 960), tone(880, 48000, 960)}),
        audiotest::floatBuffer(48000, {std::vector<float>{}, std::vector<float>{}}),
    };
    const AudioConverter converter;
    // Declared outside the loop so that its state passes from one buffer to the next. Made anew in
    // each round, it would test nothing beyond the first use of a stream.
    AudioConverter::BufferStream stream;
    for (std::size_t index = 0; index < buffers.size(); ++index) {
        const auto alone = converter.resampleBuffer(buffers[index]);
        const auto streamed = converter.resampleBuffer(buffers[index], stream);
        // The same filter worked in smaller blocks: the same samples but for float rounding.
        EXPECT_THAT(std::vector<float>(streamed.begin(), streamed.end()),
                    ::testing::Pointwise(::testing::FloatNear(1e-6f), alone))
            << "buffer " << index;
    }
}

// Covers the array route: empty input gives empty output, input at the target rate comes back
// unchanged, and 88,200 samples at 44,100 Hz, two seconds, become about 32,000. A rate of 0 is
// reported as a source format that cannot be made, not as an unsupported rate.
TEST(AudioConverterTests, ResamplingArrays) {
    const AudioConverter converter;
    EXPECT_TRUE(converter.resample({}, 44100).empty());
    const std::vector<float> atTarget{0.5f, 0.25f};
    EXPECT_EQ(converter.resample(atTarget, 16000), atTarget);

    const auto tone = audiotest::sine(440, 44100, 88200);
    const auto result = converter.resample(tone, 44100);
    EXPECT_NEAR(static_cast<double>(result.size()), 32000, 320);
    EXPECT_NEAR(audiotest::estimatedFrequency(result, 16000), 440, 1);
    EXPECT_EQ(caseOf([&] { converter.resample(tone, 0); }),
              AudioConverterError::Case::failedToCreateSourceFormat);
}

TEST(AudioConverterTests, AudioInMemoryIsHeldToTheLowestRateAFileMayGive) {
    const AudioConverter converter;
    // 160 samples claimed at 1 Hz would become 2,560,000.
    const std::vector<float> samples(160, 0.25f);
    // 999.5 lies just under the limit of 1000 and also shows that the message keeps the fraction
    // of the rate.
    for (const double rate : {1.0, 999.5}) {
        // The three ways in for audio held in memory must refuse it with the same case and text.
        // The lambdas capture by reference, which works because each is called within the round
        // that made it.
        for (const auto& [name, call] : std::vector<std::pair<const char*, std::function<void()>>>{
                 {"array", [&] { converter.resample(samples, rate); }},
                 {"buffer",
                  [&] { converter.resampleBuffer(audiotest::floatBuffer(rate, {samples})); }},
                 {"buffer stream",
                  [&] {
                      AudioConverter::BufferStream stream;
                      converter.resampleBuffer(audiotest::floatBuffer(rate, {samples}), stream);
                  }},
             }) {
            try {
                call();
                ADD_FAILURE() << name << " converted audio at " << rate << " Hz";
            } catch (const AudioConverterError& error) {
                EXPECT_EQ(error.errorCase(), AudioConverterError::Case::unsupportedSampleRate);
                EXPECT_EQ(std::string(error.what()),
                          "The audio gives a sample rate of " +
                              platform::text::shortestDecimal(rate) +
                              " Hz; rates below 1000 Hz are not supported");
            }
        }
    }
    // The limit itself is accepted: 100 samples at 1000 Hz become about 100 × 16 = 1600.
    EXPECT_NEAR(
        static_cast<double>(converter.resample(std::vector<float>(100, 0.25f), 1000).size()), 1600,
        16);
    // Audio that needs no conversion is not held to it.
    EXPECT_EQ(AudioConverter(500.0).resample(samples, 500).size(), samples.size());
}

TEST(AudioConverterTests, FilesAtTheTargetRateComeBackAsTheirFirstChannel) {
    const testsupport::TemporaryDirectory folder;
    const std::vector<float> left{0.1f, 0.2f, 0.3f};
    // The second channel is a constant 0.9, so any share of it in the result would break the exact
    // comparison.
    audiotest::writeWAV(folder / "stereo.wav", 16000, {left, {0.9f, 0.9f, 0.9f}});
    EXPECT_EQ(AudioConverter().resampleAudioFile(folder / "stereo.wav"), left);

    audiotest::writeWAV(folder / "empty.wav", 16000, {{}});
    // A file without frames is no error; it gives an empty result.
    EXPECT_TRUE(AudioConverter().resampleAudioFile(folder / "empty.wav").empty());
}

TEST(AudioConverterTests, FilesAreResampledToTheTargetRate) {
    const testsupport::TemporaryDirectory folder;
    audiotest::writeWAV(folder / "tone.wav", 44100, {audiotest::sine(1000, 44100, 100000)},
                        platform::audio::WAVSampleEncoding::pcm16);
    // Passes the path as a string, unlike the other file tests.
    const auto result = AudioConverter().resampleAudioFile((folder / "tone.wav").string());
    // 100,000 × 16,000 ÷ 44,100 is about 36,281 samples.
    EXPECT_NEAR(static_cast<double>(result.size()), 100000 * 16000.0 / 44100, 100);
    EXPECT_NEAR(audiotest::estimatedFrequency(result, 16000), 1000, 2);
}

TEST(AudioConverterTests, FilesComeOutAsTheirFirstChannelConvertedAsOneArray) {
    // The file is streamed through the resampler a piece at a time; the result is the same,
    // sample for sample, as converting its first channel in one go.
    struct Case {
        double rate;
        std::size_t channels;
        std::size_t frames;
    };
    const testsupport::TemporaryDirectory folder;
    // None of these lengths is a whole number of one-second pieces (150,000 frames at 44,100 Hz
    // are about 3.4), so each file ends in a partial piece. The rates cover downsampling,
    // upsampling and, at 16,000 Hz, no resampling at all.
    for (const auto& entry : {Case{44100, 2, 150000}, Case{8000, 1, 30000}, Case{48000, 3, 100000},
                              Case{16000, 2, 40000}}) {
        std::vector<std::vector<float>> channels;
        for (std::size_t channel = 0; channel < entry.channels; ++channel) {
            // Each channel gets its own tone, 300, 600 and 900 Hz, so taking the wrong one cannot
            // go unnoticed.
            channels.push_back(audiotest::sine(300.0 * static_cast<double>(channel + 1), entry.rate,
                                               entry.frames));
        }
        const auto path = folder / "channels.wav";
        audiotest::writeWAV(path, entry.rate, channels);
        const AudioConverter converter;
        // Compared with no tolerance: a resampler that lost its state between two pieces would
        // differ around the joins.
        EXPECT_EQ(converter.resampleAudioFile(path), converter.resample(channels[0], entry.rate))
            << entry.rate << " Hz, " << entry.channels << " channels";
    }
}

TEST(AudioConverterTests, AFewMinutesWithPausesComeOutAsConvertedInOneGoAndNeverMove) {
    // Long enough for the result to be written into huge pages: two and a half minutes of
    // speech-like bursts, with a pause of two seconds every twenty.
    constexpr double rate = 44100;
    // 6,615,000 frames, which become about 2.4 million samples at 16 kHz.
    constexpr auto frames = static_cast<std::size_t>(150 * rate);
    std::vector<std::vector<float>> channels{audiotest::sine(220, rate, frames),
                                             audiotest::sine(330, rate, frames, 0.25f)};
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double second = static_cast<double>(frame) / rate;
        // Sound fills the first 0.5 s of every 0.8 s, and the last two seconds of every twenty are
        // silent. At 19.3 s the short rhythm alone would give sound (19.3 − 19.2 = 0.1), but the
        // long pause silences it.
        if (std::fmod(second, 0.8) >= 0.5 || std::fmod(second, 20.0) >= 18.0) {
            channels[0][frame] = 0;
        }
    }
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "minutes.wav";
    audiotest::writeWAV(path, rate, channels);
    const AudioConverter converter;
    const auto result = converter.resampleAudioFile(path);
    const auto expected = converter.resample(channels[0], rate);
    // Must hold before the memory comparison, which reads as many floats from `expected` as
    // `result` has.
    ASSERT_EQ(result.size(), expected.size());
    // Compares bits, not values, so that even 0 and −0 would count as different.
    EXPECT_EQ(std::memcmp(result.data(), expected.data(), result.size() * sizeof(float)), 0);
    // A vector that had grown by doubling would usually have far more spare room than this, so the
    // bound shows that the length was worked out beforehand.
    EXPECT_LE(result.capacity(), result.size() + 1024);
}

TEST(AudioConverterTests, FilesAreReadInPiecesOfAboutOneSecond) {
    // A read failing at frame 10,000 keeps only the pieces completed before it, which
    // shows the piece size: the file's rate, but at least 4,096 frames.
    struct Case {
        double rate;
        std::size_t expected;
    };
    const testsupport::TemporaryDirectory folder;
    // At 2000 Hz the minimum of 4,096 applies: two pieces end at frame 8,192 and the third would
    // need frame 12,288. At 9000 Hz a piece is 9,000 frames, and the second would need frame
    // 18,000.
    for (const auto& entry : {Case{2000, 8192}, Case{9000, 9000}}) {
        const auto path = folder / "pieces.wav";
        audiotest::writeWAV(path, entry.rate, {audiotest::sine(100, entry.rate, 30000)});
        // The samples start after a 44-byte header and take 4 bytes each, as mono floats, so this
        // is the byte offset of frame 10,000.
        const std::uint64_t failure = 44 + 4 * 10000;
        auto file = AudioFile::open(
            std::make_unique<audiotest::FailingByteSource>(audiotest::readBytes(path), failure),
            "pieces.wav");
        // The target is the file's own rate, so nothing is resampled and the size of the result
        // counts the frames that were kept.
        EXPECT_EQ(AudioConverter(entry.rate).resampleAudioFile(file).size(), entry.expected)
            << entry.rate << " Hz";
    }
}

TEST(AudioConverterTests, AReadFailureAfterTheFirstPieceKeepsWhatWasRead) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 44100, {audiotest::sine(1000, 44100, 132300)});
    // Frame 60,000 falls in the second piece, which covers frames 44,100 to 88,199. The read error
    // is not passed on once a whole piece is in hand.
    auto file = AudioFile::open(
        std::make_unique<audiotest::FailingByteSource>(audiotest::readBytes(path), 44 + 4 * 60000),
        "tone.wav");
    const auto result = AudioConverter().resampleAudioFile(file);
    // One piece of 44,100 frames, resampled to 16 kHz.
    EXPECT_NEAR(static_cast<double>(result.size()), 16000, 50);
    EXPECT_NEAR(audiotest::estimatedFrequency(result, 16000), 1000, 2);
}

TEST(AudioConverterTests, AReadFailureOnTheFirstPiecePassesThrough) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 44100, {audiotest::sine(1000, 44100, 50000)});
    auto file = AudioFile::open(
        std::make_unique<audiotest::FailingByteSource>(audiotest::readBytes(path), 44 + 4 * 1000),
        "tone.wav");
    EXPECT_THROW(AudioConverter().resampleAudioFile(file), platform::audio::AudioFileError);
}

TEST(AudioConverterTests, AFileClaimingAFewHertzIsRefusedAsUnsupported) {
    // 40 KB of samples whose header claims 1 Hz: taken at its word, the file would become
    // 320 million samples (more than a gigabyte, several times over while converting) at
    // 16 kHz.
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "one-hertz.wav";
    audiotest::writeWAV(path, 1, {audiotest::sine(0.1, 1, 20000)},
                        platform::audio::WAVSampleEncoding::pcm16);
    // Confirms the layout first: 20,000 samples of 2 bytes after a 44-byte header.
    ASSERT_EQ(std::filesystem::file_size(path), 44u + 40000u);
    try {
        AudioConverter().resampleAudioFile(path);
        FAIL() << "a file claiming 1 Hz was converted";
    } catch (const platform::audio::AudioFileError& error) {
        // The same limit that audio in memory is held to, but reported as a file error, whose
        // message also names the path.
        EXPECT_EQ(error.errorCode(), platform::audio::AudioFileErrorCode::unsupportedFormat);
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
        EXPECT_THAT(error.what(), HasSubstr("sample rate of 1 Hz"));
        EXPECT_THAT(error.what(), HasSubstr("below 1000 Hz are not supported"));
    }
}

// A FLAC file of 16-bit mono blocks of 4,096 frames, each block one constant value, whose
// header claims `claimedFrames` frames, whatever the blocks hold. The decoder believes
// the claim, as it cannot know better before reading to the end.
std::vector<std::byte> flacClaiming(std::uint32_t sampleRate, std::uint8_t blocks,
                                    std::uint64_t claimedFrames) {
    // Computes a checksum of `bits` width, at least 8, bit by bit from the highest, starting from
    // 0. Each byte is lined up with the top of the register; when the top bit is set before a
    // shift, the polynomial is folded in. For the single byte 0x01 at 8 bits with polynomial 0x07,
    // seven shifts give 0x80 and the eighth gives 0x07.
    const auto crc = [](std::span<const std::uint8_t> bytes, int bits, std::uint32_t polynomial) {
        const std::uint32_t top = 1u << (bits - 1);
        const std::uint32_t mask = (top << 1) - 1;
        std::uint32_t value = 0;
        for (const auto byte : bytes) {
            value ^= static_cast<std::uint32_t>(byte) << (bits - 8);
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & top ? (value << 1) ^ polynomial : value << 1) & mask;
            }
        }
        return value;
    };
    // The signature, then the header of the one metadata block: marked as the last, and 34 bytes
    // long. The fields below must add up to that: 2 + 2 + 6 + 8 + 16.
    std::vector<std::uint8_t> bytes{'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    // Appends the low `size` bytes of a value, highest byte first: 4096 in 2 bytes becomes 0x10,
    // 0x00.
    const auto number = [&bytes](std::uint64_t value, int size) {
        for (int index = size - 1; index >= 0; --index) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
        }
    };
    number(4096, 2);  // smallest block
    number(4096, 2);  // largest block
    number(0, 6);     // frame sizes unknown
    // Rate (20 bits), channels − 1 (3 bits), bits per sample − 1 (5 bits), frames (36 bits).
    number(std::uint64_t{sampleRate} << 44 | std::uint64_t{15} << 36 | claimedFrames, 8);
    bytes.insert(bytes.end(), 16, 0);  // no checksum
    for (std::uint8_t block = 0; block < blocks; ++block) {
        // Sync, 4,096 frames at the header's rate, mono, 16 bits, the block's number.
        std::vector<std::uint8_t> frame{0xFF, 0xF8, 0xC0, 0x08, block};
        // Covers the five header bytes, so it has to be taken before anything else is appended.
        frame.push_back(static_cast<std::uint8_t>(crc(frame, 8, 0x07)));
        const auto value = static_cast<std::uint16_t>(1000 + 100 * block);
        // One constant value stands for the whole block, which is why 4,096 frames need only 3
        // bytes here. A whole block takes 5 + 1 + 3 + 2 = 11 bytes, and four of them after the 42
        // bytes of header make an 86-byte file.
        frame.insert(frame.end(), {0x00, static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)});
        // Runs over the whole block so far, the header's own checksum included.
        const auto check = crc(frame, 16, 0x8005);
        frame.insert(frame.end(),
                     {static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::vector<std::byte> file(bytes.size());
    std::memcpy(file.data(), bytes.data(), bytes.size());
    return file;
}

TEST(AudioConverterTests, TheResultReservesNoMoreThanTheFramesReallyReadCanYield) {
    // An 86-byte file claiming 2^36 − 1 frames holds four blocks; the result's room follows
    // what was read, not the claim (which would be a quarter of a terabyte of floats). A
    // truthful header has its whole length reserved, and no more.
    struct Case {
        const char* name;
        std::uint64_t claimedFrames;
        double targetRate;
    };
    for (const auto& entry :
         {Case{"claims too much", (std::uint64_t{1} << 36) - 1, 16000},
          Case{"claims too much, resampled", (std::uint64_t{1} << 36) - 1, 48000},
          Case{"tells the truth", 4 * 4096, 16000},
          Case{"tells the truth, resampled", 4 * 4096, 48000}}) {
        auto file = AudioFile::open(std::make_unique<platform::audio::MemoryByteSource>(
                                        flacClaiming(16000, 4, entry.claimedFrames)),
                                    "claiming.flac");
        // Shows that the decoder took over the claim; otherwise the capacity checks below would
        // prove nothing.
        ASSERT_EQ(file.length(), static_cast<std::int64_t>(entry.claimedFrames)) << entry.name;
        const auto result = AudioConverter(entry.targetRate).resampleAudioFile(file);
        // 16,384 samples when copied, 49,152 when resampled to 48 kHz.
        const double expected = 4 * 4096 * entry.targetRate / 16000;
        EXPECT_NEAR(static_cast<double>(result.size()), expected, 2) << entry.name;
        // Twice the length leaves room for a vector that doubles as it grows when the claim could
        // not be used.
        EXPECT_LE(static_cast<double>(result.capacity()), 2 * expected + 1024) << entry.name;
        if (entry.claimedFrames == 4 * 4096) {
            // With a truthful header the length is known beforehand, so hardly any spare room is
            // allowed.
            EXPECT_LE(static_cast<double>(result.capacity()), expected + 128) << entry.name;
        }
        if (entry.targetRate == 16000) {
            // Copied, not resampled: the blocks' values come out as they are.
            EXPECT_FLOAT_EQ(result.front(), 1000 / 32768.0f) << entry.name;
            // The fourth block has number 3, so its value is 1000 + 100 × 3.
            EXPECT_FLOAT_EQ(result.back(), 1300 / 32768.0f) << entry.name;
        }
    }
}

// "fLaC" and a STREAMINFO block alone: 16 kHz, mono, 16 bits, claiming 2^36 - 1 frames (a
// quarter of a terabyte of float samples) with no audio frame after it.
std::vector<std::byte> flacClaimingFramesItLacks() {
    const unsigned char bytes[] = {0x66, 0x4c, 0x61, 0x43, 0x80, 0x00, 0x00, 0x22, 0x10, 0x00, 0x10,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xe8, 0x00, 0xff,
                                   0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto* first = reinterpret_cast<const std::byte*>(bytes);
    // Selects the constructor that copies a range, since pointers cannot become std::byte
    // elements. The vector owns its bytes, so the local array may go.
    return {first, first + sizeof bytes};
}

TEST(AudioConverterTests, AHeaderClaimingFramesThatNeverFollowReservesNoRoomForThem) {
    auto file = AudioFile::open(
        std::make_unique<platform::audio::MemoryByteSource>(flacClaimingFramesItLacks()),
        "claim.flac");
    ASSERT_EQ(file.length(), (std::int64_t{1} << 36) - 1);
    // Finding no audio after the header is not an error here: the file counts as empty.
    EXPECT_TRUE(AudioConverter().resampleAudioFile(file).empty());
}

TEST(AudioConverterTests, AClaimTheSystemRefusesRoomForStillConvertsWhatTheFileHolds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process on impossible sizes";
#else
    // 127 blocks in 1,439 bytes claiming 11 million frames, as many as bytes could hold: 44 MB
    // of floats, in a process allowed only 32 MB more address space than it has. This test
    // has the process to itself.
    constexpr std::uint8_t blocks = 127;
    auto file = AudioFile::open(std::make_unique<platform::audio::MemoryByteSource>(
                                    flacClaiming(16000, blocks, 11'000'000)),
                                "claiming.flac");
    // 8192 × 1,439 is 11,788,288, just above the claim. A larger claim could be turned down by its
    // size alone, and the refused allocation would not be reached.
    ASSERT_LE(file.length(), static_cast<std::int64_t>(8192 * file.byteCount()));
    // Read after the file is opened, so that the memory the file already takes counts as used and
    // not against the extra 32 MB.
    const auto used = platform::system::readStatusBytes("/proc/self/status", "VmSize");
    ASSERT_TRUE(used.has_value());
    // Sets the soft and the hard limit alike; an ordinary process cannot raise the hard one again,
    // so the cap stays for the rest of its life. The true result, 127 × 4,096 floats or about 2
    // MB, fits easily beneath it.
    const rlimit cap{*used + (rlim_t{32} << 20), *used + (rlim_t{32} << 20)};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);

    const auto result = AudioConverter().resampleAudioFile(file);

    ASSERT_EQ(result.size(), blocks * 4096u);
    EXPECT_FLOAT_EQ(result.front(), 1000 / 32768.0f);
    // The last block has number 126, so its value is 1000 + 12,600 = 13,600.
    EXPECT_FLOAT_EQ(result.back(), (1000 + 100 * (blocks - 1)) / 32768.0f);
#endif
}

// Nothing is reserved up front for a header claiming more frames than its file's bytes could
// hold, even on a machine that could hold them: the 8 GiB of floats 100 bytes claim never
// take address space, not even for a moment.
TEST(AudioConverterTests, AClaimBeyondWhatTheBytesCouldHoldReservesNoRoomUpFront) {
    auto facts = platform::system::hostFacts();
    // Pretends to have 2^50 bytes of memory, so that a shortage of memory cannot be the reason for
    // not reserving. The override below lasts until the end of the test.
    facts.physicalMemoryBytes = std::uint64_t{1} << 50;
    const platform::system::ScopedHostFactsOverride machine(facts);
    auto file = AudioFile::open(std::make_unique<platform::audio::MemoryByteSource>(
                                    flacClaiming(16000, 4, std::uint64_t{1} << 31)),
                                "claiming.flac");
    // The peak does not fall when memory is given back, so it also records a reservation that was
    // released at once. It is read after opening the file, to measure the conversion alone.
    const auto peakBefore = platform::system::readStatusBytes("/proc/self/status", "VmPeak");

    const auto result = AudioConverter().resampleAudioFile(file);

    EXPECT_EQ(result.size(), 4u * 4096);
    const auto peakAfter = platform::system::readStatusBytes("/proc/self/status", "VmPeak");
    ASSERT_TRUE(peakBefore && peakAfter);
    // Leaves 256 MiB for ordinary allocations, far less than the 8 GiB that the claim would take.
    EXPECT_LT(*peakAfter - *peakBefore, std::uint64_t{256} << 20);
}

TEST(AudioConverterTests, FilesThatCannotBeOpenedFailWithThePlatformError) {
    const testsupport::TemporaryDirectory folder;
    EXPECT_THROW(AudioConverter().resampleAudioFile(folder / "missing.wav"),
                 platform::audio::AudioFileError);
}

// Builds a 16 kHz stereo sample buffer from values in left, right order. The count of values
// should be even: the sample count is in frames, half the number of values, while the data takes
// two bytes for each.
SampleBuffer int16StereoSampleBuffer(const std::vector<std::int16_t>& interleaved) {
    SampleBuffer buffer;
    buffer.formatDescription = platform::audio::AudioFormatDescription{
        platform::audio::AudioStreamDescription{16000, CommonFormat::int16, 2, true, 4}};
    buffer.sampleCount = static_cast<std::int64_t>(interleaved.size() / 2);
    buffer.data.resize(interleaved.size() * 2);
    std::memcpy(buffer.data.data(), interleaved.data(), buffer.data.size());
    return buffer;
}

TEST(AudioConverterTests, SampleBuffersAreCopiedThenConverted) {
    const auto sampleBuffer = int16StereoSampleBuffer({16384, 100, -8192, 100});
    const AudioConverter converter;
    const auto extracted = converter.extractAVAudioPCMBuffer(sampleBuffer);
    EXPECT_EQ(extracted.frameLength(), 2u);
    EXPECT_EQ(extracted.format().commonFormat(), CommonFormat::int16);
    // 16384 ÷ 32768 = 0.5 and −8192 ÷ 32768 = −0.25. The 100s of the second channel are dropped,
    // and the rate is already the target, so nothing is interpolated.
    EXPECT_THAT(converter.resampleSampleBuffer(sampleBuffer), ElementsAre(0.5f, -0.25f));
}

TEST(AudioConverterTests, SampleBufferFailuresNameTheirCause) {
    const AudioConverter converter;
    SampleBuffer withoutFormat;
    withoutFormat.sampleCount = 2;
    auto withoutStream = withoutFormat;
    withoutStream.formatDescription = platform::audio::AudioFormatDescription{};
    auto zeroRate = int16StereoSampleBuffer({1, 2});
    zeroRate.formatDescription->streamDescription->sampleRate = 0;
    auto shortData = int16StereoSampleBuffer({1, 2, 3, 4});
    // Two stereo frames need 8 bytes, so 6 cut off the last sample while the sample count still
    // promises both frames.
    shortData.data.resize(6);

    struct Case {
        const char* name;
        // A reference, so the sample buffers above must outlive the table.
        const SampleBuffer& sampleBuffer;
        AudioConverterError::Case expected;
    };
    const Case cases[] = {
        {"no format", withoutFormat, AudioConverterError::Case::sampleBufferFormatMissing},
        {"no stream", withoutStream, AudioConverterError::Case::sampleBufferFormatMissing},
        {"zero rate", zeroRate, AudioConverterError::Case::failedToCreateSourceFormat},
        {"short data", shortData, AudioConverterError::Case::sampleBufferCopyFailed},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(caseOf([&] { converter.resampleSampleBuffer(entry.sampleBuffer); }),
                  entry.expected)
            << entry.name;
    }
    // The loop above has already checked that these inputs throw; the two blocks from here on look
    // at the message and the status.
    try {
        converter.resampleSampleBuffer(withoutFormat);
    } catch (const AudioConverterError& error) {
        EXPECT_STREQ(error.what(), "Sample buffer is missing a valid audio format description.");
    }
    try {
        converter.resampleSampleBuffer(shortData);
    } catch (const AudioConverterError& error) {
        EXPECT_EQ(error.status(), platform::audio::SampleBufferStatus::missingData);
        EXPECT_EQ(std::string(error.what()),
                  "Failed to copy samples from CMSampleBuffer (status: " +
                      std::to_string(error.status()) + ")");
    }
}

TEST(AudioConverterTests, ErrorMessages) {
    // Without a reason the message falls back to "Unknown error".
    EXPECT_STREQ(AudioConverterError::conversionFailed(std::nullopt).what(),
                 "Audio conversion failed: Unknown error");
    EXPECT_STREQ(AudioConverterError::conversionFailed("the input was odd").what(),
                 "Audio conversion failed: the input was odd");
    EXPECT_STREQ(AudioConverterError::sampleBufferCopyFailed(-12731).what(),
                 "Failed to copy samples from CMSampleBuffer (status: -12731)");
    EXPECT_STREQ(AudioConverterError::failedToCreateConverter().what(),
                 "Failed to create audio converter");
    EXPECT_STREQ(AudioConverterError::failedToCreateBuffer().what(),
                 "Failed to create conversion buffer");
    EXPECT_STREQ(AudioConverterError::failedToCreateSourceFormat().what(),
                 "Failed to create a source audio format description for CMSampleBuffer.");
}

TEST(AudioConverterTests, DebugModeLogsEachConversion) {
    const platform::log::ScopedLogCapture capture;
    // No rate is given, so the default of 16,000 Hz applies, as the first message shows; the
    // second argument turns logging on.
    const AudioConverter converter(std::nullopt, true);
    converter.resampleBuffer(sixChannels(48000, 30));
    converter.resampleBuffer(audiotest::floatBuffer(32000, {std::vector<float>(100, 0.1f)}));
    const auto messages = capture.messages("AudioConverter");
    // Must stop the test on a mismatch, as the next lines index into the messages.
    ASSERT_EQ(messages.size(), 2u);
    // Six channels take the averaging route, which logs its own wording; the mono buffer after it
    // takes the general one.
    EXPECT_EQ(messages[0], "Manual resampling: 6 channels → mono, 48000.0Hz → 16000.0Hz");
    EXPECT_THAT(messages[1], HasSubstr("Audio conversion: 100 samples → "));
    // The ratio is 16000 ÷ 32000 = 0.5; the check leaves open how many digits are printed.
    EXPECT_THAT(messages[1], HasSubstr(" samples, ratio: 0."));

    const platform::log::ScopedLogCapture quiet;
    // A default converter logs nothing, even for the input that gave the first message above.
    AudioConverter().resampleBuffer(sixChannels(48000, 30));
    EXPECT_TRUE(quiet.messages("AudioConverter").empty());
}

}  // namespace
}  // namespace sonavex
