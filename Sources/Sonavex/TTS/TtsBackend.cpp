/*
 * Backs allCases<TtsBackend>() with a constant array in declaration order; a new enumerator must
 * be added here by hand, since the deduced array size flags no omission.
 */
#include "Sonavex/TTS/TtsBackend.h"

#include <array>

namespace sonavex {

namespace {

constexpr std::array backendCases = {
    TtsBackend::pocketTts,   TtsBackend::rovizeRud,  TtsBackend::styletts2,
    TtsBackend::supertonic3, TtsBackend::luxtts,     TtsBackend::neuTts,
    TtsBackend::tessaro,     TtsBackend::chatterbox, TtsBackend::chatterboxNano,
    TtsBackend::corvina,
};

}  // namespace

template <>
std::span<const TtsBackend> allCases<TtsBackend>() {
    return backendCases;
}

}  // namespace sonavex
