#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsWholeTextSynthesis.h"

#include <string>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// What one chunk hands the next: the Mimi decoder's state and the noise generator run on through
// the whole text; the frames spoken so far; and the arrays each chunk conditions its cache in.
struct WholeTextRunning {
    MimiState mimiState;
    SeededRNG rng;
    std::int64_t frameCount = 0;
    KVCacheState chunkArrays{};
};

// The frames of a stream that has ended, joined.
std::vector<float> wholeTextJoinedFrames(FrameStream& stream, std::int64_t& frameCount) {
    // Appended as they come: a grown buffer's spare room is address space the process never
    // touches, so the peak stays near the samples themselves.
    std::vector<float> samples;
    while (auto frame = stream.next()) {
        samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
        ++frameCount;
    }
    return samples;
}

// The key-value path's chunks through the shared loop, each chunk's frames gathered from a
// stream of its own and joined end to end.
std::vector<float> wholeTextChunks(const StreamingGenerator::Setup& setup, WholeTextRunning running,
                                   std::int64_t& frameCount,
                                   const SynthesisProgressHandler& progress) {
    ChunkPlan<std::int64_t> plan;
    for (std::size_t index = 0; index < setup.chunks.size(); ++index) {
        plan.chunks.push_back(static_cast<std::int64_t>(index));
        plan.weights.push_back(setup.chunks[index].text.size());
    }
    const auto step = [&](std::int64_t chunkIndex, WholeTextRunning state) {
        auto [stream, continuation] = FrameStream::makeStream();
        generateStreamChunk(setup, chunkIndex, state.mimiState, state.rng, state.chunkArrays,
                            continuation);
        continuation.finish();
        std::vector<float> samples = wholeTextJoinedFrames(stream, state.frameCount);
        // A chunk that saw the cancellation stopped early: what it made is no recording.
        platform::concurrency::checkCancellation();
        return ChunkStepResult<WholeTextRunning>{ChunkAudio{std::move(samples)}, std::move(state)};
    };
    auto spoken =
        synthesizeChunks(plan, std::move(running), step, AudioJoin{}, {.progress = progress});
    frameCount = spoken.state.frameCount;
    return std::move(spoken.samples);
}

}  // namespace

SynthesisResult synthesize(std::string_view text, const PocketTtsVoiceData& voiceData,
                           float temperature, std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language,
                           const SynthesisProgressHandler& progress) {
    logger().info("PocketTTS synthesizing with custom voice: '" + std::string(text) + "'");
    const std::uint64_t start = platform::time::uptimeNanos();
    std::vector<float> samples;
    std::int64_t frameCount = 0;
    {
        StreamingStart started =
            startStreaming(text, voiceData, temperature, seed, maxTokensPerChunk, language);
        if (started.session) {
            FrameStream stream = started.session->frames();
            samples = wholeTextJoinedFrames(stream, frameCount);
            platform::concurrency::checkCancellation();
            if (progress) {
                progress({1, 1});
            }
        } else {
            StreamingGenerator::Setup& setup = *started.setup;
            WholeTextRunning running{std::move(setup.mimiState), setup.rng, 0, {}};
            samples = wholeTextChunks(setup, std::move(running), frameCount, progress);
        }
    }
    // A cancelled caller sees the stream end early; what it got is no recording.
    platform::concurrency::checkCancellation();
    const double elapsed = platform::time::uptimeSecondsSince(start);
    logger().info("Generated " + std::to_string(frameCount) + " frames in " +
                  platform::text::fixedDecimal(elapsed, 2) + "s");

    if (deEss) {
        PocketTtsSynthesizer::deEss(samples);
    }
    std::vector<std::uint8_t> audio =
        AudioWAV::data(samples, static_cast<double>(PocketTtsConstants::audioSampleRate), true);
    logger().info(
        "Audio duration: " +
        platform::text::fixedDecimal(static_cast<double>(samples.size()) /
                                         static_cast<double>(PocketTtsConstants::audioSampleRate),
                                     2) +
        "s");
    return {std::move(audio), std::move(samples), frameCount, std::nullopt};
}

SynthesisResult synthesize(std::string_view text, std::string_view voice, float temperature,
                           std::optional<std::uint64_t> seed, bool deEss,
                           std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    const PocketTtsVoiceData voiceData = Context::requiredModelStore().voiceData(voice);
    return synthesize(text, voiceData, temperature, seed, deEss, maxTokensPerChunk, language);
}

}  // namespace sonavex::PocketTtsSynthesizer
