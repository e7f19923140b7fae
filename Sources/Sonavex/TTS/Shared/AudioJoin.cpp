/*
 * Builds a recording by adding one chunk at a time to its end. The recording is the only state
 * carried between chunks, so they have to be appended in plan order. Silence goes in before the
 * crossfade, so a chunk that follows a pause blends into zeros first and reaches earlier speech
 * only when the crossfade is longer than the pause.
 */
#include "Sonavex/TTS/Shared/AudioJoin.h"

#include <algorithm>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

std::size_t PunctuationPauses::after(std::string_view text) const {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    const auto trimmed = platform::text::trimmingScalars(scalars, platform::text::isSpaceOrTab);
    // Without this return, back() below would be called on an empty list.
    if (trimmed.empty()) {
        return otherwise;
    }
    const auto characters = platform::text::graphemeClusters(platform::text::utf8(trimmed));
    // Whole characters are compared byte for byte as UTF-8, so "Wait?! " looks up "!". A line
    // break is not trimmed and would itself be the last character.
    const std::string& last = characters.back();
    for (const auto& [character, samples] : byLastCharacter) {
        if (character == last) {
            return samples;
        }
    }
    return otherwise;
}

std::size_t PunctuationPauses::longest() const {
    // Starting from the default covers an empty table and a default longer than its entries.
    std::size_t longest = otherwise;
    for (const auto& entry : byLastCharacter) {
        longest = std::max(longest, entry.second);
    }
    return longest;
}

std::size_t AudioJoin::silenceBefore(const ChunkPlace& place) const {
    // The place in the plan decides, not the recording: if the first chunk was skipped, the second
    // still gets its pause.
    if (place.isFirst()) {
        return 0;
    }
    return pauseByPunctuation ? pauseByPunctuation->after(place.previousText) : gapSamples;
}

std::size_t AudioJoin::longestSilence() const {
    return pauseByPunctuation ? pauseByPunctuation->longest() : gapSamples;
}

SampleRange AudioJoin::keptRange(const ChunkAudio& chunk, const ChunkPlace& place) const {
    return keptRange(chunk.samples.size(), chunk.speech, chunk.keepsTrailingSilence, place);
}

// With 24000 samples, speech at 3000 ..< 20000 and a margin of 480, a middle chunk keeps 2520 ..<
// 20480, the first 0 ..< 20480 and the last 2520 ..< 24000.
SampleRange AudioJoin::keptRange(std::size_t count, const std::optional<SampleRange>& speech,
                                 bool keepsTrailingSilence, const ChunkPlace& place) const {
    if (!trim || !speech) {
        return {0, count};
    }
    const std::size_t margin = trim->margin;
    std::size_t start = 0;
    if (!place.isFirst()) {
        // The comparison keeps the unsigned subtraction from wrapping.
        start = speech->start > margin ? speech->start - margin : 0;
    }
    std::size_t end = count;
    if (!place.isLast() && !keepsTrailingSilence) {
        end = std::min(count, speech->end + margin);
    }
    // Start is clamped before end is raised to it, so speech lying wholly beyond the samples gives
    // an empty range at the end.
    start = std::min(start, count);
    end = std::max(start, end);
    return {start, end};
}

void AudioJoin::append(std::vector<float>& recording, ChunkAudio chunk,
                       const ChunkPlace& place) const {
    const SampleRange kept = keptRange(chunk, place);
    const std::span<float> part =
        std::span<float>(chunk.samples).subspan(kept.start, kept.end - kept.start);
    // Fading follows the trim so that the ramps fall on the edges that are really joined.
    if (edgeFade) {
        fadeEdges(part, edgeFade->samples);
    }
    // The silence is added even when the kept part is empty.
    recording.resize(recording.size() + silenceBefore(place), 0.0f);
    appendCrossfaded(part, recording, crossfadeSamples);
}

void fadeEdges(std::span<float> samples, std::size_t fadeSamples) {
    const std::size_t count = samples.size();
    if (count < 2) {
        return;
    }
    // 10 samples with a fade of 8 get ramps of 5, with gains 0, 0.2, 0.4, 0.6 and 0.8 from either
    // edge.
    const std::size_t length = count < 2 * fadeSamples ? count / 2 : fadeSamples;
    for (std::size_t j = 0; j < length; ++j) {
        const float gain = static_cast<float>(j) / static_cast<float>(length);
        samples[j] *= gain;
        samples[count - 1 - j] *= gain;
    }
}

// The slice must not view the recording itself, whose storage may move as it grows.
void appendCrossfaded(std::span<const float> slice, std::vector<float>& recording,
                      std::size_t crossfadeSamples) {
    if (recording.empty()) {
        recording.assign(slice.begin(), slice.end());
        return;
    }
    if (slice.empty()) {
        return;
    }
    const std::size_t n = std::min({slice.size(), recording.size(), crossfadeSamples});
    if (n < 1) {
        recording.insert(recording.end(), slice.begin(), slice.end());
        return;
    }
    const std::size_t blendStart = recording.size() - n;
    // Handled apart because the weight below would divide by n - 1 = 0.
    if (n == 1) {
        recording.back() = (recording.back() + slice.front()) / 2.0f;
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            // For n = 5 the weights are 0, 0.25, 0.5, 0.75 and 1, from purely the recording to
            // purely the slice.
            const float weight = static_cast<float>(k) / static_cast<float>(n - 1);
            float& sample = recording[blendStart + k];
            sample = (1.0f - weight) * sample + weight * slice[k];
        }
    }
    recording.insert(recording.end(), slice.begin() + static_cast<std::ptrdiff_t>(n), slice.end());
}

}  // namespace sonavex
