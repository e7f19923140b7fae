/*
 * Lists the initialization modes and gives their names; a new mode has to be added to both by
 * hand.
 */
#include "Sonavex/Diarizer/Clustering/SpeakerInitializationMode.h"

namespace sonavex {

template <>
std::span<const SpeakerInitializationMode> allCases<SpeakerInitializationMode>() {
    // Static storage keeps the returned span valid after the call.
    static constexpr SpeakerInitializationMode cases[] = {
        SpeakerInitializationMode::reset, SpeakerInitializationMode::merge,
        SpeakerInitializationMode::overwrite, SpeakerInitializationMode::skip};
    return cases;
}

std::string_view toString(SpeakerInitializationMode mode) {
    switch (mode) {
        case SpeakerInitializationMode::reset:
            return "reset";
        case SpeakerInitializationMode::merge:
            return "merge";
        case SpeakerInitializationMode::overwrite:
            return "overwrite";
        case SpeakerInitializationMode::skip:
            return "skip";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "reset";
}

}  // namespace sonavex
