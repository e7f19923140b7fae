#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/System/MappedFile.h"
#include "Sonavex/Shared/AudioSampleSource.h"

namespace sonavex {

// Samples in a temporary file of raw native-endian mono floats, mapped into memory.
// Copies share the mapping. The owner calls cleanup() once after its last read.
// Reading does not fill the process's memory with the recording: every few megabytes read,
// the pages they came from are released again.
class DiskBackedAudioSampleSource final : public AudioSampleSource {
  public:
    // `frameEnergy` is what the maker measured of the samples as it wrote them, when it did.
    DiskBackedAudioSampleSource(platform::system::MappedFile mappedData,
                                std::filesystem::path fileURL,
                                std::shared_ptr<const FrameEnergy> frameEnergy = nullptr);

    const platform::system::MappedFile& mappedData() const { return mappedData_; }
    // Bytes per sample.
    std::int64_t floatStride() const { return floatStride_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    // The mapped bytes ÷ 4; a trailing partial sample is ignored.
    std::int64_t sampleCount() const override { return sampleCount_; }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;
    const FrameEnergy* measuredFrameEnergy() const override { return frameEnergy_.get(); }

    // Deletes the temporary file; a file that cannot be removed is left silently.
    void cleanup() const;

  private:
    class ReadStretch;

    platform::system::MappedFile mappedData_;
    // What copies of this source have read since its pages were last released.
    std::shared_ptr<ReadStretch> readStretch_;
    std::int64_t floatStride_ = sizeof(float);
    std::filesystem::path fileURL_;
    std::int64_t sampleCount_;
    std::shared_ptr<const FrameEnergy> frameEnergy_;
};

}  // namespace sonavex
