#pragma once

#include <string>
#include <vector>

#include "TalvoroKit/SpeechModel.h"

namespace talvoro::kit {

// The result of transcribing one part of a dictation.
struct TranscriptionOutput {
    // The model that transcribed it.
    SpeechModel model;
    // The final text: the recognizer's text trimmed, with the accepted vocabulary swaps and the
    // canonical casing of vocabulary terms applied.
    std::string text;
    // The recognizer's text trimmed of white space and line breaks, before any swap or casing.
    std::string rawText;
    // The samples passed in (before padding) divided by 16,000.
    double audioSeconds = 0;
    // From just before padding to the end of the casing step.
    double inferenceSeconds = 0;
    // The replacement words of the vocabulary swaps applied, in the order applied.
    std::vector<std::string> boostedTerms;
    // When the call began and when the output was built, in seconds since 2001-01-01 UTC on
    // the platform clock.
    double startedAt = 0;
    double finishedAt = 0;

    bool operator==(const TranscriptionOutput&) const = default;
};

}  // namespace talvoro::kit
