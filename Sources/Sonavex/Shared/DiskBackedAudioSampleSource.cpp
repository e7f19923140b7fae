#include "Sonavex/Shared/DiskBackedAudioSampleSource.h"

#include <system_error>
#include <utility>

namespace sonavex {

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(platform::system::MappedFile mappedData,
                                                         std::filesystem::path fileURL)
    : mappedData_(std::move(mappedData)),
      fileURL_(std::move(fileURL)),
      sampleCount_(static_cast<std::int64_t>(mappedData_.size()) / floatStride_) {}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                              std::int64_t count) const {
    copyWindow(mappedData_.bytes().data(), sampleCount_, destination, offset, count);
}

void DiskBackedAudioSampleSource::cleanup() const {
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

}  // namespace sonavex
