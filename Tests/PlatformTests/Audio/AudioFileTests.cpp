/*
 * Checks how AudioFile opens and reads sound data, and which headers AudioFileWriter produces or
 * refuses. The input comes from WAV files written to a temporary folder, from headers assembled
 * byte by byte in memory, and from copies of a WAV that the sox command converts to other
 * containers. AudioFile takes ownership of its byte source, so the stores defined here report to
 * the test through references to its local variables, which have to outlive the file. Refusals and
 * read failures are expected as AudioFileError and are judged by error code, and often by message
 * text as well.
 */
#include "Platform/Audio/AudioFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/AudioFileWriter.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryDirectory.h"

namespace platform::audio {
namespace {

using ::testing::HasSubstr;

// A 16-bit mono WAV file with a hand-made header, so that its fields can be anything.
std::vector<std::byte> handMadeWAV(std::uint32_t sampleRate, std::uint32_t sampleCount) {
    std::vector<std::byte> bytes;
    const auto text = [&](const char* letters) {
        for (int index = 0; index < 4; ++index) {
            bytes.push_back(static_cast<std::byte>(letters[index]));
        }
    };
    // Writes the low `size` bytes of the value, least significant first, as RIFF stores numbers:
    // 16000 is 0x3E80, so four bytes come out as 80 3E 00 00.
    const auto number = [&](std::uint32_t value, int size) {
        for (int index = 0; index < size; ++index) {
            bytes.push_back(static_cast<std::byte>((value >> (8 * index)) & 0xFF));
        }
    };
    text("RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field. The 36 is 4 for "WAVE",
    // 24 for the format chunk and 8 for the data chunk's header, so 100 samples give 236 in a file
    // of 244 bytes.
    number(36 + 2 * sampleCount, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2);
    number(1, 2);
    number(sampleRate, 4);
    // Bytes per second, two for each mono frame. It is derived from the given rate, so a rate of 0
    // makes this field 0 too.
    number(2 * sampleRate, 4);
    number(2, 2);
    number(16, 2);
    text("data");
    number(2 * sampleCount, 4);
    // The bytes that resize adds are zero, so the samples are silence.
    bytes.resize(bytes.size() + 2 * sampleCount);
    return bytes;
}

TEST(AudioFileTests, ReadsBackWhatTheWriterWroteInPieces) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "stereo.wav";
    // The channels carry different tones, so the comparisons below would notice swapped channels.
    const auto left = audiotest::sine(440, 22050, 1000);
    const auto right = audiotest::sine(660, 22050, 1000, 0.25f);
    audiotest::writeWAV(path, 22050, {left, right});

    auto file = AudioFile::open(path);
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(file.length(), 1000);
    EXPECT_EQ(file.processingFormat(),
              AudioFormat::make(CommonFormat::float32, 22050, 2, false).value());

    // The buffer holds fewer frames than the file's 1000, so reading it all takes several reads,
    // each going on from where the last one stopped.
    auto buffer = PCMBuffer::make(file.processingFormat(), 600).value();
    file.read(buffer, 400);
    EXPECT_EQ(buffer.frameLength(), 400u);
    EXPECT_EQ(file.framePosition(), 400);
    EXPECT_EQ(buffer.floatChannelData(0)[399], left[399]);
    EXPECT_EQ(buffer.floatChannelData(1)[399], right[399]);

    // Without a count the read fills the whole buffer. Starting at frame 400 it takes 600 frames,
    // so index 599 of the buffer is sample 999 of the file.
    file.read(buffer);
    EXPECT_EQ(buffer.frameLength(), 600u);
    EXPECT_EQ(buffer.floatChannelData(1)[599], right[999]);
    // At the end of the file a read succeeds with a length of zero instead of throwing. The loop
    // in errorOpeningAndReading relies on this to stop.
    file.read(buffer);
    EXPECT_EQ(buffer.frameLength(), 0u);
    EXPECT_EQ(file.framePosition(), 1000);
}

TEST(AudioFileTests, SixteenBitFilesRoundAndClipTheirSamples) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "pcm16.wav";
    audiotest::writeWAV(path, 8000, {{0.5f, -0.25f, 1.5f, -2.0f}}, WAVSampleEncoding::pcm16);

