/*
 * Provides one shared logger, constructed on first use and kept from then on.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"

namespace sonavex::PocketTtsSynthesizer {

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsSynthesizer");
    return instance;
}

}  // namespace sonavex::PocketTtsSynthesizer
