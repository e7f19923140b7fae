/*
 * Fills fixed-size model inputs from clips and masks of other lengths. The audio and its mask are
 * both extended by repeatPrefix(), and validMaskFrames() translates the clip's length into the
 * mask's repeat length so that the two stay in step.
 */
#include "Sonavex/Diarizer/Extraction/WaveformLooping.h"

#include <algorithm>

namespace sonavex {

void repeatPrefix(std::span<float> row, std::size_t prefix) {
    if (prefix == 0) {
        return;
    }
    std::size_t filled = prefix;
    while (filled < row.size()) {
        // The copied block doubles until the remainder is smaller: a prefix of 3 in a row of 10
        // grows to 6, then the last 4 are copied.
        const std::size_t copied = std::min(row.size() - filled, filled);
        std::copy_n(row.begin(), copied, row.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += copied;
    }
}

void fillLoopedWaveform(std::span<const float> audio, std::span<float> waveform,
                        std::int64_t rowLength) {
    const std::size_t copied = std::min(audio.size(), waveform.size());
    std::copy_n(audio.begin(), copied, waveform.begin());
    const auto row = static_cast<std::size_t>(
        std::clamp<std::int64_t>(rowLength, 0, static_cast<std::int64_t>(waveform.size())));
    if (copied >= 1 && copied < row) {
        repeatPrefix(waveform.first(row), copied);
    }
}

std::int64_t validMaskFrames(std::int64_t frames, std::int64_t samples, std::int64_t rowLength) {
    if (frames <= 0 || samples <= 0 || rowLength <= 0) {
        return 0;
    }
    // A clip as long as a row covers every frame; shorter ones keep the product in range.
    if (samples >= rowLength) {
        return frames;
    }
    // Adding half a row rounds to the nearest frame: 100 frames and 40,000 samples in a row of
    // 160,000 give 4,080,000 ÷ 160,000, so 25.
    return std::min(frames, (frames * samples + rowLength / 2) / rowLength);
}

void fillLoopedMask(std::span<const float> mask, std::int64_t validFrames, std::span<float> row) {
    const auto valid = static_cast<std::size_t>(
        std::clamp<std::int64_t>(validFrames, 0, static_cast<std::int64_t>(mask.size())));
    if (valid == 0) {
        return;
    }
    std::copy_n(mask.begin(), valid, row.begin());
    repeatPrefix(row.first(mask.size()), valid);
}

}  // namespace sonavex
