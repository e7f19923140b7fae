#pragma once

#include <span>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The speech synthesis back ends of the engine. Cases compare and hash by the case alone.
enum class TtsBackend {
    pocketTts,       // the streaming pocket synthesizer
    rovizeRud,       // Kokoro on the Neural Engine
    styletts2,       // StyleTTS2
    supertonic3,     // Supertonic-3
    luxtts,          // LuxTTS
    neuTts,          // NeuTTS
    tessaro,         // Tessaro (VITS-style)
    chatterbox,      // Chatterbox
    chatterboxNano,  // Chatterbox Nano
    corvina,         // Corvina
};

template <>
std::span<const TtsBackend> allCases<TtsBackend>();

}  // namespace sonavex
