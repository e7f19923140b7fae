/*
 * Loads one language pack's Core ML models and works out the input and output names that go with
 * them. The placement picks one of two paths: a stateful bundle opened once per function, or
 * separate models with layer keys. Both fill a local result and return it at the end, so an
 * exception midway drops what was loaded. Key discovery reads a loaded model's description and
 * therefore has to follow that model's load.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsPackModels.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"

namespace sonavex {

namespace {

namespace ml = platform::ml;
namespace names = ModelNames::PocketTTS;
using Kind = PocketTtsLayerKeys::ModelKind;
using Placement = PocketTtsModelPlacement;

// The log line comes after the load, so it appears only for a model that did load; an error leaves
// through here unlogged.
std::shared_ptr<ml::MLModel> loadLogged(const std::filesystem::path& languageRoot,
                                        std::string_view file, ml::MLComputeUnits units,
                                        const AppLogger& logger) {
    ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    auto model = ml::MLModel::load(languageRoot / file, configuration);
    logger.info("Loaded " + std::string(file) + " (computeUnits=" + pocketTtsLabel(units) + ")");
    return model;
}

PocketTtsPackModels loadStatePipeline(const std::filesystem::path& languageRoot,
                                      const PocketTtsPackRequest& request,
                                      const AppLogger& logger) {
    const std::uint64_t start = platform::time::uptimeNanos();
    // This path reads the caller's optional units directly and supplies its own defaults, without
    // the resolved() step that the separate models use.
    const auto stateUnits =
        request.computeUnits.flowLM.value_or(ml::MLComputeUnits::cpuAndNeuralEngine);
    // Both functions come from the same bundle and units, and only functionName differs, so each
    // call yields a model object of its own.
    const auto functionModel = [&](std::string_view function) {
        ml::MLModelConfiguration configuration;
        configuration.computeUnits = stateUnits;
        configuration.functionName = std::string(function);
        return ml::MLModel::load(languageRoot / names::pocketStateFile, configuration);
    };
    PocketTtsPackModels models;
    // Braced initializers are evaluated left to right, which fixes the load order as prefill, then
    // generate.
    models.stateModels = PocketTtsStateModels{functionModel(names::StateFunction::prefill),
                                              functionModel(names::StateFunction::generate)};
    logger.info("Loaded " + std::string(names::pocketStateFile) +
                " (functions: prefill, generate; computeUnits=" + pocketTtsLabel(stateUnits) + ")");
    models.mimiDecoder =
        loadLogged(languageRoot, names::mimiDecoderFile,
                   request.computeUnits.mimiDecoder.value_or(ml::MLComputeUnits::cpuOnly), logger);
    models.mimiDecoderKeys = PocketTtsMimiKeys::discover(models.mimiDecoder->description());
    logger.info("PocketTTS state-pipeline models loaded in " +
                platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) + "s");
    return models;
}

PocketTtsPackModels loadSeparateModels(const std::filesystem::path& languageRoot,
                                       const PocketTtsPackRequest& request,
                                       const AppLogger& logger) {
    // False stands for the gpu file set here, because the dispatcher below has already sent
    // aneState to the other path.
    const bool ane = request.placement == Placement::ane;
    const auto units = request.computeUnits.resolved(request.placement);
    const std::uint64_t start = platform::time::uptimeNanos();
    PocketTtsPackModels models;
    models.conditioner =
        loadLogged(languageRoot, ane ? names::condPrefillAneFile : names::condPrefillFile,
                   units.conditioner, logger);
    // The precision selects the step file only for gpu; the ane file is the same for fp16 and
    // int8.
    models.flowlmStep = loadLogged(
        languageRoot, ane ? names::flowlmStepAneFile : names::flowlmStepFile(request.precision),
        units.flowLM, logger);
    models.flowDecoder =
        loadLogged(languageRoot, names::flowDecoderFusedFile, units.flowDecoder, logger);
    models.mimiDecoder =
        loadLogged(languageRoot, names::mimiDecoderFile, units.mimiDecoder, logger);

    const std::int64_t layers = transformerLayers(request.language);
    // The ane keys are built from the layer count and the kind alone, while discovery also needs
    // the descriptions of the conditioner and step models loaded above.
    if (ane) {
        models.condLayerKeys = PocketTtsLayerKeys::aneKeys(layers, Kind::cond);
        models.flowlmLayerKeys = PocketTtsLayerKeys::aneKeys(layers, Kind::flowlm);
    } else {
        models.condLayerKeys = PocketTtsLayerKeys::discover(
            models.conditioner->description(), Kind::cond, layers, std::string(names::condPrefill));
        models.flowlmLayerKeys = PocketTtsLayerKeys::discover(
            models.flowlmStep->description(), Kind::flowlm, layers, std::string(names::flowlmStep));
    }
    models.mimiDecoderKeys = PocketTtsMimiKeys::discover(models.mimiDecoder->description());
    logger.info("All PocketTTS models loaded in " +
                platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) + "s");
    return models;
}

}  // namespace

PocketTtsPackModels loadPocketTtsPackModels(const std::filesystem::path& languageRoot,
                                            const PocketTtsPackRequest& request,
                                            const AppLogger& logger) {
    // Only aneState takes the stateful path. Each path leaves the other's members empty: no layer
    // keys there, no stateModels here.
    return request.placement == Placement::aneState
               ? loadStatePipeline(languageRoot, request, logger)
               : loadSeparateModels(languageRoot, request, logger);
}

}  // namespace sonavex
