#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"

#include <string>
#include <utility>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsRequestSettings.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesizerLogger.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData,
                                              float temperature, std::optional<std::uint64_t> seed,
                                              PocketTtsLanguage language) {
    PocketTtsModelStore& store = Context::requiredModelStore();
    // The stateful model's placement hands over to its own factory here.
    requireUsableTemperature(temperature);

    PocketTtsSessionSetup setup;
    PocketTtsKeyValueSessionParts parts;
    setup.fixed.constants = store.constants();
    parts.condModel = store.condStep();
    parts.stepModel = store.flowlmStep();
    parts.flowModel = store.flowDecoder();
    setup.fixed.mimiModel = store.mimiDecoder();
    parts.condLayerKeys = store.condStepLayerKeys();
    parts.condPrefillLayerKeys = store.condPrefillStepLayerKeys();
    parts.useCondPrefill = store.hasCondPrefill() && parts.condPrefillLayerKeys.has_value();
    parts.condPrefillModel = parts.useCondPrefill ? store.condPrefill() : parts.condModel;
    parts.flowlmLayerKeys = store.flowLMStepLayerKeys();
    setup.fixed.mimiKeys = store.mimiDecoderKeys();
    const std::filesystem::path languageRoot = store.repoDir();

    setup.mimiState = loadMimiInitialState(languageRoot, setup.fixed.mimiKeys);
    parts.bosEmb = createBosEmbedding(setup.fixed.constants->bosEmbedding);
    setup.seed = seedOrSystemRandom(seed);
    setup.fixed.temperature = temperature;
    setup.fixed.language = language;

    parts.voiceKVSnapshot = conditionOnVoice(
        voiceData, setup.fixed.constants->bosBeforeVoice, *parts.condModel, *parts.condLayerKeys,
        {parts.condPrefillModel.get(),
         parts.useCondPrefill ? &*parts.condPrefillLayerKeys : nullptr, parts.useCondPrefill});
    logger().info("Session voice prefill at position " +
                  std::to_string(kvCachePosition(*parts.voiceKVSnapshot)));

    auto session = PocketTtsSession::create(std::move(parts), std::move(setup));
    session->start();
    return session;
}

}  // namespace sonavex::PocketTtsSynthesizer
