#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/TTS/Shared/AudioJoin.h"
#include "Sonavex/TTS/SynthesisProgress.h"

// The loop every chunking synthesizer runs. A synthesizer supplies three parts:
//   - its planner's plan: the chunks in speaking order (phoneme strings, sentences, id spans,
//     text pieces), with each chunk's weight and, for a join that pauses by punctuation, text;
//   - one step, step(chunk, state) -> {audio, state}: the chunk's audio and the value handed to
//     the next chunk (a seed, a prompt, a decoder's running state). The state is moved into the
//     step and out of it, never copied; a step that throws ends the call;
//   - its join (AudioJoin.h).
// The loop checks the calling task's cancellation before every chunk, joins each chunk's audio
// into one recording as soon as it is made, so that the call never holds its audio twice, and
// reports progress after every chunk. Runs on the calling thread; the loop keeps no state of
// its own, so calls may run side by side.
namespace sonavex {

template <typename Chunk>
struct ChunkPlan {
    std::vector<Chunk> chunks{};
    // Each chunk's share of the whole in the planner's unit (phoneme scalars, characters, ids).
    // The recording is sized when the first chunk with audio tells how many samples a unit
    // makes: that rate over every unit, a quarter more for chunks that speak slower, and the
    // longest silence between every two chunks. A chunk that speaks slower than every chunk
    // before it sizes the rest again at its rate, when the recording would not hold it: one copy
    // of what is joined so far, early, instead of a doubling late. Capacity never written costs
    // no memory, and a shortfall only grows the buffer. Empty: every chunk weighs the same.
    std::vector<std::size_t> weights{};
    // Each chunk's text, for a join that pauses by punctuation; may stay empty otherwise.
    std::vector<std::string> texts{};
    // For a planner that foresees the recording better than the sizing above: the samples the
    // recording will likely hold in the end, once the chunks before `next` are joined into
    // `joinedSamples` samples, when no chunk to come speaks more than `samplesPerUnit` samples a
    // unit of its weight. When given, it sizes the recording as the first chunk with audio
    // joins, and again whenever a chunk speaks slower than every chunk before it and the
    // foresight outgrows the recording: each time one copy of what is joined so far, never a
    // chain of doublings, and the earlier the cheaper.
    std::function<std::size_t(std::size_t next, std::size_t joinedSamples, double samplesPerUnit)>
        foreseenSamples{};
};

// What one step hands back. No audio skips the chunk: nothing of it joins the recording, not
// even the silence before it.
template <typename State>
struct ChunkStepResult {
    std::optional<ChunkAudio> audio{};
    State state{};
};

template <typename State>
struct ChunkedSynthesisResult {
    std::vector<float> samples{};
    // The state the last step handed back (the first one for a plan without chunks).
    State state{};
};

struct ChunkedSynthesisOptions {
    SynthesisProgressHandler progress{};
    // Called when every chunk is done and the recording is empty, to throw the family's error;
    // none: the empty recording is returned.
    std::function<void()> whenSilent{};
};

// The recording of one chunked synthesis as it grows, and the progress reports: the part of the
// loop that is the same whatever the chunks and the state.
class ChunkedRecording {
  public:
    using Foresight = std::function<std::size_t(std::size_t, std::size_t, double)>;

    ChunkedRecording(const AudioJoin& join, std::span<const std::size_t> weights,
                     std::size_t chunkCount, const Foresight& foresight,
                     const ChunkedSynthesisOptions& options);

    // The result of plan chunk `index`, the chunks coming in order; reports its progress unless
    // it is the last.
    void add(std::size_t index, std::optional<ChunkAudio> audio, std::string_view previousText);

    // The joined recording, once whenSilent has had its say about an empty one; reports the
    // last chunk done.
    std::vector<float> finish();

  private:
    std::size_t weightOf(std::size_t index) const;
    // Sizes the recording from the pace of chunk `index`, whose kept part has `keptSamples`,
    // after the `before` samples already there.
    void reserveExpected(std::size_t index, std::size_t keptSamples, std::size_t before);
    // Sizes the recording for the rest of the plan at the slowest pace so far, once chunk
    // `index` leaves `joinedSamples` joined: by the plan's foresight, or else every chunk after
    // it at that pace, a quarter more, and the longest silence before each.
    void reserveAgain(std::size_t index, std::size_t joinedSamples);
    // Reserves room for `samples` samples, asked for as huge pages.
    void reserveRecording(std::size_t samples);
    // The recording's length once a kept part of `keptSamples` joins after `silence`.
    std::size_t joinedLength(std::size_t keptSamples, std::size_t silence) const;

    const AudioJoin& join_;
    std::span<const std::size_t> weights_;
    std::size_t chunkCount_;
    const Foresight& foresight_;
    const ChunkedSynthesisOptions& options_;
    std::vector<float> recording_;
    bool sized_ = false;
    // The most samples a unit any chunk made so far.
    double slowestPace_ = 0;
};

// Runs the plan's chunks through `step` in order from `state` and joins their audio by `join`.
// Throws platform::concurrency::CancellationError before a chunk once the calling task is
// cancelled, and the first error of a step or of whenSilent; either way nothing is returned.
template <typename Chunk, typename State, typename Step>
ChunkedSynthesisResult<State> synthesizeChunks(const ChunkPlan<Chunk>& plan, State state,
                                               Step&& step, const AudioJoin& join,
                                               const ChunkedSynthesisOptions& options = {}) {
    const std::size_t count = plan.chunks.size();
    ChunkedRecording recording(join, plan.weights, count, plan.foreseenSamples, options);
    for (std::size_t index = 0; index < count; ++index) {
        platform::concurrency::checkCancellation();
        ChunkStepResult<State> result = step(plan.chunks[index], std::move(state));
        state = std::move(result.state);
        const std::string_view previousText = index > 0 && index <= plan.texts.size()
                                                  ? std::string_view(plan.texts[index - 1])
                                                  : std::string_view();
        recording.add(index, std::move(result.audio), previousText);
    }
    return {recording.finish(), std::move(state)};
}

}  // namespace sonavex
