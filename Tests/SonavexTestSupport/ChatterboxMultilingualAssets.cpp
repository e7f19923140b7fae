/*
 * Builds a tokenizer, embedding tables and a voice whose sizes follow the model constants. The
 * float tables come from distinctTable(), so a value read from the wrong row or column can be told
 * apart. The voice file serialises exactly what multilingualVoice() returns for the same
 * arguments, so a test can compare a loaded voice with it. The tokenizer and languageTagId() must
 * number the language tags by the same rule.
 */
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "TestSupport/SafetensorsBytes.h"

namespace testsupport::chatterbox {

namespace {

namespace constants = sonavex::ChatterboxConstants;
using Table = sonavex::ChatterboxTables::Table;

// Lies above the ids of the letters and punctuation, which end at 44, so the tags cannot collide
// with them.
constexpr std::int32_t firstLanguageTag = 100;

// Element (r, k) = base + r + k / 2048.
Table distinctTable(std::int64_t rows, std::int64_t cols, float base) {
    Table table{rows, cols, std::vector<float>(static_cast<std::size_t>(rows * cols))};
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t k = 0; k < cols; ++k) {
            // Values are stored row by row. With a base of 0.25, element (2, 512) is 0.25 + 2 +
            // 0.25 = 2.5. The column part stays below the step of 1 between rows only while there
            // are at most 2048 columns.
            table.values[static_cast<std::size_t>(r * cols + k)] =
                base + static_cast<float>(r) + static_cast<float>(k) / 2048.0f;
        }
    }
    return table;
}

SafetensorsZeros zeroTensor(const std::string& name, std::int64_t rows) {
    return {name, "F16", {rows, constants::hiddenSize}};
}

}  // namespace

std::string multilingualTokenizerJson() {
    std::string vocab = R"({"[UNK]": 1)";
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        vocab += ", \"" + std::string(1, letter) + "\": " + std::to_string(10 + (letter - 'a'));
    }
    vocab += R"(, ".": 40, ",": 41, "!": 42, "?": 43, "'": 44})";
    std::string added = R"([{"content": "[SPACE]", "id": 2})";
    std::int32_t id = firstLanguageTag;
    // Ids follow the iteration order of the supported languages, the same order in which
    // languageTagId() measures its distance.
    for (const auto& code : constants::supportedLanguages()) {
        added += R"(, {"content": "[)" + code + R"(]", "id": )" + std::to_string(id++) + "}";
    }
    added += "]";
    return R"({"model": {"vocab": )" + vocab + R"(, "merges": []}, "added_tokens": )" + added + "}";
}

std::int32_t languageTagId(const std::string& code) {
    const auto& codes = constants::supportedLanguages();
    // The third code in order gets 100 + 2 = 102. The code must be a supported one, since for any
    // other find() gives the end and the result is the id after the last tag.
    return firstLanguageTag +
           static_cast<std::int32_t>(std::distance(codes.begin(), codes.find(code)));
}

sonavex::ChatterboxTables multilingualTables() {
    sonavex::ChatterboxTables tables;
    tables.textEmb = distinctTable(constants::textVocabSize, constants::hiddenSize, 0.0f);
    tables.speechEmb = distinctTable(constants::outputVocabSize, constants::hiddenSize, 0.25f);
    tables.textPos = distinctTable(constants::prefillLength, constants::hiddenSize, 0.5f);
    tables.speechPos = distinctTable(constants::maxContext, constants::hiddenSize, 0.75f);
    return tables;
}

sonavex::ChatterboxTables::Voice multilingualVoice(std::int64_t conditioningRows,
                                                   std::int64_t promptTokens) {
    sonavex::ChatterboxTables::Voice voice;
    // With the default 34 rows the base of -100 keeps the conditioning below zero, apart from the
    // tables of multilingualTables(), which start at 0 or above.
    voice.condEmb = distinctTable(conditioningRows, constants::hiddenSize, -100.0f);
    for (std::int64_t i = 0; i < promptTokens; ++i)
        voice.promptTokens.push_back(static_cast<std::int32_t>(i + 1));
    // Two feature frames belong to each prompt token, so 3 tokens give 6 rows of 80 values.
    voice.promptFeat = distinctTable(2 * promptTokens, 80, 0.0f);
    voice.embedding.assign(192, 0.125f);
    return voice;
}

void writeMultilingualTablesFile(const std::filesystem::path& path) {
    // These row counts repeat those in multilingualTables() and have to change with them, or the
    // file and the tables in memory would differ in shape.
    writeZeroSafetensors(path, {zeroTensor("text_emb", constants::textVocabSize),
                                zeroTensor("speech_emb", constants::outputVocabSize),
                                zeroTensor("text_pos_emb", constants::prefillLength),
                                zeroTensor("speech_pos_emb", constants::maxContext)});
}

std::string multilingualVoiceFile(std::int64_t conditioningRows, std::int64_t promptTokens) {
    const auto voice = multilingualVoice(conditioningRows, promptTokens);
    return safetensorsBytes(
        {{"t3_cond_emb",
          "F32",
          {conditioningRows, constants::hiddenSize},
          float32Bytes(voice.condEmb.values)},
         {"prompt_feat", "F32", {2 * promptTokens, 80}, float32Bytes(voice.promptFeat.values)},
         {"prompt_token", "I32", {promptTokens}, int32Bytes(voice.promptTokens)},
         {"embedding", "F32", {1, 192}, float32Bytes(voice.embedding)}});
}

}  // namespace testsupport::chatterbox