    auto file = AudioFile::open(path);
    auto buffer = PCMBuffer::make(file.processingFormat(), 4).value();
    file.read(buffer);
    ASSERT_EQ(buffer.frameLength(), 4u);
    const float* samples = buffer.floatChannelData(0);
    // The tolerance is one 16-bit step. The two samples out of range must come back at the limits:
    // if 1.5 wrapped instead of clipping, 49152 would turn into -16384 and read as -0.5.
    EXPECT_NEAR(samples[0], 0.5f, 1.0 / 32768);
    EXPECT_NEAR(samples[1], -0.25f, 1.0 / 32768);
    EXPECT_NEAR(samples[2], 1.0f, 1.0 / 32768);
    EXPECT_NEAR(samples[3], -1.0f, 1.0 / 32768);
}

TEST(AudioFileTests, OpeningAMissingOrForeignFileNamesThePath) {
    const testsupport::TemporaryDirectory folder;
    const auto missing = folder / "missing.wav";
    // The name ends in .wav but the content is plain text, so the refusal has to come from the
    // bytes. It carries the same error code as a missing file.
    const auto text = folder.write("notes.wav", "these are not audio samples at all");
    for (const auto& path : {missing, text}) {
        try {
            AudioFile::open(path);
            FAIL() << "opened " << path;
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.errorCode(), AudioFileErrorCode::cannotOpen);
            EXPECT_EQ(error.path(), path);
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
        }
    }
}

TEST(AudioFileTests, RefusesAHeaderWithASampleRateOfZero) {
    // The second argument to open is only a label for messages here, as no file of that name
    // exists. A rate of zero counts as an invalid header, while the low but positive rates in the
    // next test count as an unsupported format.
    auto source = std::make_unique<MemoryByteSource>(handMadeWAV(0, 100));
    try {
        AudioFile::open(std::move(source), "zero-rate.wav");
        FAIL() << "a file without a sample rate was opened";
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.errorCode(), AudioFileErrorCode::invalidHeader);
        EXPECT_THAT(error.what(), HasSubstr("zero-rate.wav"));
        EXPECT_THAT(error.what(), HasSubstr("sample rate"));
    }
}

TEST(AudioFileTests, RefusesHeaderRatesBelowOneThousandHertzAsUnsupported) {
    struct Case {
        std::uint32_t sampleRate;
        bool opens;
    };
    // The values 999 and 1000 pin the limit from both sides.
    for (const auto& entry :
         {Case{1, false}, Case{8, false}, Case{999, false}, Case{1000, true}, Case{8000, true}}) {
        // Both outcomes are judged: the try block fails the test if a rate that should be refused
        // opens, and the handler fails it if a rate that should open is refused.
        try {
            const auto file = AudioFile::open(
                std::make_unique<MemoryByteSource>(handMadeWAV(entry.sampleRate, 20000)),
                "low-rate.wav");
            EXPECT_TRUE(entry.opens) << entry.sampleRate << " Hz was opened";
            EXPECT_EQ(file.processingFormat().sampleRate(), entry.sampleRate);
        } catch (const AudioFileError& error) {
            EXPECT_FALSE(entry.opens) << entry.sampleRate << " Hz was refused: " << error.what();
            EXPECT_EQ(error.errorCode(), AudioFileErrorCode::unsupportedFormat);
            EXPECT_EQ(std::string(error.what()),
                      "The audio file at \"low-rate.wav\" gives a sample rate of " +
                          std::to_string(entry.sampleRate) +
                          " Hz in its header; rates below 1000 Hz are not supported");
        }
    }
}

TEST(AudioFileTests, ReadsFromMemory) {
    auto file =
        AudioFile::open(std::make_unique<MemoryByteSource>(handMadeWAV(16000, 100)), "memory.wav");
    EXPECT_EQ(file.length(), 100);
    EXPECT_EQ(file.processingFormat().sampleRate(), 16000);
}

