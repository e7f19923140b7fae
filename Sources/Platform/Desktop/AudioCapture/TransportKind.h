#pragma once

#include <string_view>

namespace platform::audiocapture {

// How an input device is attached to the machine. Wired kinds are local and quick to
// restart; wireless, network and virtual ones may come and go or hold a link open.
enum class TransportKind {
    builtIn,
    usb,
    thunderbolt,
    pci,
    fireWire,
    displayPort,
    hdmi,
    avb,
    bluetooth,
    airPlay,
    network,
    // No hardware behind it: a monitor of an output, a null or remapped source.
    virtualDevice,
    aggregate,
    unknown,
};

std::string_view toString(TransportKind kind);

}  // namespace platform::audiocapture
