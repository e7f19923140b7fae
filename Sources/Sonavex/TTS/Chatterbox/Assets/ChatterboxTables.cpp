/*
 * Reads the embedding tables and the default voice from two safetensors files and checks their
 * shapes against the sizes the models need. Reading and checking are separate steps: load and
 * loadVoice do not compare sizes, so validate has to run on both results before they are used.
 */
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"

#include "Sonavex/TTS/Chatterbox/Assets/SafetensorsFile.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex {

namespace {

constexpr std::int64_t melBins = 80;
constexpr std::int64_t speakerEmbeddingSize = 192;

// Widths must match exactly, while row counts only have to reach a minimum: 300 rows of text
// positions pass, 255 do not.
bool fitsModels(const ChatterboxTables& tables) {
    const auto width = ChatterboxConstants::hiddenSize;
    return tables.textEmb.cols == width && tables.speechEmb.cols == width &&
           tables.textPos.cols == width && tables.speechPos.cols == width &&
           tables.textEmb.rows >= ChatterboxConstants::textVocabSize &&
           tables.speechEmb.rows >= ChatterboxConstants::outputVocabSize &&
           tables.textPos.rows >= 256 && tables.speechPos.rows >= ChatterboxConstants::maxContext;
}

// The prompt needs two feature rows for each token, so 100 tokens go with exactly 200 rows. With
// the bucket limit on rows, this also caps the tokens at half of melFrameBucket.
bool fitsModels(const ChatterboxTables::Voice& voice) {
    const auto promptTokens = static_cast<std::int64_t>(voice.promptTokens.size());
    return voice.condEmb.cols == ChatterboxConstants::hiddenSize &&
           voice.promptFeat.cols == melBins &&
           voice.promptFeat.rows <= ChatterboxConstants::melFrameBucket &&
           voice.promptFeat.rows == 2 * promptTokens &&
           static_cast<std::int64_t>(voice.embedding.size()) == speakerEmbeddingSize;
}

}  // namespace

ChatterboxTables ChatterboxTables::load(const std::filesystem::path& tablesURL) {
    const SafetensorsFile file(tablesURL);
    ChatterboxTables tables;
    tables.textEmb = file.table("text_emb");
    tables.speechEmb = file.table("speech_emb");
    tables.textPos = file.table("text_pos_emb");
    tables.speechPos = file.table("speech_pos_emb");
    return tables;
}

ChatterboxTables::Voice ChatterboxTables::loadVoice(const std::filesystem::path& voiceURL) {
    const SafetensorsFile file(voiceURL);
    Voice voice;
    voice.condEmb = file.table("t3_cond_emb");
    voice.promptFeat = file.table("prompt_feat");
    voice.promptTokens = file.int32Values("prompt_token");
    // Only the flat values are kept and the shape is dropped, so validate can test just their
    // total number, which must be 192.
    voice.embedding = file.table("embedding").values;
    return voice;
}

// The tables are tested first, so when both are wrong only their error is seen.
void ChatterboxTables::validate(const ChatterboxTables& tables, const Voice& voice) {
    if (!fitsModels(tables))
        throw ChatterboxError::malformedAsset("tables dimensions mismatch");
    if (!fitsModels(voice))
        throw ChatterboxError::malformedAsset("voice dimensions mismatch");
}

}  // namespace sonavex
