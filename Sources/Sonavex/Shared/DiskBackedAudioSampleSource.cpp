#include "Sonavex/Shared/DiskBackedAudioSampleSource.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace sonavex {

// The bytes read from the file since its pages were last released. Once they reach the
// budget, the stretch of the file they lie in is due for release: a long recording read
// window by window then keeps only a few megabytes of itself resident, and the pages of a
// window read again are simply read in from the file again.
class DiskBackedAudioSampleSource::ReadStretch {
  public:
    static constexpr std::size_t budgetBytes = 8 * 1024 * 1024;

    // Notes a read of [offset, offset + length); gives the stretch to release, as its first
    // and end byte, when the budget is spent.
    std::optional<std::pair<std::size_t, std::size_t>> noteRead(std::size_t offset,
                                                                std::size_t length) {
        std::lock_guard lock(mutex_);
        first_ = std::min(first_, offset);
        end_ = std::max(end_, offset + length);
        readBytes_ += length;
        if (readBytes_ < budgetBytes) {
            return std::nullopt;
        }
        const std::pair stretch{first_, end_};
        first_ = std::numeric_limits<std::size_t>::max();
        end_ = 0;
        readBytes_ = 0;
        return stretch;
    }

  private:
    std::mutex mutex_;
    std::size_t first_ = std::numeric_limits<std::size_t>::max();
    std::size_t end_ = 0;
    std::size_t readBytes_ = 0;
};

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(
    platform::system::MappedFile mappedData, std::filesystem::path fileURL,
    std::shared_ptr<const FrameEnergy> frameEnergy)
    : mappedData_(std::move(mappedData)),
      readStretch_(std::make_shared<ReadStretch>()),
      fileURL_(std::move(fileURL)),
      sampleCount_(static_cast<std::int64_t>(mappedData_.size()) / floatStride_),
      frameEnergy_(std::move(frameEnergy)) {}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                              std::int64_t count) const {
    const std::int64_t copied =
        copyWindow(mappedData_.bytes().data(), sampleCount_, destination, offset, count);
    if (copied > 0) {
        const std::int64_t start = std::max<std::int64_t>(offset, 0);
        if (const auto stretch =
                readStretch_->noteRead(static_cast<std::size_t>(start * floatStride_),
                                       static_cast<std::size_t>(copied * floatStride_))) {
            mappedData_.releaseResidentPages(stretch->first, stretch->second - stretch->first);
        }
    }
}

void DiskBackedAudioSampleSource::cleanup() const {
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

}  // namespace sonavex
