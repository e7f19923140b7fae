#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Shared/LogMelFeatures.h"

namespace sonavex {

// The log-mel frames of a 24 kHz prompt recording that condition the LuxTTS decoder: 1024-sample
// periodic Hann windows every 256 samples, centred on frames whose edges are mirrored, the
// magnitude (not the power) of the unscaled transform through 100 HTK mel bands from 0 to
// 12 kHz (triangles peaking at 1, no area normalisation), floored at 1e-7, then ln.
//
// The filterbank is built once per process and shared; each extractor keeps its transform and
// scratch buffers, so one extractor serves one call at a time.
class LuxTtsMelExtractor {
  public:
    LuxTtsMelExtractor();

    // (sampleCount + 128) / 256: the frames a prompt yields, before any audio is analysed.
    static std::int64_t frameCount(std::int64_t sampleCount);

    // frameCount(audio.size()) frames of 100 values, frame-major (band m of frame t at
    // t * 100 + m). No frames below 128 samples.
    std::vector<float> extract(std::span<const float> audio);

    // The signal the frames are cut from: 512 samples of mirror image on each side, the edge
    // sample not repeated, indices clamped into the audio when it is shorter than the edge.
    // Left edge position k holds audio[min(n − 1, 512 − k)], right edge position n + 512 + k
    // holds audio[max(0, n − 2 − k)]. Written into `padded`, resized to n + 1024 values.
    static void mirrorPad(std::span<const float> audio, std::vector<float>& padded);

    // nMels rows of nFFT/2 + 1 weights: band m rises from edge m to edge m + 1 and falls to
    // edge m + 2, the nMels + 2 edges even on the HTK mel scale (2595 log10(1 + f / 700)) from
    // 0 Hz to half the rate; computed in double, a weight that is not a number becomes 0.
    static std::vector<std::vector<float>> htkMelFilterbank(int nFFT, int nMels, int sampleRate);

  private:
    AudioMelSpectrogram spectrogram_;
    std::vector<float> padded_;
};

}  // namespace sonavex
