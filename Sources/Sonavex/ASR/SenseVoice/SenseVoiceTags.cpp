/*
 * Turns the best id of each position into the ids to decode, and the decoded raw text into a
 * transcription. Tags are collected from the raw text itself, since the cleaned text no longer
 * holds them.
 */
#include "Sonavex/ASR/SenseVoice/SenseVoiceTags.h"

#include <algorithm>
#include <array>

#include "Platform/Text/Trimming.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceConfig.h"
#include "Sonavex/ASR/Shared/ControlTags.h"

namespace sonavex::SenseVoiceTags {

bool isLanguageTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 6> languageTags = {"zh", "en", "yue",
                                                                     "ja", "ko", "nospeech"};
    return std::ranges::find(languageTags, tag) != languageTags.end();
}

std::vector<int> collapsedIds(std::span<const int> positionIds) {
    std::vector<int> kept;
    // No id is -1, so the first position is never taken for a repeat.
    int previous = -1;
    for (const int id : positionIds) {
        if (id != SenseVoiceConfig::blankId && id != previous) {
            kept.push_back(id);
        }
        // Blanks are remembered too, which lets a blank separate real repeats: 7 7 0 7 gives 7 7.
        previous = id;
    }
    return kept;
}

SenseVoiceTranscription parse(std::string_view rawText) {
    SenseVoiceTranscription transcription;
    transcription.tags = ControlTags::names(rawText);
    transcription.text = platform::text::trimmingSpacesAndTabs(ControlTags::removed(rawText));
    // The first language tag wins wherever it stands; without one, the first tag is used.
    const auto language = std::ranges::find_if(transcription.tags, isLanguageTag);
    if (language != transcription.tags.end()) {
        transcription.language = *language;
    } else if (!transcription.tags.empty()) {
        transcription.language = transcription.tags.front();
    }
    return transcription;
}

}  // namespace sonavex::SenseVoiceTags
