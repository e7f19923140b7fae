#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/DSP/PowerFilterbank.h"

namespace sonavex {

// The normalised log-mel features the Cohere encoder reads: pre-emphasis, centred frames
// padded with zeros, a symmetric Hann window, DFT magnitudes raised to a power, Slaney mel
// filters, a natural logarithm with an additive guard, per-band mean and variance
// normalisation over the frames that hold audio, and zeroed frames after them.
//
// The window, the filter bank and the transform are built once. compute() reads them and keeps
// the transforms of finished calls for the next ones, each serving one call at a time, so one
// front end may serve several threads at once and a call never pays for a transform's setup
// after the first.
class CohereMelSpectrogram {
  public:
    // Every field is the caller's to set; the Cohere models' values are in CohereAsrConfig.
    struct Config {
        int sampleRate = 0;
        // Length of the Hann window in samples; also sets the FFT size.
        int winLength = 0;
        // Samples between frame starts; at least 1.
        int hopLength = 0;
        int nMels = 0;
        float fMin = 0;
        float fMax = 0;
        // 0 turns pre-emphasis off.
        float preemph = 0;
        // The exponent of each magnitude (2: the power spectrum).
        float magPower = 0;
        // Added to every mel energy before the logarithm.
        float logZeroGuard = 0;
        // Added to the standard deviation in the normalisation.
        float cmvnEpsilon = 0;
    };

    struct Output {
        // nMels rows (bands) of the same number of frames.
        std::vector<std::vector<float>> mel;
        // Leading frames that hold audio (samples / hop); the frames after them are zero.
        std::int64_t validFrames = 0;
    };

    struct Padded {
        std::vector<std::vector<float>> mel;
        std::int64_t featureLength = 0;
    };

    // Throws std::invalid_argument for a hop below 1, and std::runtime_error "vDSP.FFT setup
    // failed for n=" and the FFT size when the transform cannot be set up.
    explicit CohereMelSpectrogram(Config config);

    const Config& config() const { return config_; }
    // The smallest power of two, from 2, that holds the window; 1 for a window below 2.
    std::size_t nFFT() const { return nFFT_; }
    // The window centred in nFFT zeros.
    const std::vector<float>& paddedWindow() const { return paddedWindow_; }
    // nMels rows of nFFT / 2 + 1 weights.
    const std::vector<std::vector<float>>& melFilter() const { return melFilter_; }

    // The features of the samples: (N + 2 × (nFFT / 2) − nFFT) / hop + 1 frames, the first N /
    // hop of them normalised when there are more than one, the rest zero. No sample outside
    // the padded audio is ever read.
    Output compute(std::span<const float> audio) const;

    // max(0, samples) / hop.
    std::int64_t validFrameCount(std::int64_t samples) const;

    // Every row cut or zero-padded to `fixedFrames`, with min(validFrames, fixedFrames); an
    // empty `mel` comes back as it is with 0.
    static Padded padOrTruncate(std::vector<std::vector<float>> mel, std::int64_t validFrames,
                                std::int64_t fixedFrames);

    // Slaney-style triangles, area-normalised, in 32-bit floats: nMels rows of nFFT / 2 + 1.
    static std::vector<std::vector<float>> slaneyMelFilter(int sampleRate, std::size_t nFFT,
                                                           int nMels, float fMin, float fMax);

    // The symmetric Hann window, in 32-bit floats with 2π as 6.2831855; length 1 is {0}.
    static std::vector<float> hannWindow(int length);

  private:
    struct Workspace;
    struct IdleWorkspaces;

    std::unique_ptr<Workspace> takeWorkspace() const;
    void returnWorkspace(std::unique_ptr<Workspace> workspace) const;
    // The spectra of one batch through the filters and the logarithm into the workspace's
    // energies, filter-major.
    void logMelEnergies(Workspace& workspace) const;

    Config config_;
    std::size_t nFFT_;
    std::vector<float> paddedWindow_;
    // Where the window is nonzero in a frame; the rest of every frame stays zero.
    std::size_t windowBegin_ = 0;
    std::size_t windowEnd_ = 0;
    std::vector<std::vector<float>> melFilter_;
    platform::dsp::PowerFilterbank filterbank_;
    std::shared_ptr<IdleWorkspaces> idle_;
};

}  // namespace sonavex
