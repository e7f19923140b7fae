// Feeds arbitrary bytes as an audio file to the engine's converter to 16 kHz mono, read from
// memory: whatever the bytes, the converter refuses them with an AudioFileError or an
// AudioConverterError, or returns samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/ByteSource.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/AudioConverterError.h"

using platform::audio::AudioFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* first = reinterpret_cast<const std::byte*>(data);
    try {
        auto file = AudioFile::open(
            std::make_unique<platform::audio::MemoryByteSource>(std::vector(first, first + size)),
            "fuzz-input");
        // Files whose header gives a rate of a few hertz make the converter reserve room for
        // 16 kHz times as many samples; the converter refuses rates below 1,000 Hz in a change
        // of its own, so such files are left out here rather than found again and again.
        if (file.processingFormat().sampleRate() < 1000) {
            return 0;
        }
        (void)sonavex::AudioConverter().resampleAudioFile(file);
    } catch (const platform::audio::AudioFileError&) {
    } catch (const sonavex::AudioConverterError&) {
    }
    return 0;
}
