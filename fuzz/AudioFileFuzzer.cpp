// Feeds arbitrary bytes as an audio file to the platform's audio file reader, held in memory as
// callers hand over recorded or downloaded audio: whatever the bytes, the reader refuses them
// with an AudioFileError or reads at most the frames its header states. Each input is read
// twice: from memory, and from a store whose reads fail from three quarters of the way in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "FuzzCheck.h"
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/ByteSource.h"
#include "Platform/Audio/PCMBuffer.h"

using platform::audio::AudioFile;
using platform::audio::AudioFileError;
using platform::audio::ByteSource;
using platform::audio::MemoryByteSource;
using platform::audio::PCMBuffer;

namespace {

// The input's bytes, unreadable from the cut on.
class FailingByteSource : public ByteSource {
  public:
    FailingByteSource(std::vector<std::byte> bytes, std::uint64_t cut)
        : bytes_(std::move(bytes)), cut_(cut) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::byte> destination) override {
        if (offset + destination.size() > cut_ && offset < bytes_.size()) {
            throw std::runtime_error("the store went away");
        }
        return bytes_.read(offset, destination);
    }

  private:
    MemoryByteSource bytes_;
    std::uint64_t cut_;
};

void readWhole(std::unique_ptr<ByteSource> source) {
    try {
        auto file = AudioFile::open(std::move(source), "fuzz-input");
        FUZZ_REQUIRE(file.processingFormat().sampleRate() > 0);
        FUZZ_REQUIRE(file.length() >= 0);
        auto buffer = PCMBuffer::make(file.processingFormat(), 4096);
        FUZZ_REQUIRE(buffer.has_value());
        for (;;) {
            const auto before = file.framePosition();
            file.read(*buffer);
            FUZZ_REQUIRE(file.framePosition() == before + buffer->frameLength());
            FUZZ_REQUIRE(file.framePosition() <= file.length());
            if (buffer->frameLength() == 0) {
                break;
            }
        }
    } catch (const AudioFileError&) {
        // Refused or unreadable: the clear failure the reader promises.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* first = reinterpret_cast<const std::byte*>(data);
    std::vector<std::byte> bytes(first, first + size);
    readWhole(std::make_unique<FailingByteSource>(bytes, size * 3 / 4));
    readWhole(std::make_unique<MemoryByteSource>(std::move(bytes)));
    return 0;
}
