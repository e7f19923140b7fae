#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ASR/SenseVoice/SenseVoiceTranscription.h"
#include "Sonavex/ASR/Shared/VocabularyJson.h"

// Reading SenseVoice's greedy CTC output: the ids that pass, and the tags, language and text
// of the raw text they make.
namespace sonavex::SenseVoiceTags {

// The tags that name a language: "zh", "en", "yue", "ja", "ko" and "nospeech".
bool isLanguageTag(std::string_view tag);

// The per-position ids that greedy CTC keeps: an id passes when it is not the blank 0 and
// differs from the id before it, blanks included, so a token repeated across a blank passes
// twice and one repeated in adjacent positions once.
std::vector<int> collapsedIds(std::span<const int> positionIds);

// The tags of the raw text in order, the text without them (spaces and tabs trimmed), and the
// language: the first language tag, else the first tag, else none.
SenseVoiceTranscription parse(std::string_view rawText);

}  // namespace sonavex::SenseVoiceTags
