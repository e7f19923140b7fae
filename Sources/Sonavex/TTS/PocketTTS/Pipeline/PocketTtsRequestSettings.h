#pragma once

#include <cstdint>
#include <optional>

// What every Pocket synthesis request checks or settles before it makes anything.
namespace sonavex::PocketTtsSynthesizer {

// Throws processingFailed "PocketTTS temperature must be a finite number of at least 0, got {t}"
// for NaN, an infinity or a negative temperature, which would turn the noise into NaN.
void requireUsableTemperature(float temperature);

// The seed, or a 64-bit value from the system's random source when there is none.
std::uint64_t seedOrSystemRandom(std::optional<std::uint64_t> seed);

}  // namespace sonavex::PocketTtsSynthesizer
