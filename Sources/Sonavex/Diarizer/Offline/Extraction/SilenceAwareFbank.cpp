#include "Sonavex/Diarizer/Offline/Extraction/SilenceAwareFbank.h"

#include <algorithm>

namespace sonavex::SilenceAwareFbank {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t frameShift = 160;
constexpr std::int64_t frameLength = 400;
// The largest length both frame figures are whole multiples of.
constexpr std::int64_t blockLength = 80;

// Every element of a float32 array in logical order: the storage itself when it is packed,
// else a copy gathered through the strides into `gathered`.
std::span<const float> logicalValues(const MLMultiArray& array, std::vector<float>& gathered) {
    const float* data = array.data<float>();
    if (array.isContiguous()) {
        return {data, static_cast<std::size_t>(array.count())};
    }
    gathered.resize(static_cast<std::size_t>(array.count()));
    for (std::int64_t i = 0; i < array.count(); ++i) {
        gathered[static_cast<std::size_t>(i)] = data[array.storageOffset(i)];
    }
    return gathered;
}

}  // namespace

std::vector<bool> silentFrames(std::span<const float> audio, std::int64_t frameCount) {
    // Frame starts and lengths are whole numbers of 80-sample blocks, so a frame is silent
    // exactly when none of its (up to five) blocks holds a sound. NaN != 0 holds, so NaN counts
    // as a sound; −0.0 == 0.0, so it does not.
    const auto length = static_cast<std::int64_t>(audio.size());
    const std::int64_t blocks = (length + blockLength - 1) / blockLength;
    std::vector<char> sounding(static_cast<std::size_t>(blocks), 0);
    for (std::int64_t block = 0; block < blocks; ++block) {
        const auto first = block * blockLength;
        const auto last = std::min(first + blockLength, length);
        for (auto k = first; k < last; ++k) {
            if (audio[static_cast<std::size_t>(k)] != 0.0f) {
                sounding[static_cast<std::size_t>(block)] = 1;
                break;
            }
        }
    }
    std::vector<bool> silent(static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0)));
    for (std::int64_t n = 0; n < frameCount; ++n) {
        const auto firstBlock = std::min(n * (frameShift / blockLength), blocks);
        const auto endBlock = std::min(firstBlock + frameLength / blockLength, blocks);
        bool quiet = true;
        for (auto block = firstBlock; block < endBlock && quiet; ++block) {
            quiet = sounding[static_cast<std::size_t>(block)] == 0;
        }
        silent[static_cast<std::size_t>(n)] = quiet;
    }
    return silent;
}

void recenterOnSignal(MLMultiArray& features, const MLMultiArray& audio) {
    if (features.dataType() != MLMultiArrayDataType::float32 ||
        audio.dataType() != MLMultiArrayDataType::float32 || features.shape().size() != 4) {
        return;
    }
    const std::int64_t bins = features.shape()[2];
    const std::int64_t frames = features.shape()[3];
    std::vector<float> gathered;
    const auto samples = logicalValues(audio, gathered);
    const auto silent = silentFrames(samples, frames);
    std::vector<std::int64_t> voiced;
    for (std::int64_t n = 0; n < frames; ++n) {
        if (!silent[static_cast<std::size_t>(n)]) {
            voiced.push_back(n);
        }
    }
    if (voiced.empty() || static_cast<std::int64_t>(voiced.size()) >= frames) {
        return;
    }
    float* data = features.data<float>();
    const std::int64_t binStride = features.strides()[2];
    const std::int64_t frameStride = features.strides()[3];
    const auto voicedCount = static_cast<float>(voiced.size());
    for (std::int64_t b = 0; b < bins; ++b) {
        float* bin = data + b * binStride;
        float sum = 0;
        for (const auto n : voiced) {
            sum += bin[n * frameStride];
        }
        const float mean = sum / voicedCount;
        for (std::int64_t n = 0; n < frames; ++n) {
            bin[n * frameStride] -= mean;
        }
    }
}

}  // namespace sonavex::SilenceAwareFbank