TEST(AudioFileTests, AFailingByteSourceFailsTheReadThatReachesIt) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 8000, {audiotest::sine(100, 8000, 8000)});
    // Fails once reads reach the 6,000th sample (44 header bytes, 4 bytes per sample).
    auto file = AudioFile::open(
        std::make_unique<audiotest::FailingByteSource>(audiotest::readBytes(path), 44 + 4 * 6000),
        "tone.wav");

    // The first read needs bytes up to 44 + 4 * 4096 = 16428, short of the failure at 24044. The
    // second would run to the end of the data at 32044 and crosses it, so it must throw and not
    // pass off a shorter buffer as the end of the file.
    auto buffer = PCMBuffer::make(file.processingFormat(), 4096).value();
    file.read(buffer);
    EXPECT_EQ(buffer.frameLength(), 4096u);
    try {
        file.read(buffer);
        FAIL() << "the read past the failure succeeded";
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.errorCode(), AudioFileErrorCode::readFailed);
        EXPECT_THAT(error.what(), HasSubstr("the device stopped answering"));
    }
}

// A store whose every read that reaches a given byte fails, and which remembers that one did.
class StoreFailingFrom : public MemoryByteSource {
  public:
    // The flag belongs to the caller, because the store itself is out of the test's reach once it
    // is moved into AudioFile.
    StoreFailingFrom(std::vector<std::byte> bytes, std::uint64_t failureOffset, bool& failed)
        : MemoryByteSource(std::move(bytes)), failureOffset_(failureOffset), failed_(failed) {}

    std::size_t read(std::uint64_t offset, std::span<std::byte> destination) override {
        // The end of the requested range decides, not its start. With a failure offset of 100, 64
        // bytes from offset 36 are still served, while 64 bytes from offset 37 fail as a whole.
        if (offset + destination.size() > failureOffset_) {
            // Set before the throw, so that the test learns of the failure even if the code
            // between swallows the exception.
            failed_ = true;
            throw std::runtime_error("the device stopped answering");
        }
        return MemoryByteSource::read(offset, destination);
    }

  private:
    std::uint64_t failureOffset_;
    bool& failed_;
};

// Opens and reads the whole file; the error that ended it, if one did.
std::optional<AudioFileError> errorOpeningAndReading(std::unique_ptr<ByteSource> source) {
    try {
        auto file = AudioFile::open(std::move(source), "failing");
        auto buffer = PCMBuffer::make(file.processingFormat(), 64).value();
        // Reads 64 frames at a time until a read comes back empty. Only AudioFileError is turned
        // into a result; an exception of another type escapes and fails the test.
        do {
            file.read(buffer);
        } while (buffer.frameLength() > 0);
    } catch (const AudioFileError& error) {
        return error;
    }
    return std::nullopt;
}

// A W64 file whose chunk before the data claims 16 bytes, fewer than its own 24-byte header:
// once reads fail where the next chunk starts, the decoder's chunk walk stands still.
std::vector<std::byte> w64WithAnUndersizedChunk() {
    std::vector<std::byte> bytes;
    // W64 names its chunks by 16-byte GUIDs: four letters, then a tail that differs between the
    // outer riff chunk and the others used here.
    const auto guid = [&](std::uint32_t first, bool riffFamily) {
        const std::uint8_t riffTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                           0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
        const std::uint8_t waveTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                           0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
        for (int index = 0; index < 4; ++index) {
            bytes.push_back(static_cast<std::byte>((first >> (8 * index)) & 0xFF));
        }
        for (const auto byte : riffFamily ? riffTail : waveTail) {
            bytes.push_back(static_cast<std::byte>(byte));
        }
    };
    const auto number = [&](std::uint64_t value, int size) {  // little-endian
        for (int index = 0; index < size; ++index) {
            bytes.push_back(static_cast<std::byte>((value >> (8 * index)) & 0xFF));
        }
    };
    guid(0x66666972, true);  // "riff"
    // W64 sizes include the chunk's own 24-byte header, so this one is the length of the whole
    // file: 24 + 16 for "wave" + 40 for the format + 24 for the "levl" header + 67 filler bytes +
    // 24 for the data header = 195. Changing any part means changing this number.
    number(195, 8);
    guid(0x65766177, false);  // "wave"
    guid(0x20746D66, false);  // "fmt ": 16-bit mono PCM at 8,000 Hz
    // 24 bytes of header and the 16 bytes of fields that follow.
    number(40, 8);
    number(1, 2);
    number(1, 2);
    number(8000, 4);
    number(16000, 4);
    number(2, 2);
    number(16, 2);
    guid(0x6C76656C, false);  // "levl", claiming 16 bytes
    number(16, 8);
    bytes.resize(bytes.size() + 67);
    guid(0x61746164, false);  // "data", empty
    number(24, 8);
    return bytes;
}

