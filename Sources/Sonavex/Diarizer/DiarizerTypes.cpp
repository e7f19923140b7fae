/*
 * Constructs a speaker turn by moving the string and vector arguments into its fields, while `id`
 * comes from its default initialiser and is random for each construction.
 */
#include "Sonavex/Diarizer/DiarizerTypes.h"

namespace sonavex {

TimedSpeakerSegment::TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding,
                                         float startTimeSeconds, float endTimeSeconds,
                                         float qualityScore)
    : speakerId(std::move(speakerId)),
      embedding(std::move(embedding)),
      startTimeSeconds(startTimeSeconds),
      endTimeSeconds(endTimeSeconds),
      qualityScore(qualityScore) {}

}  // namespace sonavex
