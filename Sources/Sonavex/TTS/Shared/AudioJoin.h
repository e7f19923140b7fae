#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How the audio of consecutive chunks becomes one recording. Every chunking synthesizer builds
// its join from these rules with its own numbers; the shared loop (ChunkedSynthesis.h) applies
// them chunk by chunk. Values and pure functions, callable from any thread.
namespace sonavex {

// Samples start ..< end of a chunk.
struct SampleRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const SampleRange&) const = default;
};

// A chunk's audio as a synthesizer's step hands it to the join.
struct ChunkAudio {
    std::vector<float> samples{};
    // Where the chunk's speech begins and ends, for a join that trims silence; none when the
    // chunk holds no speech, which keeps it whole.
    std::optional<SampleRange> speech{};
    // Whether the chunk keeps its trailing silence even where the join trims (a chunk that
    // ends a clause).
    bool keepsTrailingSilence = false;
};

// The silence after a chunk chosen by the last user-perceived character of its text, spaces and
// tabs at its end left out.
struct PunctuationPauses {
    // The first entry whose character is that last character gives the samples.
    std::vector<std::pair<std::string, std::size_t>> byLastCharacter{};
    // Samples after any other character, and after a text with none.
    std::size_t otherwise = 0;

    std::size_t after(std::string_view text) const;
    // The longest pause of the table.
    std::size_t longest() const;
};

// Cuts a chunk's silence down to `margin` samples beside its speech: the leading silence of every
// chunk but the plan's first, the trailing silence of every chunk but the plan's last unless the
// chunk keeps it.
struct SilenceTrim {
    std::size_t margin = 0;
};

// Fades both edges of every chunk linearly, over `samples` each (half the chunk when it is
// shorter than two of them), before it joins.
struct EdgeFade {
    std::size_t samples = 0;
};

// Where a chunk stands in its plan, as the join needs to know.
struct ChunkPlace {
    std::size_t index = 0;
    std::size_t count = 0;
    // The text of the chunk before it in the plan (skipped or not), for pauses by punctuation.
    std::string_view previousText{};

    bool isFirst() const { return index == 0; }
    bool isLast() const { return index + 1 == count; }
};

// One synthesizer's join. Left as it is, chunks follow each other end to end. For each chunk
// that has audio, in this order: the part kept (trim), its edges faded, the silence before it
// (every chunk but the plan's first: the pause chosen by the previous chunk's text when pauses
// go by punctuation, else gapSamples zeros), then the kept part crossfaded into the recording.
struct AudioJoin {
    std::size_t gapSamples = 0;
    std::optional<PunctuationPauses> pauseByPunctuation{};
    std::optional<SilenceTrim> trim{};
    // Samples over which each chunk's start blends into the recording's end (see
    // appendCrossfaded); 0: none.
    std::size_t crossfadeSamples = 0;
    std::optional<EdgeFade> edgeFade{};

    // The silence put before the chunk at `place`.
    std::size_t silenceBefore(const ChunkPlace& place) const;
    // The longest silence put between two chunks, for sizing a recording.
    std::size_t longestSilence() const;

    // The part of the chunk's samples that joins the recording: all of them without a trim or
    // without speech. With a trim the start is the speech's start less the margin (not below 0)
    // for every chunk but the first, the end the speech's end plus the margin (not beyond the
    // samples) for every chunk but the last that does not keep its trailing silence; the range
    // never passes the samples nor turns over.
    SampleRange keptRange(const ChunkAudio& chunk, const ChunkPlace& place) const;
    // The same for a chunk of `sampleCount` samples with that speech.
    SampleRange keptRange(std::size_t sampleCount, const std::optional<SampleRange>& speech,
                          bool keepsTrailingSilence, const ChunkPlace& place) const;

    // Appends the chunk to the recording by the rules above.
    void append(std::vector<float>& recording, ChunkAudio chunk, const ChunkPlace& place) const;
};

// Fades the samples' edges in place over L = `fadeSamples` each, or n ÷ 2 (integer division) for
// n samples fewer than 2 L: sample j and sample n − 1 − j are multiplied by j ÷ L (single
// precision) for j < L, so the first and last samples become 0 and the ramps never overlap.
// Fewer than 2 samples, or no fade, are left alone.
void fadeEdges(std::span<float> samples, std::size_t fadeSamples);

// Appends the slice to the recording, blending the recording's last n = min(slice, recording,
// crossfade) samples into the slice's first n with weights k ÷ (n − 1) in single precision
// (n = 1 takes the mean), so the recording grows by the slice's length less n. An empty
// recording takes the slice whole.
void appendCrossfaded(std::span<const float> slice, std::vector<float>& recording,
                      std::size_t crossfadeSamples);

}  // namespace sonavex