// Whatever byte a store starts failing at, in whichever container, opening and reading end,
// and end with the store's failure whenever the reader ran into it: decoders that walk chunks
// until the file's length would otherwise go round for ever on reads that answer nothing.
TEST(AudioFileTests, AStoreFailingAtAnyByteEndsTheOpenOrTheReadWithItsFailure) {
    const testsupport::TemporaryDirectory folder;
    const auto wav = folder / "tone.wav";
    // Kept to 150 samples because the sweep below opens each file once for every byte in it.
    audiotest::writeWAV(wav, 8000, {audiotest::sine(300, 8000, 150)}, WAVSampleEncoding::pcm16);
    std::vector<std::pair<std::string, std::vector<std::byte>>> files;
    for (const auto* container : {"wav", "w64", "aiff", "flac"}) {
        const auto file = folder / (std::string("tone.") + container);
        // The WAV file is the source of the conversions and is already written; sox makes the
        // other three from it, so the test needs that command installed.
        if (file != wav) {
            ASSERT_EQ(testsupport::waitForChild(
                          testsupport::spawnChild({"sox", wav.string(), file.string()}).value()),
                      0);
        }
        files.emplace_back(container, audiotest::readBytes(file));
        // Each container must first read to its end from a healthy store. Otherwise an error in
        // the sweep could come from the file itself and not from the failing store.
        ASSERT_FALSE(
            errorOpeningAndReading(std::make_unique<MemoryByteSource>(files.back().second)))
            << container << " does not read whole from memory";
    }
    // Added after the loop, so this malformed file is not held to the check that it reads without
    // error.
    files.emplace_back("w64 with an undersized chunk", w64WithAnUndersizedChunk());

    for (const auto& [name, bytes] : files) {
        for (std::uint64_t failureOffset = 0; failureOffset < bytes.size(); ++failureOffset) {
            SCOPED_TRACE(name + " failing from byte " + std::to_string(failureOffset));
            // Fresh for each offset, and declared before the store that keeps a reference to it.
            bool failed = false;
            const auto error = errorOpeningAndReading(
                std::make_unique<StoreFailingFrom>(bytes, failureOffset, failed));
            // If no read reached the failing byte, any outcome will do as long as the call
            // returns. If one did, the error must be readFailed with the store's own message, even
            // when it struck during opening.
            if (failed) {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->errorCode(), AudioFileErrorCode::readFailed);
                EXPECT_THAT(error->what(), HasSubstr("the device stopped answering"));
            }
        }
    }
}

// A store that counts the reads asked of it and fails every one that reaches past its end,
// as a remote store answers a range it does not hold.
class CountingStore : public MemoryByteSource {
  public:
    explicit CountingStore(std::vector<std::byte> bytes, int& reads)
        : MemoryByteSource(std::move(bytes)), reads_(reads) {}

    std::size_t read(std::uint64_t offset, std::span<std::byte> destination) override {
        // Counted before the range check, so refused reads count as well.
        ++reads_;
        // A request that runs even one byte past the end is refused whole, not answered with the
        // bytes that exist.
        if (offset + destination.size() > size()) {
            throw std::runtime_error("no such range");
        }
        return MemoryByteSource::read(offset, destination);
    }

  private:
    int& reads_;
};

