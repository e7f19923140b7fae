// Feeds arbitrary bytes as an imported speaker database: the first byte chooses how the list
// seeds the database (reset, merge, overwrite or skip, sparing permanent speakers or not), the
// rest is the JSON list of speakers as callers keep them. Decoding fails only with the JSON
// library's error; then the database is seeded, its speakers upserted again, new voices assigned,
// merged and counted, and a reset keeping permanent speakers numbers on: no step overflows, and
// a new speaker never takes the place of a stored one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/Clustering/SpeakerCoding.h"
#include "Sonavex/Diarizer/Clustering/SpeakerManager.h"
#include "Sonavex/Shared/AppLogger.h"

namespace {

using sonavex::Speaker;
using sonavex::SpeakerManager;

std::vector<float> axis(std::size_t index) {
    std::vector<float> vector(SpeakerManager::embeddingSize, 0.0f);
    vector[index % vector.size()] = 1.0f;
    return vector;
}

// Assigns a voice: every speaker stored before is still there afterwards.
void assignKeepingEveryone(SpeakerManager& manager, std::size_t voice) {
    const auto before = manager.speakerIds();
    const auto assigned = manager.assignSpeakerId(axis(voice), 2.0f);
    for (const auto& id : before) {
        FUZZ_REQUIRE(manager.hasSpeaker(id));
    }
    FUZZ_REQUIRE(!assigned || manager.hasSpeaker(*assigned));
    FUZZ_REQUIRE(manager.speakerCount() >= before.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<Speaker> speakers;
    try {
        speakers =
            platform::json::Value::parse(fuzzText(data + 1, size - 1)).get<std::vector<Speaker>>();
    } catch (const platform::json::Error&) {
        return 0;
    }
    const auto modes = sonavex::allCases<sonavex::SpeakerInitializationMode>();
    SpeakerManager manager(0.65f, 0.45f, 1.0f, 2.0f);
    manager.assignSpeakerId(axis(200), 2.0f);
    manager.initializeKnownSpeakers(speakers, modes[data[0] % modes.size()], (data[0] & 4) != 0);
    for (const auto& speaker : speakers) {
        manager.upsertSpeaker(speaker);
    }
    for (std::size_t voice = 0; voice < 3; ++voice) {
        assignKeepingEveryone(manager, voice);
        assignKeepingEveryone(manager, voice);
    }
    const auto ids = manager.speakerIds();
    if (ids.size() >= 2) {
        manager.mergeSpeaker(ids[0], ids[1]);
    }
    manager.getGlobalSpeakerStats();
    manager.reset(true);
    assignKeepingEveryone(manager, 3);
    return 0;
}
