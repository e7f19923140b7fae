/*
 * Builds the language model's embedding inputs for the prefill and for each decode step, and
 * reduces its attention outputs to one averaged row per query. Embedding rows come through one
 * checked lookup, and attention is size-checked before it is read, so the pointer arithmetic after
 * those checks can go without its own. The prefill takes speech position 0 and the steps continue
 * from position 1.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxPrefillInputs.h"

#include <algorithm>
#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex::ChatterboxPrefillInputs {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t embedWidth = ChatterboxConstants::hiddenSize;
constexpr std::int64_t prefillRows = ChatterboxConstants::prefillLength;
constexpr std::int64_t attentionSlices = 3;
constexpr std::int64_t attentionKeys = ChatterboxConstants::maxContext;

// Row `index` of a table 1024 wide, or processingFailed naming the table.
std::span<const float> tableRow(const ChatterboxTables::Table& table, std::int64_t index,
                                const char* name) {
    // Checked on each lookup because subspan does not check its range. A wider table is refused as
    // well, since the offset index × 1,024 holds only for that exact width.
    if (table.cols != embedWidth || index < 0 || index >= table.rows ||
        static_cast<std::int64_t>(table.values.size()) < table.rows * table.cols) {
        throw ChatterboxError::processingFailed(std::string(name) + " has no row " +
                                                std::to_string(index) + " of " +
                                                std::to_string(embedWidth) + " values");
    }
    return std::span<const float>(table.values)
        .subspan(static_cast<std::size_t>(index * embedWidth),
                 static_cast<std::size_t>(embedWidth));
}

// Takes its length from a, so b and out must hold at least as many values; rows from tableRow are
// 1,024 long.
void writeSum(std::span<const float> a, std::span<const float> b, float* out) {
    std::transform(a.begin(), a.end(), b.begin(), out, [](float x, float y) { return x + y; });
}

void requireAttention(std::span<const float> attention, std::int64_t rows,
                      std::int64_t contextLen) {
    // Comes to 6,144 values for the prefill's two rows and 3,072 for a decode step's one. Surplus
    // values are accepted and not read.
    const auto needed = attentionSlices * rows * attentionKeys;
    if (static_cast<std::int64_t>(attention.size()) < needed) {
        throw ChatterboxError::processingFailed("align_attn holds " +
                                                std::to_string(attention.size()) + " values, " +
                                                std::to_string(needed) + " needed");
    }
    // A length of 0 passes and gives empty rows.
    if (contextLen < 0 || contextLen > attentionKeys) {
        throw ChatterboxError::processingFailed("align_attn has no " + std::to_string(contextLen) +
                                                " keys");
    }
}

// Row `query` of `rows` averaged over the slices into `out`.
void averageSlices(std::span<const float> attention, std::int64_t rows, std::int64_t query,
                   std::int64_t contextLen, std::vector<float>& out) {
    out.resize(static_cast<std::size_t>(contextLen));
    // Slices lie rows × 1,024 values apart. For query 1 of 2, the three pointers start at 1,024,
    // 3,072 and 5,120; for a decode step they start at 0, 1,024 and 2,048.
    const float* first = attention.data() + query * attentionKeys;
    const float* second = first + rows * attentionKeys;
    const float* third = second + rows * attentionKeys;
    for (std::int64_t key = 0; key < contextLen; ++key)
        out[static_cast<std::size_t>(key)] = (first[key] + second[key] + third[key]) / 3.0f;
}

}  // namespace

std::shared_ptr<MLMultiArray> buildPrefillEmbeds(const ChatterboxTables& tables,
                                                 const ChatterboxTables::Voice& voice,
                                                 std::span<const std::int32_t> textIds) {
    const auto conditioning = voice.condEmb.rows;
    const auto textCount = static_cast<std::int64_t>(textIds.size());
    // The 2 stands for the start rows. With 34 conditioning rows, at most 220 text ids fit.
    if (conditioning + textCount + 2 > prefillRows) {
        throw ChatterboxError::processingFailed(
            std::to_string(conditioning) + " conditioning rows and " + std::to_string(textCount) +
            " text ids do not fit the prefill window of " + std::to_string(prefillRows));
    }
    const auto start = ChatterboxConstants::startSpeechToken;
    const auto speechStart = tableRow(tables.speechEmb, start, "speech_emb");
    const auto firstPosition = tableRow(tables.speechPos, 0, "speech_pos_emb");

    auto embeds = MLMultiArray::make({2, prefillRows, embedWidth}, MLMultiArrayDataType::float32);
    float* const conditioned = embeds->data<float>();
    float* const unconditioned = conditioned + prefillRows * embedWidth;
    for (std::int64_t row = 0; row < conditioning; ++row) {
        const auto values = tableRow(voice.condEmb, row, "t3_cond_emb");
        std::copy(values.begin(), values.end(), conditioned + row * embedWidth);
        std::copy(values.begin(), values.end(), unconditioned + row * embedWidth);
    }
    // Row 1 keeps the position but drops the text embedding, so the two batch rows differ here and
    // nowhere else.
    for (std::int64_t j = 0; j < textCount; ++j) {
        const auto offset = (conditioning + j) * embedWidth;
        const auto position = tableRow(tables.textPos, j, "text_pos_emb");
        writeSum(tableRow(tables.textEmb, textIds[static_cast<std::size_t>(j)], "text_emb"),
                 position, conditioned + offset);
        std::copy(position.begin(), position.end(), unconditioned + offset);
    }
    for (std::int64_t repeat = 0; repeat < 2; ++repeat) {
        // With 34 conditioning rows and 20 text ids, the start rows land at 54 and 55, and rows 56
        // to 255 are left as padding.
        const auto offset = (conditioning + textCount + repeat) * embedWidth;
        writeSum(speechStart, firstPosition, conditioned + offset);
        writeSum(speechStart, firstPosition, unconditioned + offset);
    }
    return embeds;
}

std::shared_ptr<MLMultiArray> makeStepEmbeds() {
    return MLMultiArray::make({2, 1, embedWidth}, MLMultiArrayDataType::float32);
}

void fillStepEmbeds(MLMultiArray& input, const ChatterboxTables& tables, std::int32_t token,
                    std::int64_t step) {
    float* const conditioned = input.data<float>();
    // Both lookups finish before anything is written, so a bad token or position leaves the
    // previous step's input in place. Step 0 takes position 1.
    writeSum(tableRow(tables.speechEmb, token, "speech_emb"),
             tableRow(tables.speechPos, step + 1, "speech_pos_emb"), conditioned);
    // Relies on the shape makeStepEmbeds gives, where row 1 begins 1,024 floats after row 0.
    std::copy_n(conditioned, embedWidth, conditioned + embedWidth);
}

std::vector<std::vector<float>> prefillAlignRows(std::span<const float> attention,
                                                 std::int64_t contextLen) {
    requireAttention(attention, 2, contextLen);
    std::vector<std::vector<float>> rows(2);
    for (std::int64_t query = 0; query < 2; ++query)
        averageSlices(attention, 2, query, contextLen, rows[static_cast<std::size_t>(query)]);
    return rows;
}

void decodeAlignRow(std::span<const float> attention, std::int64_t contextLen,
                    std::vector<float>& row) {
    // Checked before the row is resized, so a refused call leaves the caller's previous row
    // intact.
    requireAttention(attention, 1, contextLen);
    averageSlices(attention, 1, 0, contextLen, row);
}

}  // namespace sonavex::ChatterboxPrefillInputs