// A short AIFF file whose comment chunk, its last, claims 61,438 comments it does not hold.
std::vector<std::byte> aiffClaimingManyComments() {
    std::vector<std::byte> bytes;
    const auto text = [&](const char* letters) {
        for (int index = 0; index < 4; ++index) {
            bytes.push_back(static_cast<std::byte>(letters[index]));
        }
    };
    const auto number = [&](std::uint64_t value, int size) {  // big-endian
        // The index must be signed, since the loop ends when it drops to -1.
        for (int index = size - 1; index >= 0; --index) {
            bytes.push_back(static_cast<std::byte>((value >> (8 * index)) & 0xFF));
        }
    };
    text("FORM");
    // Counts the bytes really present: 4 for "AIFF", 26 and 24 for the next two chunks with their
    // headers, and 10 for the comment chunk's header and count. The false claim is confined to the
    // comment chunk.
    number(4 + 26 + 24 + 10, 4);
    text("AIFF");
    text("COMM");
    number(18, 4);
    number(1, 2);       // one channel
    number(4, 4);       // four frames
    number(16, 2);      // 16 bits
    number(0x400C, 2);  // 16,000 Hz as an 80-bit extended number
    // The exponent 0x400C less the bias 16383 is 13, and this mantissa stands for 1.953125, so the
    // rate is 1.953125 * 8192 = 16000.
    number(0xFA00000000000000ULL, 8);
    text("SSND");
    number(16, 4);
    number(0, 4);  // offset
    number(0, 4);  // block size
    number(0, 8);  // four frames of silence
    text("COMT");
    // A comment takes at least 8 bytes, so the size agrees with the count: 491,506 bytes claimed,
    // of which only the two of the count follow.
    number(2 + 61'438 * 8, 4);
    number(61'438, 2);
    return bytes;
}

TEST(AudioFileTests, ReadsPastTheEndAreAnsweredWithoutAskingTheStoreAgain) {
    int reads = 0;
    try {
        auto file = AudioFile::open(
            std::make_unique<CountingStore>(aiffClaimingManyComments(), reads), "comments.aiff");
        auto buffer = PCMBuffer::make(file.processingFormat(), 16).value();
        file.read(buffer);
        EXPECT_LE(buffer.frameLength(), 4u);
    } catch (const AudioFileError&) {
        // Refusing the file is as good; asking the store on and on is not.
    }
    // A reader that asked the store again for each claimed comment would go far beyond this bound.
    EXPECT_LT(reads, 100);
}

TEST(AudioFileTests, RefusesABufferInAnotherFormat) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "mono.wav";
    audiotest::writeWAV(path, 16000, {{0.1f, 0.2f}});
    auto file = AudioFile::open(path);
    // Only the rate differs from the file's processing format, so the rate alone must cause the
    // refusal.
    auto wrongRate =
        PCMBuffer::make(AudioFormat::make(CommonFormat::float32, 8000, 1, false).value(), 2)
            .value();
    EXPECT_THROW(file.read(wrongRate), AudioFileError);
}

TEST(AudioFileWriterTests, RefusesSettingsAWAVHeaderCannotHold) {
    const testsupport::TemporaryDirectory folder;
    // A WAV header stores the rate as a whole number, which rules out 22050.5; a rate or channel
    // count of zero is refused too. The refusal comes on creation, before any samples are written.
    const WAVSettings refused[] = {{22050.5, 1, WAVSampleEncoding::pcm16},
                                   {0, 1, WAVSampleEncoding::pcm16},
                                   {16000, 0, WAVSampleEncoding::float32}};
    for (const auto& settings : refused) {
        EXPECT_THROW(AudioFileWriter::createWAV(folder / "refused.wav", settings), AudioFileError)
            << settings.sampleRate << " Hz, " << settings.channelCount << " ch";
    }
}

TEST(AudioFileWriterTests, WritesSixteenBitMonoAtAnyWholeRate) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "recording.wav";
    audiotest::writeWAV(path, 16000, {std::vector<float>(10, 0.5f)}, WAVSampleEncoding::pcm16);
    const auto bytes = audiotest::readBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 20u);
    // The format fields start at byte 20, after 12 bytes of RIFF header and 8 of chunk header; the
    // rate lies 4 bytes in and the sample size 14.
    EXPECT_EQ(static_cast<int>(bytes[34]), 16);  // bits per sample
    EXPECT_EQ(static_cast<int>(bytes[24]) | static_cast<int>(bytes[25]) << 8, 16000 & 0xFFFF);
}

}  // namespace
}  // namespace platform::audio
