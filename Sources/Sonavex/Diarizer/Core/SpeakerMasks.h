#pragma once

#include <array>
#include <vector>

#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"

namespace sonavex {

// What a window's segmentation feeds the embedding and the speaker assignment of its three
// local speakers.

// One mask per local speaker (the list and each mask resized, their storage kept): the
// speaker's activity in each frame where fewer than two speakers are active, 0 where they
// overlap, so overlapped speech never feeds an embedding.
void fillSpeakerMasks(const DecodedSegmentation& segmentation,
                      std::vector<std::vector<float>>& masks);

// Per local speaker, the frames in which it is active, overlapped ones included.
std::array<float, localSpeakerCount> speakerActivities(const DecodedSegmentation& segmentation);

}  // namespace sonavex
