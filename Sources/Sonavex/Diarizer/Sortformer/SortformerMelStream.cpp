#include "Sonavex/Diarizer/Sortformer/SortformerMelStream.h"

namespace sonavex {

// The diarizer's own front end: the default analysis (512-point FFT, hop 160, symmetric
// 400-sample Hann window, 128 bands, pre-emphasis 0.97, log(x + 2^-24)).
SortformerMelStream::SortformerMelStream()
    : mel_({}, StreamingLogMel::Readiness::window), position_(mel_.start()) {}

void SortformerMelStream::reset() {
    mel_.reset(position_);
    warnedDroppedAudio_ = false;
}

bool SortformerMelStream::firstDropSinceClosed() {
    const bool first = isClosed() && !warnedDroppedAudio_;
    warnedDroppedAudio_ = warnedDroppedAudio_ || isClosed();
    return first;
}

void SortformerMelStream::add(std::span<const float> samples, std::vector<float>& features) {
    if (isClosed()) {
        return;
    }
    mel_.accept(position_, samples);
    mel_.takeReady(position_, features);
}

void SortformerMelStream::close(std::vector<float>& features) {
    if (isClosed()) {
        return;
    }
    mel_.finish(position_);
    mel_.takeReady(position_, features);
}

}  // namespace sonavex
