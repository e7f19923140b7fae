/*
 * Classifies a sound source by its server properties, returning at the first rule that matches.
 * Property values and the port text are lower-cased first, so the comparisons ignore case. The
 * order of the rules carries the meaning: a source can satisfy several of them, and the earlier
 * one wins.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioTransport.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform::audiocapture {

namespace {

// A missing key gives an empty string, the same as an empty value; the rules below rely on this
// and need no separate check. Only the value is lower-cased, the key must match exactly.
std::string property(const PulseAudioSourceFacts& source, const std::string& key) {
    const auto found = source.properties.find(key);
    if (found == source.properties.end()) {
        return {};
    }
    std::string value = found->second;
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TransportKind transportKind(const PulseAudioSourceFacts& source) {
    const std::string deviceClass = property(source, "device.class");
    const std::string api = property(source, "device.api");
    const std::string bus = property(source, "device.bus");
    const std::string formFactor = property(source, "device.form_factor");
    // The space keeps a match from spanning the end of the port and the start of the profile name.
    // The port comes in as the server wrote it, hence the lower-casing of the whole.
    std::string port = source.activePort + " " + property(source, "device.profile.name");
    std::transform(port.begin(), port.end(), port.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    // What is no microphone at all comes first: a monitor may sit on a USB card.
    if (source.isMonitor || deviceClass == "monitor") {
        return TransportKind::virtualDevice;
    }
    if (bus == "bluetooth" || api.starts_with("bluez")) {
        return TransportKind::bluetooth;
    }
    if (source.isNetwork || source.properties.contains("tunnel.remote.server") ||
        bus == "network" || api == "rtp" || api == "raop") {
        // RAOP is the protocol of AirPlay audio, so it is singled out from the other network
        // sources.
        return api == "raop" ? TransportKind::airPlay : TransportKind::network;
    }
    if (bus == "usb") {
        return TransportKind::usb;
    }
    if (bus == "firewire" || bus == "ieee1394") {
        return TransportKind::fireWire;
    }
    if (bus == "thunderbolt") {
        return TransportKind::thunderbolt;
    }
    // Display audio rides on the graphics card's PCI function, so the port decides first.
    if (contains(port, "hdmi")) {
        return TransportKind::hdmi;
    }
    if (contains(port, "displayport")) {
        return TransportKind::displayPort;
    }
    // Tested before the bus: a PCI card whose form factor is "internal" is built in, the same card
    // without a form factor is pci, and with an "hdmi-output-0" port it has already returned hdmi.
    if (formFactor == "internal") {
        return TransportKind::builtIn;
    }
    if (bus == "pci") {
        return TransportKind::pci;
    }
    if (bus == "isa" || bus == "platform") {
        return TransportKind::builtIn;
    }
    // Null, remapped and filtered sources have no hardware behind them.
    if (deviceClass == "abstract" || deviceClass == "filter" || api.empty()) {
        return TransportKind::virtualDevice;
    }
    return TransportKind::unknown;
}

}  // namespace platform::audiocapture
