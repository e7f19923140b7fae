/*
 * Maps each transport kind to a short fixed English name through a single switch.
 */
#include "Platform/Desktop/AudioCapture/TransportKind.h"

namespace platform::audiocapture {

// The views point at string literals, so they stay valid for the whole run and callers need not
// copy them.
std::string_view toString(TransportKind kind) {
    // No default label, so compilers that check enum switches can warn when a new kind lacks a
    // case.
    switch (kind) {
        case TransportKind::builtIn:
            return "built-in";
        case TransportKind::usb:
            return "USB";
        case TransportKind::thunderbolt:
            return "Thunderbolt";
        case TransportKind::pci:
            return "PCI";
        case TransportKind::fireWire:
            return "FireWire";
        case TransportKind::displayPort:
            return "DisplayPort";
        case TransportKind::hdmi:
            return "HDMI";
        case TransportKind::avb:
            return "AVB";
        case TransportKind::bluetooth:
            return "Bluetooth";
        case TransportKind::airPlay:
            return "AirPlay";
        case TransportKind::network:
            return "network";
        case TransportKind::virtualDevice:
            return "virtual";
        case TransportKind::aggregate:
            return "aggregate";
        case TransportKind::unknown:
            return "unknown";
    }
    // Reached only by a value outside the enumerators, such as static_cast<TransportKind>(99);
    // without it, control would run off the end, which is undefined behaviour.
    return "unknown";
}

}  // namespace platform::audiocapture
