/*
 * Lists the audio sources and gives their names.
 */
#include "Sonavex/Shared/AudioSource.h"

namespace sonavex {

template <>
std::span<const AudioSource> allCases<AudioSource>() {
    // Static storage keeps the returned span valid after the call.
    static constexpr AudioSource cases[] = {AudioSource::microphone, AudioSource::system};
    return cases;
}

std::string_view toString(AudioSource source) {
    switch (source) {
        case AudioSource::microphone:
            return "microphone";
        case AudioSource::system:
            return "system";
    }
    // Reached only by a value outside the enumerators.
    return "microphone";
}

}  // namespace sonavex
