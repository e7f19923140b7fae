#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"

namespace sonavex {

const AppLogger& pocketTtsSessionLogger() {
    static const AppLogger instance("PocketTtsSession");
    return instance;
}

}  // namespace sonavex
