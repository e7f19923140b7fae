#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/DSP/PowerFilterbank.h"
#include "Platform/DSP/RealDFTBatch.h"
#include "Sonavex/Shared/LogMelFeaturesError.h"

namespace sonavex {

// The engine's log-mel front end: 16 kHz mono float samples in, log-mel feature frames out,
// through pre-emphasis, zero padding, a Hann window, a real DFT, the power spectrum (or the
// magnitudes raised to another power), a Slaney-scale mel filterbank with area normalisation
// and a floored natural logarithm. Each model's owner builds one with the values its model was
// trained with. StreamingLogMel.h gives the same frames from a stream, MelBandNormalization.h
// standardises them for the encoders that read normalised features.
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
        // The filterbank's lowest and highest frequencies in Hz; no fMax is half the rate.
        float fMin = 0.0f;
        std::optional<float> fMax = std::nullopt;
        // The exponent of each transform magnitude before the filterbank: 2 sums the power
        // spectrum, 1 the magnitudes.
        float magnitudePower = 2.0f;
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
    // The same with the given weights in place of the Slaney filterbank (fMin and fMax unused),
    // for a model trained on another mel scale: nMels rows of nFFT/2 + 1 weights, taken as they
    // are. Throws AudioMelSpectrogramError as above, and invalidMelBandCount when the rows are
    // not nMels rows of that many weights.
    AudioMelSpectrogram(const Configuration& configuration,
                        std::vector<std::vector<float>> filterbankWeights);

    // Frames from the start of the audio without padding or pre-emphasis, the window at the
    // start of each transform frame. Makes its own transform on every call: the slow path.
    Features compute(std::span<const float> audio) const;

    // Band-major (band m, frame t at m * numFrames + t), centre-padded, pre-emphasised with
    // `lastAudioSample` as the sample before `audio`.
    FlatFeatures computeFlat(std::span<const float> audio, float lastAudioSample = 0.0f);

    // Frame-major (frame t, band m at t * nMels + m). With an expected frame count, exactly that
    // many frames are computed, frames past the audio included.
    FlatFeatures computeFlatTransposed(std::span<const float> audio, float lastAudioSample = 0.0f,
                                       PaddingMode paddingMode = PaddingMode::center,
                                       std::optional<std::int64_t> expectedFrameCount = {});

    // computeFlatTransposed()'s first `frameCount` frames appended to `frames`, with no padding
    // to padTo: the same values, in the caller's storage, so that a stream taking frames in
    // pieces allocates nothing once `frames` has room. Nothing for empty audio.
    void appendFlatTransposed(std::span<const float> audio, float lastAudioSample,
                              PaddingMode paddingMode, std::int64_t frameCount,
                              std::vector<float>& frames);

    const std::vector<std::vector<float>>& getFilterbank() const { return melFilterbank_; }
    const std::vector<float>& getHannWindow() const { return hannWindow_; }
    std::int64_t nFFT() const { return nFFT_; }
    std::int64_t hopLength() const { return hopLength_; }
    std::int64_t winLength() const { return winLength_; }

    // 0.5 (1 - cos(2π i / L)) with L the length (periodic) or the length - 1 (symmetric), 2π
    // as the single-precision 6.2831855; a window of one sample is 0.
    static std::vector<float> createHannWindow(std::int64_t length, bool periodic);
    // nMels rows of nFFT/2 + 1 weights: triangles between neighbouring points of nMels + 2
    // evenly spaced on the mel scale from fMin to fMax, each scaled to area 2 / (its width in
    // Hz). Widths below 1e-10 Hz count as 1e-10 Hz (and the area as 2e10), so that a band
    // with no width is zeros rather than not a number.
    static std::vector<std::vector<float>> createMelFilterbank(std::int64_t nFFT,
                                                               std::int64_t nMels,
                                                               std::int64_t sampleRate, float fMin,
                                                               float fMax);

  private:
    enum class Layout { bandMajor, frameMajor };

    // Where the frames of one call come from. The framed signal is the audio pre-emphasised
    // (the sample before it being lastAudioSample) with `padding` zeros before it and zeros
    // after it; the window of frame t covers the framed samples from t * hop + firstSample on
    // and sits at windowPosition in the transform frame.
    struct Framing {
        std::span<const float> audio;
        float lastAudioSample = 0.0f;
        float preemphasis = 0.0f;
        std::int64_t padding = 0;
        std::int64_t firstSample = 0;
        std::size_t windowPosition = 0;
    };

    // What a block of frames goes through together: the transform, then the filterbank and
    // the logarithm across the block's frames in vector registers while the block stays in the
    // processor's cache. The energies are band-major, transform.frameCount() values per band;
    // `edge` holds the framed samples of a window that reaches past the audio.
    // `raised` and `zeros` serve a magnitude power other than 2: each magnitude raised to half
    // the power beside zero imaginary parts, whose power the filterbank then sums.
    struct BlockWorkspace {
        platform::dsp::RealDFTBatch transform;
        std::vector<float> energies;
        std::vector<float> edge;
        std::vector<float> raised;
        std::vector<float> zeros;
    };

    BlockWorkspace makeWorkspace() const;
    // Runs frames 0 ... frameCount - 1 through the workspace a block at a time and hands each
    // block's log-mel values to place(firstFrame, frameCount, energies).
    template <typename Place>
    void computeBlocks(BlockWorkspace& workspace, const Framing& framing, std::int64_t frameCount,
                       Place&& place) const;
    // Writes frame t's pre-emphasised, windowed samples at `windowed`.
    void windowFrame(const Framing& framing, std::int64_t t, float* windowed,
                     std::vector<float>& edge) const;
    Framing framingFor(std::span<const float> audio, float lastAudioSample,
                       PaddingMode paddingMode) const;
    // Frames 0 ... frameCount - 1, frame-major, appended to `frames`.
    void appendFrameMajor(const Framing& framing, std::int64_t frameCount,
                          std::vector<float>& frames);
    FlatFeatures computeFlatFrames(std::span<const float> audio, float lastAudioSample,
                                   PaddingMode paddingMode,
                                   std::optional<std::int64_t> expectedFrameCount, Layout layout);
    // The transformed block through the filterbank into the workspace's energies.
    void filterBlock(BlockWorkspace& workspace) const;
    // The natural logarithm with the floor, in place.
    void applyLogarithm(std::span<float> energies) const;
    FlatFeatures emptyFlatFeatures() const;

    std::int64_t nFFT_;
    std::int64_t hopLength_;
    std::int64_t winLength_;
    float preemph_;
    float logFloor_;
    LogFloorMode logFloorMode_;
    float magnitudePower_;
    std::int64_t nMels_;
    std::int64_t padTo_;
    std::vector<float> hannWindow_;
    std::vector<std::vector<float>> melFilterbank_;
    platform::dsp::PowerFilterbank filterbank_;

    // Scratch of the flat methods, kept across calls.
    BlockWorkspace workspace_;
};

}  // namespace sonavex
