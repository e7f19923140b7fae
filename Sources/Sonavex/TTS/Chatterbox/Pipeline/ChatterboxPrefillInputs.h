#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"

// The language model's inputs built from the embedding tables, and its attention outputs turned
// into the rows the alignment analyzer reads. Guidance runs as a batch of two rows: row 0 is
// conditioned on the text, row 1 is not.
namespace sonavex::ChatterboxPrefillInputs {

// "inputs_embeds" float32 [2, 256, 1024]: in both rows the voice's c conditioning rows; then for
// text id j, textEmb[id] + textPos[j] in row 0 and textPos[j] alone in row 1; then the start
// row speechEmb[6561] + speechPos[0] twice; zeros after. Throws ChatterboxError
// processingFailed when c + n + 2 passes 256, an id has no row, or a table is narrower than
// 1024 columns.
std::shared_ptr<platform::ml::MLMultiArray> buildPrefillEmbeds(
    const ChatterboxTables& tables, const ChatterboxTables::Voice& voice,
    std::span<const std::int32_t> textIds);

// The step input float32 [2, 1, 1024] the decode loop rewrites in place.
std::shared_ptr<platform::ml::MLMultiArray> makeStepEmbeds();

// Writes speechEmb[token] + speechPos[step + 1] into both rows of `input` (the start rows took
// speech position 0). Throws processingFailed when the token or position has no row.
void fillStepEmbeds(platform::ml::MLMultiArray& input, const ChatterboxTables& tables,
                    std::int32_t token, std::int64_t step);

// The prefill "align_attn" (3 slices × 2 rows × 1024 keys, (h, q, k) at h × 2048 + q × 1024 + k)
// as two rows of `contextLen` keys, each the mean of the slices summed in slice order. Throws
// processingFailed naming the output when it holds fewer values than its layout or contextLen
// passes 1024.
std::vector<std::vector<float>> prefillAlignRows(std::span<const float> attention,
                                                 std::int64_t contextLen);

// The decode "align_attn" (3 slices × 1024 keys) as one row of `contextLen` keys written into
// `row`, whose storage is reused. Throws as prefillAlignRows does.
void decodeAlignRow(std::span<const float> attention, std::int64_t contextLen,
                    std::vector<float>& row);

}  // namespace sonavex::ChatterboxPrefillInputs
