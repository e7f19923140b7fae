#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/SampleRateConverter.h"
#include "Platform/Files/FileHandle.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/DiskBackedAudioSampleSource.h"
#include "Sonavex/Shared/FrameEnergy.h"

namespace sonavex {

// Makes disk-backed sample sources from audio files: the file is converted piece by piece
// to mono float32 at the requested rate into a temporary file, which is then mapped, so
// that neither the decoded nor the converted audio is ever held in memory whole. The energy
// of each recognizer frame (ASRConstants::samplesPerEncoderFrame samples) is measured as
// the samples are written, and the source carries it.
class AudioSourceFactory {
  public:
    struct DiskBackedSource {
        DiskBackedAudioSampleSource source;
        // Seconds spent preparing the source.
        double loadDuration;
    };

    // Throws AudioSourceError. A failed creation leaves no temporary file behind.
    DiskBackedSource makeDiskBackedSource(const std::filesystem::path& url,
                                          int targetSampleRate) const;
    // The same for a file already opened, for instance one read from memory.
    DiskBackedSource makeDiskBackedSource(platform::audio::AudioFile audioFile,
                                          int targetSampleRate) const;

  private:
    static std::filesystem::path makeTemporaryURL();
    DiskBackedSource create(const std::function<platform::audio::AudioFile()>& openFile,
                            int targetSampleRate) const;
    std::int64_t streamConvert(platform::audio::AudioFile& audioFile,
                               platform::audio::SampleRateConverter& converter,
                               platform::files::FileHandle& handle, FrameEnergyMeter& meter) const;

    AppLogger logger{"AudioSourceFactory"};
};

}  // namespace sonavex
