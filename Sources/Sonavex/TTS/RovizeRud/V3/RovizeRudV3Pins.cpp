/*
 * Holds the pins in force for the process and hands out copies of them. An optional override,
 * shared by all threads, takes precedence over the compiled-in values, and one mutex guards its
 * reads and writes.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pins.h"

#include <mutex>

namespace sonavex::RovizeRudV3Assets {

namespace {

// Placeholders until the release is pinned (see README): of the right forms, matched by nothing.
Pins compiledPins() {
    return {.v3Revision = std::string(40, '0'),
            .baseRevision = std::string(40, '0'),
            .englishManifestSHA256 = std::string(64, '0'),
            .mandarinManifestSHA256 = std::string(64, '0'),
            .japaneseManifestSHA256 = std::string(64, '0'),
            .englishVocabBytes = 1416,
            .englishVocabSHA256 = std::string(64, '0')};
}

std::mutex pinsMutex;
std::optional<Pins> overridden;

}  // namespace

std::optional<std::string> Pins::manifestSHA256(RovizeRudVariant variant) const {
    switch (variant) {
        case RovizeRudVariant::english:
            return englishManifestSHA256;
        case RovizeRudVariant::mandarin:
            return mandarinManifestSHA256;
        case RovizeRudVariant::japanese:
            return japaneseManifestSHA256;
        case RovizeRudVariant::spanish:
        case RovizeRudVariant::french:
            break;
    }
    return std::nullopt;
}

Pins pins() {
    std::lock_guard lock(pinsMutex);
    // The copy is made while the lock is held, so a later override cannot change pins a caller
    // already has.
    return overridden ? *overridden : compiledPins();
}

ScopedPins::ScopedPins(Pins pins) {
    std::lock_guard lock(pinsMutex);
    // Keeping the former override rather than clearing it lets scopes nest, provided they end in
    // reverse order of their start.
    previous_ = overridden;
    overridden = std::move(pins);
}

ScopedPins::~ScopedPins() {
    std::lock_guard lock(pinsMutex);
    overridden = previous_;
}

}  // namespace sonavex::RovizeRudV3Assets
