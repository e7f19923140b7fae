#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/DetachedTask.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionChunk.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionParts.h"

namespace sonavex {

// A long-lived Pocket synthesis with one voice: the caller pushes text pieces in while the audio
// of earlier pieces is being made, and reads 24 kHz frames from one stream. Every piece is one
// utterance, spoken in the order enqueued, never joined with another; the generation loop cuts
// each into chunks and hands every chunk to the path's chunk generation (the key-value cache's
// generateKeyValueChunk, or the stateful model's). Voice, temperature, language and generator
// are fixed for the session's life; the Mimi state and the generator run on across chunks and
// utterances.
//
// Made by a factory, which calls start() once before handing it out. Frames carry the chunk's
// step (frameIndex), the chunk within its utterance and the utterance's index, counting only
// pieces that are not blank.
//
// An actor. enqueue, finish and frames may be called from any thread and never wait for
// generation; cancel waits for the loop to end. The loop runs on a task of its own and alone
// touches the running state; it looks at cancellation before each piece, each chunk and each
// step, and a step that has begun runs to its end, frame included. Both streams buffer without
// bound. The loop holds the session from start() on, so closed text is spoken even when the
// caller lets go of the session at once; the session ends only once its text has been closed
// (finish, cancel, or the frames' end) and the loop is done.
class PocketTtsSession : public std::enable_shared_from_this<PocketTtsSession> {
  public:
    using FrameStream = PocketTtsSynthesizer::FrameStream;

    // The key-value path: the voice takes the positions the snapshot's first counter says
    // (truncated). The chunk budget is effectiveMaxTokensPerChunk of the requested one and that
    // position, whose error fails the call.
    static std::shared_ptr<PocketTtsSession> create(PocketTtsKeyValueSessionParts parts,
                                                    PocketTtsSessionSetup setup);
    // Any other path, the stateful model's: the voice takes voiceCachePosition(voice) positions,
    // `generation` speaks every chunk. The budget as above.
    static std::shared_ptr<PocketTtsSession> create(const PocketTtsVoiceData& voice,
                                                    PocketTtsSessionChunkGeneration generation,
                                                    PocketTtsSessionSetup setup);

    PocketTtsSession(const PocketTtsSession&) = delete;
    PocketTtsSession& operator=(const PocketTtsSession&) = delete;

    // Queues one piece and returns at once. After finish, cancel or the frames' end the piece is
    // dropped.
    void enqueue(std::string text);
    // Closes the text: pieces already queued are still spoken, then the frames end normally.
    void finish();
    // Asks the loop to stop, closes the text and waits until the loop has ended, so the frames
    // have ended when it returns (normally, unless a chunk failed first). Queued pieces are
    // dropped. Must not be called from a chunk generation.
    void cancel();
    // Starts the generation loop on a task of its own, which holds the session until the loop
    // ends, and makes the frames' end (the consumer leaving included) run cancel's steps on a
    // task of its own. Call once.
    void start();

    // The audio, handed to its single consumer: the first call gives the stream away and the
    // session keeps no handle of it, so that the consumer's leaving is seen and stops the
    // generation. Later calls get a stream that has already ended.
    FrameStream frames();

    // The cache positions the voice takes.
    std::int64_t voiceCachePosition() const { return voiceCachePosition_; }
    // The budget of one chunk after the voice's room.
    std::int64_t maxTokensPerChunk() const { return maxTokensPerChunk_; }

  private:
    using TextStream = platform::concurrency::AsyncStream<std::string>;

    PocketTtsSession(std::int64_t voiceCachePosition, PocketTtsSessionChunkGeneration generation,
                     PocketTtsSessionSetup setup);
    PocketTtsSession(std::pair<FrameStream, FrameStream::Continuation> frames,
                     std::pair<TextStream, TextStream::Continuation> text,
                     std::int64_t voiceCachePosition, PocketTtsSessionChunkGeneration generation,
                     PocketTtsSessionSetup setup);

    void generateLoop();
    // Speaks one trimmed, non-blank piece chunk by chunk, up to the first cancellation seen.
    void speakPiece(const std::string& piece, std::int64_t utterance);

    platform::concurrency::ActorExecutor executor_;
    // Guarded by the executor.
    std::optional<FrameStream> frames_;
    std::optional<platform::concurrency::DetachedTask<void>> generationTask_;

    // Thread-safe ends of the two streams.
    FrameStream::Continuation frameContinuation_;
    TextStream::Continuation textContinuation_;

    // The generation loop's alone.
    TextStream textStream_;
    PocketTtsSessionRunning running_;

    const PocketTtsSessionChunkGeneration generation_;
    const PocketTtsSessionFixed fixed_;
    const std::int64_t voiceCachePosition_;
    const std::int64_t maxTokensPerChunk_;
};

}  // namespace sonavex
