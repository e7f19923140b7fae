/*
 * Loads the models and auxiliary assets for one output capacity and hands them back as a single
 * value. The capacity picks the flow and vocoder files, while prefill, decode and the auxiliary
 * files are the same for both. Loading runs inside the bundle's recovery, so the loading step may
 * run a second time on a freshly fetched folder. The auxiliary files are checked against the Nano
 * constants before they reach the result, so a mismatch surfaces here and not in the middle of a
 * synthesis.
 */
#include "Sonavex/TTS/Chatterbox/Nano/Assets/ChatterboxNanoModels.h"

#include <array>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxAuxAssets.h"
#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::ChatterboxNano;
namespace nanoConstants = ChatterboxNanoConstants;

const ChatterboxAuxAssets::Source nanoAuxSource{Repo::chatterboxNano, "chatterbox-nano",
                                                names::auxFiles};

// The capacity's models in the order they are tested for and loaded in.
std::array<std::string_view, 4> nanoModelFiles(ChatterboxNanoOutputCapacity capacity) {
    // The positions matter: load() takes prefill, decode, flow and vocoder by index 0 to 3, so a
    // reordering here must be matched there.
    const bool extended = capacity == ChatterboxNanoOutputCapacity::extended;
    return {names::prefillFile, names::decodeFile,
            extended ? names::flowFileExtended : names::flowFile,
            extended ? names::vocoderFileExtended : names::vocoderFile};
}

// Widths must match the hidden size exactly, since a row stands in for one hidden vector. Row
// counts are only lower bounds: a larger table still has a row for each expected token id.
bool nanoTablesFit(const ChatterboxTables::Nano& tables) {
    return tables.textEmb.cols == nanoConstants::hiddenSize &&
           tables.speechEmb.cols == nanoConstants::hiddenSize &&
           tables.textEmb.rows >= nanoConstants::textVocabSize &&
           tables.speechEmb.rows >= nanoConstants::outputVocabSize;
}

// Ties the prompt's mel frames to its tokens at two frames each: 250 prompt tokens need exactly
// 500 rows of 80 columns. The limit of 1000 rows therefore also caps the prompt at 500 tokens, the
// size of the standard flow window.
bool nanoVoiceFits(const ChatterboxTables::Voice& voice) {
    const auto promptTokens = static_cast<std::int64_t>(voice.promptTokens.size());
    return voice.condEmb.cols == nanoConstants::hiddenSize && voice.promptFeat.cols == 80 &&
           voice.promptFeat.rows <= 1000 && voice.promptFeat.rows == 2 * promptTokens &&
           voice.embedding.size() == 192;
}

// Carries the three auxiliary parts out of one call, so that a single guarded read in load()
// covers them all.
struct NanoAux {
    std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables::Nano> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
};

// Reads everything first, then checks the tables, the voice and the tokenizer in that order. Any
// failure throws before a NanoAux exists, so a caller never sees a partly checked set.
NanoAux loadNanoAux(const fs::path& repoDir) {
    auto tokenizer = std::make_shared<const ChatterboxNanoTokenizer>(
        repoDir / names::vocabFile, repoDir / names::mergesFile, repoDir / names::addedTokensFile);
    const SafetensorsFile file(repoDir / names::tablesFile);
    auto tables = std::make_shared<ChatterboxTables::Nano>();
    tables->textEmb = file.table("text_emb");
    tables->speechEmb = file.table("speech_emb");
    auto voice = std::make_shared<const ChatterboxTables::Voice>(
        ChatterboxTables::loadVoice(repoDir / names::defaultVoiceFile));
    if (!nanoTablesFit(*tables))
        throw ChatterboxError::malformedAsset("tables dimensions mismatch");
    if (!nanoVoiceFits(*voice))
        throw ChatterboxError::malformedAsset("voice dimensions mismatch");
    // Must follow the table check: the tokenizer is validated against the rows the table really
    // has, which may be more than the constant's minimum.
    tokenizer->validate(tables->textEmb.rows);
    return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

}  // namespace

const AppLogger& ChatterboxNanoModels::logger() {
    static const AppLogger shared("ChatterboxNanoModels");
    return shared;
}

ChatterboxNanoModels ChatterboxNanoModels::load(const std::optional<fs::path>& directory,
                                                ChatterboxNanoOutputCapacity capacity,
                                                const DownloadProgressHandler& progressHandler) {
    // The loading lambda below captures this array by reference and reads it on each attempt, so
    // it has to outlive the recovery call.
    const auto files = nanoModelFiles(capacity);
    const ModelBundle bundle = ChatterboxAuxAssets::bundle(
        nanoAuxSource, directory ? *directory : TtsCacheDirectory::ensureModels(), files,
        capacity == ChatterboxNanoOutputCapacity::extended ? std::optional<std::string>("extended")
                                                           : std::nullopt,
        "Chatterbox Nano assets found in cache at ",
        "Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026", logger());
    // One object serves both sides: it supplies the recovery passed to the bundle and wraps the
    // auxiliary read inside the lambda. It must be the same instance for a failed read to reach
    // that recovery.
    ChatterboxAuxAssets::Repair repair(logger());
    return bundle.loadWithRecovery(repair.recovery(progressHandler), [&](const fs::path& repoDir) {
        // Built anew on each attempt, so nothing from a failed pass mixes with files fetched
        // afterwards.
        ChatterboxNanoModels models;
        models.prefill = ChatterboxMLSupport::loadModel(repoDir, files[0]);
        models.decode = ChatterboxMLSupport::loadModel(repoDir, files[1]);
        models.flow = ChatterboxMLSupport::loadModel(repoDir, files[2]);
        models.vocoder = ChatterboxMLSupport::loadModel(repoDir, files[3]);
        // Only the auxiliary read goes through the repair object. Errors from the four model loads
        // above reach the bundle's recovery directly.
        NanoAux aux = repair.read([&] { return loadNanoAux(repoDir); });
        models.capacity = capacity;
        models.tokenizer = std::move(aux.tokenizer);
        models.tables = std::move(aux.tables);
        models.voice = std::move(aux.voice);
        models.repoDir = repoDir;
        return models;
    });
}

}  // namespace sonavex
