#pragma once

#include <vector>

namespace sonavex {

// Settings of the token-and-duration transducer decoder. A default-constructed value holds
// the defaults; values are stored as given, without checks.
struct TdtConfig {
    // Carried with the settings; the greedy decoder does not read it.
    bool includeTokenDuration = true;
    // Most tokens emitted at one encoder frame before time is forced on, and most steps of
    // the tail that flushes the last window.
    int maxSymbolsPerStep = 10;
    // Frame advance of each duration class the joint model can choose.
    std::vector<int> durationBins = {0, 1, 2, 3, 4};
    // The transducer's blank token; the inference pipeline substitutes the loaded version's.
    int blankId = 8192;
    // How far into a window continuation looks for the earlier output.
    int boundarySearchFrames = 20;
    // Most tokens one decoding call emits in its main loop.
    int maxTokensPerChunk = 150;
    // Blanks in a row after which the tail of the last window stops.
    int consecutiveBlankLimit = 5;

    bool operator==(const TdtConfig&) const = default;
};

}  // namespace sonavex
