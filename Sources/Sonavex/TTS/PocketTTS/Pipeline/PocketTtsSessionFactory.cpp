/*
 * Assembles everything a session needs, then creates and starts it, so callers receive one that is
 * already running. The store's placement picks the path: one conditions the voice here and keeps
 * the resulting cache as a snapshot, the other hands the voice data on to the stateful chunk
 * generation. Both fill the same setup record with constants, Mimi parts, seed, temperature and
 * language. The steps run in a fixed order, which decides the error a caller sees when several
 * things are wrong.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"

#include <string>
#include <utility>

#include "Platform/ML/MLRuntimeSupport.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsRequestSettings.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStatefulChunk.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData,
                                              float temperature, std::optional<std::uint64_t> seed,
                                              PocketTtsLanguage language) {
    PocketTtsModelStore& store = Context::requiredModelStore();
    // Branches before the temperature check because the stateful factory makes its own checks,
    // with the runtime's support tested ahead of the temperature.
    if (store.placement() == PocketTtsModelPlacement::aneState) {
        return makeStateSession(voiceData, temperature, seed, language,
                                PocketTtsConstants::maxTokensPerChunk);
    }
    // Checked before any model is requested, so a bad temperature costs no loading or voice
    // prefill.
    requireUsableTemperature(temperature);

    PocketTtsSessionSetup setup;
    PocketTtsKeyValueSessionParts parts;
    // Each accessor may throw, so moving these calls changes which missing part is reported first.
    setup.fixed.constants = store.constants();
    parts.condModel = store.condStep();
    parts.stepModel = store.flowlmStep();
    parts.flowModel = store.flowDecoder();
    setup.fixed.mimiModel = store.mimiDecoder();
    parts.condLayerKeys = store.condStepLayerKeys();
    // The store is asked for the batched model only when it has one; otherwise null goes in and
    // conditioning falls back to single rows.
    parts.condPrefill = {store.hasCondPrefill() ? store.condPrefill() : nullptr,
                         store.condPrefillStepLayerKeys()};
    parts.flowlmLayerKeys = store.flowLMStepLayerKeys();
    setup.fixed.mimiKeys = store.mimiDecoderKeys();
    const std::filesystem::path languageRoot = store.repoDir();

    // Needs the Mimi keys fetched above, as does nothing before it.
    setup.mimiState = loadMimiInitialState(languageRoot, setup.fixed.mimiKeys);
    parts.bosEmb = createBosEmbedding(setup.fixed.constants->bosEmbedding);
    setup.seed = seedOrSystemRandom(seed);
    setup.fixed.temperature = temperature;
    setup.fixed.language = language;

    // The costly step, done once per session: later chunks copy this cache instead of conditioning
    // the voice again. It comes after the cheaper checks so that their failures surface first.
    parts.voiceKVSnapshot =
        conditionOnVoice(voiceData, setup.fixed.constants->bosBeforeVoice, *parts.condModel,
                         *parts.condLayerKeys, parts.condPrefill.fastPrefill());
    logger().info("Session voice prefill at position " +
                  std::to_string(kvCachePosition(*parts.voiceKVSnapshot)));

    // `parts` is moved away here, so the log line above has to read the snapshot's position first.
    // The setup keeps its default token budget, which `create` reduces.
    auto session = PocketTtsSession::create(std::move(parts), std::move(setup));
    // The loop's task takes hold of the session, so this can run only once a shared pointer owns
    // it.
    session->start();
    return session;
}

std::shared_ptr<PocketTtsSession> makeStateSession(const PocketTtsVoiceData& voiceData,
                                                   float temperature,
                                                   std::optional<std::uint64_t> seed,
                                                   PocketTtsLanguage language,
                                                   std::int64_t maxTokensPerChunk) {
    PocketTtsModelStore& store = Context::requiredModelStore();
    // Comes before the state models are requested, so an older system gets this message and not a
    // model error.
    if (!platform::ml::runsStatefulAndMultiFunctionModels()) {
        throw PocketTTSError::processingFailed(
            "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and "
            "multifunction CoreML models).");
    }
    requireUsableTemperature(temperature);

    PocketTtsSessionSetup setup;
    PocketTtsStatefulSessionParts parts;
    setup.fixed.constants = store.constants();
    parts.stateModels = store.stateModels();
    setup.fixed.mimiModel = store.mimiDecoder();
    setup.fixed.mimiKeys = store.mimiDecoderKeys();
    const std::filesystem::path languageRoot = store.repoDir();

    setup.mimiState = loadMimiInitialState(languageRoot, setup.fixed.mimiKeys);
    // Steps take the BOS embedding's values; refused here when they are not one latent frame.
    createBosEmbedding(setup.fixed.constants->bosEmbedding);
    setup.seed = seedOrSystemRandom(seed);
    setup.fixed.temperature = temperature;
    setup.fixed.language = language;
    setup.maxTokensPerChunk = maxTokensPerChunk;
    parts.voiceData = voiceData;

    // The voice is used twice: `create` only works out how many cache positions it takes, while
    // the copy in `parts` is what the chunk generation conditions on.
    auto session = PocketTtsSession::create(voiceData, statefulChunkGeneration(std::move(parts)),
                                            std::move(setup));
    session->start();
    return session;
}

}  // namespace sonavex::PocketTtsSynthesizer
