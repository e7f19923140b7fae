#pragma once

#include <map>
#include <string>

#include "Platform/Desktop/AudioCapture/TransportKind.h"

namespace platform::audiocapture {

// What the sound server tells about a source (an input device): its property list
// ("device.bus", "device.api", "device.class", "device.form_factor", ...), its active port
// and its flags.
struct PulseAudioSourceFacts {
    std::map<std::string, std::string> properties;
    std::string activePort;
    // The source records what an output plays (it is that output's monitor).
    bool isMonitor = false;
    // The source lives on another machine (a tunnel or a network stream).
    bool isNetwork = false;
};

// How the source is attached: monitors and sources without hardware are virtual, Bluetooth
// and network sources are named as such, and hardware sources are named by their bus (USB,
// FireWire, Thunderbolt, PCI), their port (HDMI, DisplayPort) or their form factor (an
// internal device, or one on the system's own bus, is built in). A hardware source with
// none of these is unknown.
TransportKind transportKind(const PulseAudioSourceFacts& source);

}  // namespace platform::audiocapture
