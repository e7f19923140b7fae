/*
 * Checks how transportKind() sorts a sound source by its property list, active port and two flags,
 * without any sound server. A table pairs made-up source facts with the expected kind, and one
 * loop runs them all. Many rows carry several clues that point to different kinds, so the table
 * also fixes which clue wins.
 */
#include "Platform/Desktop/AudioCapture/PulseAudioTransport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace platform::audiocapture {
namespace {

// Only the properties are required; the defaults describe a source with no active port that is
// neither a monitor nor on the network, so a row spells out just what matters to it.
PulseAudioSourceFacts facts(std::map<std::string, std::string> properties,
                            std::string activePort = "", bool isMonitor = false,
                            bool isNetwork = false) {
    return {std::move(properties), std::move(activePort), isMonitor, isNetwork};
}

TEST(PulseAudioTransportTest, NamesTheTransportFromTheSourcesProperties) {
    struct Case {
        const char* what;
        PulseAudioSourceFacts source;
        TransportKind kind;
    };
    // Rows that share a clue show the precedence. Both the laptop microphone and the line in are
    // on a PCI bus, yet the first is builtIn by its internal form factor or port. An HDMI port or
    // DisplayPort profile outranks the PCI bus, and a monitor class outranks USB. The bus is
    // matched in either case, as "USB" shows. Missing properties mean a virtual device, while
    // hardware on a bus not known gives unknown.
    const Case cases[] = {
        {"laptop microphone",
         facts({{"device.api", "alsa"}, {"device.bus", "pci"}, {"device.form_factor", "internal"}},
               "analog-input-internal-mic"),
         TransportKind::builtIn},
        {"sound card line in",
         facts({{"device.api", "alsa"}, {"device.bus", "pci"}, {"device.class", "sound"}},
               "analog-input-linein"),
         TransportKind::pci},
        {"USB headset",
         facts({{"device.api", "alsa"}, {"device.bus", "USB"}, {"device.form_factor", "headset"}}),
         TransportKind::usb},
        {"FireWire interface", facts({{"device.api", "alsa"}, {"device.bus", "firewire"}}),
         TransportKind::fireWire},
        {"Thunderbolt dock", facts({{"device.api", "alsa"}, {"device.bus", "thunderbolt"}}),
         TransportKind::thunderbolt},
        {"HDMI capture on a PCI card",
         facts({{"device.api", "alsa"}, {"device.bus", "pci"}}, "hdmi-input-0"),
         TransportKind::hdmi},
        {"DisplayPort profile",
         facts({{"device.api", "alsa"},
                {"device.bus", "pci"},
                {"device.profile.name", "displayport-stereo"}}),
         TransportKind::displayPort},
        {"system-on-chip codec", facts({{"device.api", "alsa"}, {"device.bus", "platform"}}),
         TransportKind::builtIn},
        {"Bluetooth headset (PulseAudio)",
         facts({{"device.api", "bluez"},
                {"device.bus", "bluetooth"},
                {"device.form_factor", "headset"}}),
         TransportKind::bluetooth},
        {"Bluetooth headset (PipeWire)", facts({{"device.api", "bluez5"}}),
         TransportKind::bluetooth},
        {"tunnel to another machine",
         facts({{"device.class", "sound"}, {"tunnel.remote.server", "tcp:host"}}),
         TransportKind::network},
        {"network flag", facts({{"device.api", "alsa"}}, "", false, true), TransportKind::network},
        {"monitor of a USB output",
         facts({{"device.api", "alsa"}, {"device.bus", "usb"}, {"device.class", "monitor"}}),
         TransportKind::virtualDevice},
        {"monitor by flag", facts({{"device.api", "alsa"}}, "", true, false),
         TransportKind::virtualDevice},
        {"null source", facts({{"device.class", "abstract"}}), TransportKind::virtualDevice},
        {"echo-cancelled source", facts({{"device.class", "filter"}, {"device.api", "alsa"}}),
         TransportKind::virtualDevice},
        {"no properties at all", facts({}), TransportKind::virtualDevice},
        {"hardware on an unknown bus", facts({{"device.api", "alsa"}, {"device.bus", "spi"}}),
         TransportKind::unknown},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, each by its
    // description.
    for (const auto& c : cases) {
        EXPECT_EQ(transportKind(c.source), c.kind)
            << c.what << ": got " << toString(transportKind(c.source));
    }
}

}  // namespace
}  // namespace platform::audiocapture
