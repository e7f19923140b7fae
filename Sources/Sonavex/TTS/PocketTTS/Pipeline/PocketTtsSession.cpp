/*
 * Speaks queued text as a stream of audio frames, on one detached task. enqueue and finish feed
 * the text stream; once start has run, generateLoop takes the pieces in order, speakPiece cuts
 * each into chunks, and the generation function chosen at creation sends their frames to the
 * continuation. The Mimi state and random generator in running_ are passed by reference to each
 * chunk in turn, so chunks have to run one at a time and in order. The loop ends the frame stream
 * itself, normally or with the error that stopped it.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"

namespace sonavex {

namespace {

using platform::concurrency::isCurrentTaskCancelled;

// The piece without Unicode white space (line breaks included) at either end; ill-formed UTF-8
// comes back repaired.
std::string sessionPieceTrimmed(std::string_view piece) {
    const std::u32string scalars = platform::text::unicodeScalars(piece);
    return platform::text::utf8(
        platform::text::trimmingScalars(scalars, platform::text::isWhiteSpace));
}

}  // namespace

std::shared_ptr<PocketTtsSession> PocketTtsSession::create(PocketTtsKeyValueSessionParts parts,
                                                           PocketTtsSessionSetup setup) {
    // Read before parts is moved from on the next statement. Without a voice snapshot the position
    // is 0.
    const std::int64_t position =
        parts.voiceKVSnapshot ? PocketTtsSynthesizer::kvCachePosition(*parts.voiceKVSnapshot) : 0;
    auto shared = std::make_shared<const PocketTtsKeyValueSessionParts>(std::move(parts));
    // Only the generation loop runs the generation, one chunk at a time.
    auto chunkCache = std::make_shared<PocketTtsSynthesizer::KVCacheState>();
    // Capturing shared pointers keeps the parts and the cache alive as long as the function, and
    // gives each chunk the same cache object.
    PocketTtsSessionChunkGeneration generation =
        [shared, chunkCache](const PocketTtsSessionChunkPlace& place,
                             const PocketTtsSessionFixed& fixed, PocketTtsSessionRunning& running,
                             const FrameStream::Continuation& frames) {
            generateKeyValueChunk(*shared, *chunkCache, place, fixed, running, frames);
        };
    return std::shared_ptr<PocketTtsSession>(
        new PocketTtsSession(position, std::move(generation), std::move(setup)));
}

// For a generation function made elsewhere; of the voice, only its cache position is used here.
std::shared_ptr<PocketTtsSession> PocketTtsSession::create(
    const PocketTtsVoiceData& voice, PocketTtsSessionChunkGeneration generation,
    PocketTtsSessionSetup setup) {
    return std::shared_ptr<PocketTtsSession>(new PocketTtsSession(
        PocketTtsSynthesizer::voiceCachePosition(voice), std::move(generation), std::move(setup)));
}

// makeStream returns a stream together with its continuation, but the fields hold them apart.
// Making the pairs here lets the next constructor split them.
PocketTtsSession::PocketTtsSession(std::int64_t voiceCachePosition,
                                   PocketTtsSessionChunkGeneration generation,
                                   PocketTtsSessionSetup setup)
    : PocketTtsSession(FrameStream::makeStream(), TextStream::makeStream(), voiceCachePosition,
                       std::move(generation), std::move(setup)) {}

PocketTtsSession::PocketTtsSession(std::pair<FrameStream, FrameStream::Continuation> frames,
                                   std::pair<TextStream, TextStream::Continuation> text,
                                   std::int64_t voiceCachePosition,
                                   PocketTtsSessionChunkGeneration generation,
                                   PocketTtsSessionSetup setup)
    : frames_(std::move(frames.first)),
      frameContinuation_(std::move(frames.second)),
      textContinuation_(std::move(text.second)),
      textStream_(std::move(text.first)),
      running_{std::move(setup.mimiState), SeededRNG(setup.seed)},
      generation_(std::move(generation)),
      fixed_(std::move(setup.fixed)),
      voiceCachePosition_(voiceCachePosition),
      maxTokensPerChunk_(PocketTtsSynthesizer::effectiveMaxTokensPerChunk(setup.maxTokensPerChunk,
                                                                          voiceCachePosition)) {}

// Only queues the text. Trimming and skipping blank pieces happen later, on the loop's task.
void PocketTtsSession::enqueue(std::string text) {
    textContinuation_.yield(std::move(text));
}

// Closes the text but cancels nothing: the loop speaks the pieces already queued and then ends the
// frames.
void PocketTtsSession::finish() {
    textContinuation_.finish();
}

// Returns once the generation task has ended. It must not be called on that task, which would then
// wait for itself. Before start there is no task, and only the text is closed.
void PocketTtsSession::cancel() {
    // The handle is copied out so that the wait below happens outside the isolation and does not
    // block other calls on the executor.
    const auto task = executor_.isolated([&] { return generationTask_; });
    if (task) {
        task->cancel();
    }
    // Closing the text lets a loop that is waiting in next() return; otherwise the wait below
    // could last until more text came.
    textContinuation_.finish();
    if (task) {
        task->future().get();
    }
}

void PocketTtsSession::start() {
    executor_.isolated([&] {
        // The task holds the session from the start: a caller that lets go of it right after
        // closing the text still hears every piece. It lets go before the task counts as done.
        generationTask_ =
            platform::concurrency::startDetached([session = shared_from_this()]() mutable {
                const std::shared_ptr<PocketTtsSession> running = std::move(session);
                running->generateLoop();
            });
        // The frames' end may come on the loop's own thread, which cancel must not wait on.
        const std::weak_ptr<PocketTtsSession> weak = weak_from_this();
        // The handler holds the session weakly because the session owns this continuation; a
        // strong reference would form a cycle and keep both alive.
        frameContinuation_.onTermination([weak] {
            if (auto session = weak.lock()) {
                platform::concurrency::detachTask(
                    [session = std::move(session)] { session->cancel(); });
            }
        });
    });
}

// The stream can be taken once. Later calls get a stream that has already finished, so a second
// reader sees the end at once and does not wait for frames.
PocketTtsSession::FrameStream PocketTtsSession::frames() {
    return executor_.isolated([&] {
        if (frames_) {
            return *std::exchange(frames_, std::nullopt);
        }
        auto [ended, continuation] = FrameStream::makeStream();
        continuation.finish();
        return ended;
    });
}

void PocketTtsSession::generateLoop() {
    try {
        std::int64_t utterance = 0;
        while (const std::optional<std::string> piece = textStream_.next()) {
            // Cancellation leaves through the normal finish below, so the reader sees an end and
            // not an error.
            if (isCurrentTaskCancelled()) {
                break;
            }
            const std::string trimmed = sessionPieceTrimmed(*piece);
            if (trimmed.empty()) {
                continue;
            }
            speakPiece(trimmed, utterance);
            // Counts only pieces that are spoken: "Hi", " " and "Bye" get the numbers 0 and 1 for
            // the first and last.
            ++utterance;
        }
        frameContinuation_.finish();
    } catch (...) {
        // An error in chunking or generation reaches the reader as the stream's failure and ends
        // the session; pieces still queued are not spoken.
        frameContinuation_.finish(std::current_exception());
    }
}

void PocketTtsSession::speakPiece(const std::string& piece, std::int64_t utterance) {
    // The preferred size is capped by the limit: with a limit of 30 and a preference of 50, both
    // arguments are 30.
    const std::vector<PocketTtsSynthesizer::TextChunk> chunks =
        PocketTtsSynthesizer::chunkTextWithMetadata(
            piece, fixed_.constants->tokenizer, maxTokensPerChunk_,
            std::min(maxTokensPerChunk_, PocketTtsConstants::preferredTokensPerChunk),
            voiceCachePosition_, fixed_.language);
    const auto chunkCount = static_cast<std::int64_t>(chunks.size());
    pocketTtsSessionLogger().info("Session enqueued '" + piece + "', " +
                                  std::to_string(chunkCount) + " chunk(s)");
    for (std::int64_t index = 0; index < chunkCount; ++index) {
        // Checked between chunks; a chunk already under way is not interrupted from here.
        if (isCurrentTaskCancelled()) {
            return;
        }
        const PocketTtsSynthesizer::TextChunk& chunk = chunks[index];
        // Each chunk carries on from the state the one before left in running_, across pieces as
        // well.
        generation_({chunk.text, chunk.isMidSentence, index, chunkCount, utterance}, fixed_,
                    running_, frameContinuation_);
    }
}

}  // namespace sonavex
