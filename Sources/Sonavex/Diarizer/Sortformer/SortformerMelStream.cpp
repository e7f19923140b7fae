#include "Sonavex/Diarizer/Sortformer/SortformerMelStream.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace sonavex {

namespace {

constexpr std::int64_t leadingZeros = 256;  // half the FFT: the centred analysis's padding
constexpr std::int64_t stride = SortformerConfig::melStride;
constexpr std::int64_t window = SortformerConfig::melWindow;
constexpr std::int64_t bands = SortformerConfig::melFeatures;

}  // namespace

SortformerMelStream::SortformerMelStream() {
    reset();
}

void SortformerMelStream::reset() {
    audioBuffer_.clear();
    audioBuffer_.insert(audioBuffer_.end(), leadingZeros, 0.0f);
    lastAudioSample_ = 0;
    framesEmitted_ = 0;
    realSamplesReceived_ = 0;
    closed_ = false;
    warnedDroppedAudio_ = false;
}

bool SortformerMelStream::firstDropSinceClosed() {
    const bool first = closed_ && !warnedDroppedAudio_;
    warnedDroppedAudio_ = warnedDroppedAudio_ || closed_;
    return first;
}

void SortformerMelStream::add(std::span<const float> samples, std::vector<float>& features) {
    if (closed_) {
        return;
    }
    audioBuffer_.insert(audioBuffer_.end(), samples.begin(), samples.end());
    realSamplesReceived_ += static_cast<std::int64_t>(samples.size());
    // Frame t is centred on real sample 160 t and needs real samples up to 160 t + 200.
    if (realSamplesReceived_ < window / 2) {
        return;
    }
    const std::int64_t ready = (realSamplesReceived_ - window / 2) / stride + 1 - framesEmitted_;
    if (ready > 0) {
        emit(ready, features);
    }
}

void SortformerMelStream::close(std::vector<float>& features) {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (realSamplesReceived_ <= 0) {
        return;
    }
    const std::int64_t total = (realSamplesReceived_ + 2 * leadingZeros - window) / stride + 1;
    const std::int64_t missing = total - framesEmitted_;
    if (missing <= 0) {
        return;
    }
    // x × 0.97^(i + 1): after pre-emphasis exactly the zeros a centred analysis pads with.
    const float last = audioBuffer_.empty() ? 0.0f : audioBuffer_.back();
    const float preemphasis = AudioMelSpectrogram::defaultPreemph;
    float value = last;
    for (std::int64_t i = 0; i < leadingZeros; ++i) {
        value *= preemphasis;
        audioBuffer_.push_back(value);
    }
    emit(missing, features);
}

void SortformerMelStream::emit(std::int64_t frames, std::vector<float>& features) {
    const auto computed = melSpectrogram_.computeFlatTransposed(
        audioBuffer_, lastAudioSample_, AudioMelSpectrogram::PaddingMode::prePadded, frames);
    features.insert(features.end(), computed.mel.begin(), computed.mel.begin() + frames * bands);
    const auto consumed = std::min(frames * stride, static_cast<std::int64_t>(audioBuffer_.size()));
    if (consumed > 0) {
        lastAudioSample_ = audioBuffer_[static_cast<std::size_t>(consumed - 1)];
        audioBuffer_.erase(audioBuffer_.begin(), audioBuffer_.begin() + consumed);
    }
    framesEmitted_ += frames;
}

}  // namespace sonavex
