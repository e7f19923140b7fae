#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/DSP/DFT.h"
#include "Sonavex/Shared/LogMelFeaturesError.h"

namespace sonavex {

// The engine's log-mel front end: 16 kHz mono float samples in, log-mel feature frames out,
// through pre-emphasis, zero padding, a Hann window, a complex DFT, the power spectrum, a
// Slaney-scale mel filterbank with area normalisation and a floored natural logarithm. Each
// model's owner builds one with the values its model was trained with.
//
// The flat methods reuse the object's scratch buffers, so one instance serves one flat call at
// a time; `compute`, `getFilterbank` and `getHannWindow` only read fixed state.
class AudioMelSpectrogram {
  public:
    enum class PaddingMode {
        center,     // nFFT/2 zeros on each side before framing
        prePadded,  // the caller has already padded
    };

    enum class LogFloorMode {
        additive,  // log(value + floor)
        clamped,   // log(max(value, floor))
    };

    static constexpr float defaultPreemph = 0.97f;

    struct Configuration {
        std::int64_t sampleRate = 16000;
        std::int64_t nMels = 128;
        std::int64_t nFFT = 512;
        std::int64_t hopLength = 160;
        std::int64_t winLength = 400;
        float preemph = defaultPreemph;
        // Frame-count multiple of the flat outputs; values below 2 mean 1.
        std::int64_t padTo = 1;
        float logFloor = 5.9604645e-8f;  // 2^-24
        LogFloorMode logFloorMode = LogFloorMode::additive;
        bool windowPeriodic = false;
    };

    // A batch of one: mel[0] holds nMels rows of melLength values.
    struct Features {
        std::vector<std::vector<std::vector<float>>> mel;
        std::int64_t melLength = 0;
    };

    // One flat array of nMels x numFrames values; melLength frames are computed and the rest,
    // up to numFrames (a multiple of padTo), are 0.
    struct FlatFeatures {
        std::vector<float> mel;
        std::int64_t melLength = 0;
        std::int64_t numFrames = 0;
    };

    // Throws AudioMelSpectrogramError when the sample rate, band count, FFT size, hop or window
    // cannot be honoured (a window longer than the FFT, a hop below 1, ...).
    AudioMelSpectrogram();
    explicit AudioMelSpectrogram(const Configuration& configuration);

    // Frames from the start of the audio without padding or pre-emphasis, the window at the
    // start of each transform frame. Allocates per frame: the simple, slow path.
    Features compute(std::span<const float> audio) const;

    // Band-major (band m, frame t at m * numFrames + t), centre-padded, pre-emphasised with
    // `lastAudioSample` as the sample before `audio`.
    FlatFeatures computeFlat(std::span<const float> audio, float lastAudioSample = 0.0f);

    // Frame-major (frame t, band m at t * nMels + m). With an expected frame count, exactly that
    // many frames are computed, frames past the audio included.
    FlatFeatures computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0.0f,
                                       PaddingMode paddingMode = PaddingMode::center,
                                       std::optional<std::int64_t> expectedFrameCount = {});

    const std::vector<std::vector<float>>& getFilterbank() const { return melFilterbank_; }
    const std::vector<float>& getHannWindow() const { return hannWindow_; }
    std::int64_t nFFT() const { return nFFT_; }
    std::int64_t hopLength() const { return hopLength_; }
    std::int64_t winLength() const { return winLength_; }

    static std::vector<float> createHannWindow(std::int64_t length, bool periodic);
    // nMels rows of nFFT/2 + 1 weights.
    static std::vector<std::vector<float>> createMelFilterbank(std::int64_t nFFT,
                                                               std::int64_t nMels,
                                                               std::int64_t sampleRate, float fMin,
                                                               float fMax);

  private:
    enum class Layout { bandMajor, frameMajor };

    // The bins where a filter's weights are not zero: each triangle spans a few bins only.
    struct Band {
        std::size_t firstBin = 0;
        std::size_t binCount = 0;
    };

    FlatFeatures computeFlatFrames(std::span<const float> audio, float lastAudioSample,
                                   PaddingMode paddingMode,
                                   std::optional<std::int64_t> expectedFrameCount, Layout layout);
    std::vector<float> preEmphasizedAndPadded(std::span<const float> audio, float lastAudioSample,
                                              std::size_t padding) const;
    void computePowerSpectrumInPlace();
    // Mel energies of `Frames` power spectra held bin-major (bin k of frame b at
    // power[k * Frames + b]), written band-major (band m of frame b at energies[m * Frames + b]).
    template <std::size_t Frames>
    void applyMelFilterbank(const float* power, float* energies) const;
    // The natural logarithm with the floor, in place.
    void applyLogarithm(std::span<float> energies) const;
    FlatFeatures emptyFlatFeatures() const;

    std::int64_t nFFT_;
    std::int64_t hopLength_;
    std::int64_t winLength_;
    float preemph_;
    float logFloor_;
    LogFloorMode logFloorMode_;
    std::int64_t nMels_;
    std::int64_t padTo_;
    std::vector<float> hannWindow_;
    std::vector<std::vector<float>> melFilterbank_;
    std::vector<Band> melBands_;
    platform::dsp::DFT fftSetup_;

    // Scratch of the flat methods. imagIn_ stays zero: the transform never writes its input.
    std::vector<float> realIn_;
    std::vector<float> imagIn_;
    std::vector<float> realOut_;
    std::vector<float> imagOut_;
    std::vector<float> powerSpectrum_;
    // A block of frames goes through the filterbank and the logarithm together: the power
    // spectra bin-major, the energies band-major, both framesPerBlock wide.
    std::vector<float> powerBlock_;
    std::vector<float> energyBlock_;
};

}  // namespace sonavex
