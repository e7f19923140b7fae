/*
 * Prepares a streamed synthesis on the caller's thread, then lets it generate elsewhere.
 * startStreaming reads the bound store, checks the request and returns either a session or a
 * filled Setup, and synthesizeStreaming turns whichever it got into a stream. The store binding is
 * per thread, so everything taken from it must be in the Setup before makeStream starts the
 * detached task.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStreamingSynthesis.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Platform/Concurrency/DetachedTask.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsRequestSettings.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSession.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

FrameStream synthesizeStreaming(std::string_view text, const PocketTtsVoiceData& voiceData,
                                float temperature, std::optional<std::uint64_t> seed,
                                std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    StreamingStart start =
        startStreaming(text, voiceData, temperature, seed, maxTokensPerChunk, language);
    // startStreaming fills just one of the two members, so without a session the set-up can be
    // dereferenced.
    if (start.session) {
        return start.session->frames();
    }
    return makeStream(std::make_shared<StreamingGenerator>(std::move(*start.setup)));
}

StreamingStart startStreaming(std::string_view text, const PocketTtsVoiceData& voiceData,
                              float temperature, std::optional<std::uint64_t> seed,
                              std::int64_t maxTokensPerChunk, PocketTtsLanguage language) {
    PocketTtsModelStore& store = Context::requiredModelStore();
    logger().info("PocketTTS streaming synthesis with custom voice: '" + std::string(text) + "'");
    requireUsableTemperature(temperature);
    // The cache positions the voice occupies limit the chunk size: effective is the requested
    // maximum or the room the voice leaves, whichever is smaller.
    const std::int64_t position = voiceCachePosition(voiceData);
    const std::int64_t effective = effectiveMaxTokensPerChunk(maxTokensPerChunk, position);
    if (store.placement() == PocketTtsModelPlacement::aneState) {
        // The stateful model speaks the whole text as one piece of a session of its own.
        const auto session = makeStateSession(voiceData, temperature, seed, language, effective);
        session->enqueue(std::string(text));
        // Closing the text right after its only piece tells the session that nothing more will
        // follow.
        session->finish();
        return {session, std::nullopt};
    }

    StreamingGenerator::Setup setup;
    setup.constants = store.constants();
    // Capping the preferred size at effective keeps both limits consistent when a long voice
    // leaves little room. The position goes along so that each candidate chunk is also checked
    // against the cache.
    setup.chunks = chunkTextWithMetadata(
        text, setup.constants->tokenizer, effective,
        std::min(effective, PocketTtsConstants::preferredTokensPerChunk), position, language);
    setup.condModel = store.condStep();
    setup.stepModel = store.flowlmStep();
    setup.flowModel = store.flowDecoder();
    setup.mimiModel = store.mimiDecoder();
    setup.condLayerKeys = store.condStepLayerKeys();
    // Batched prefill is optional: a null model marks its absence, while its layer keys are read
    // either way.
    setup.condPrefill = {store.hasCondPrefill() ? store.condPrefill() : nullptr,
                         store.condPrefillStepLayerKeys()};
    setup.flowlmLayerKeys = store.flowLMStepLayerKeys();
    setup.mimiKeys = store.mimiDecoderKeys();
    const std::filesystem::path languageRoot = store.repoDir();

    // Needs mimiKeys, so it has to follow their assignment above.
    setup.mimiState = loadMimiInitialState(languageRoot, setup.mimiKeys);
    setup.bosEmb = createBosEmbedding(setup.constants->bosEmbedding);
    setup.rng = SeededRNG(seedOrSystemRandom(seed));
    setup.voiceData = voiceData;
    setup.temperature = temperature;
    setup.language = language;
    return {nullptr, std::move(setup)};
}

FrameStream synthesizeStreaming(std::string_view text, std::string_view voice, float temperature,
                                std::optional<std::uint64_t> seed, std::int64_t maxTokensPerChunk,
                                PocketTtsLanguage language) {
    // This local ends with the call. The key-value path is unaffected because startStreaming
    // copies the voice into the set-up.
    const PocketTtsVoiceData voiceData = Context::requiredModelStore().voiceData(voice);
    return synthesizeStreaming(text, voiceData, temperature, seed, maxTokensPerChunk, language);
}

FrameStream makeStream(std::shared_ptr<StreamingGenerator> generator) {
    auto [stream, continuation] = FrameStream::makeStream();
    // The generator is moved into the task, which then owns it. The continuation is copied, since
    // the termination handler is still to be set on it here.
    const auto task = platform::concurrency::startDetached(
        [generator = std::move(generator), continuation = continuation] {
            generator->generate(continuation);
        });
    // Set after the start because the handler captures the task. Cancelling makes generate stop at
    // its next check.
    continuation.onTermination([task] { task.cancel(); });
    return stream;
}

}  // namespace sonavex::PocketTtsSynthesizer
