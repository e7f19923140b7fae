#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sonavex {

// The normalised log-mel features the Cohere encoder reads: the engine's log-mel analysis
// (AudioMelSpectrogram: pre-emphasis, centred frames padded with zeros, a symmetric Hann
// window, transform magnitudes raised to a power, Slaney mel filters, a natural logarithm with
// an additive guard) of the frames that hold audio, each band normalised over them to mean 0
// and deviation 1 (MelBandNormalization.h), and zeroed frames after them.
//
// compute() may be called from several threads at once; the calls share one analysis, whose
// transforms run one call at a time.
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

    // Throws std::invalid_argument for a hop below 1, std::runtime_error "vDSP.FFT setup failed
    // for n=" and the FFT size when the transform cannot be set up, and AudioMelSpectrogramError
    // for settings the analysis cannot honour (no bands, no sample rate).
    explicit CohereMelSpectrogram(Config config);
    CohereMelSpectrogram(CohereMelSpectrogram&&) noexcept;
    ~CohereMelSpectrogram();

    const Config& config() const { return config_; }
    // The smallest power of two, from 2, that holds the window; 1 for a window below 2.
    std::size_t nFFT() const { return nFFT_; }
    // The window centred in nFFT zeros.
    const std::vector<float>& paddedWindow() const { return paddedWindow_; }
    // nMels rows of nFFT / 2 + 1 weights.
    const std::vector<std::vector<float>>& melFilter() const;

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

  private:
    struct Analysis;

    Config config_;
    std::size_t nFFT_;
    std::vector<float> paddedWindow_;
    std::unique_ptr<Analysis> analysis_;
};

}  // namespace sonavex
