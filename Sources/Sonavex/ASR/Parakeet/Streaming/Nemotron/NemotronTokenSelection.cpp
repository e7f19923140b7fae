/*
 * Chooses the next token from a model's logits: the highest value, which a vocabulary bias may
 * then replace. The array overload hands the span overload a dense view or copy, so both share one
 * selection path. The remaining functions decide from an environment variable whether replacements
 * are traced, and write each one to standard error.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"

#include <cmath>

#include "Platform/DSP/VectorSearch.h"
#include "Platform/Log/StandardStreams.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

std::string pieceText(const NemotronBiasTrace& trace, std::int64_t tokenId) {
    if (trace.tokenizer) {
        if (auto piece = trace.tokenizer->rawToken(tokenId)) {
            return *std::move(piece);
        }
    }
    return "?";
}

// Needs at least one logit. If the search lands on a NaN, the first real number wins: {NaN, -inf,
// -inf} gives 1, and all NaN gives 0.
std::size_t plainChoice(std::span<const float> logits) {
    const std::size_t best = platform::dsp::maximumWithIndex(logits).index;
    if (!std::isnan(logits[best])) {
        return best;
    }
    // Only when nothing is above minus infinity: the first value that is a number.
    for (std::size_t index = 0; index < logits.size(); ++index) {
        if (!std::isnan(logits[index])) {
            return index;
        }
    }
    return 0;
}

}  // namespace

// Unset, empty, "0" and "false" in any letter case mean off; anything else, even "no", means on.
bool biasLogEnabled(const std::optional<std::string>& value) {
    return value && !value->empty() && *value != "0" &&
           platform::text::lowercased(*value) != "false";
}

bool nemotronBiasLogEnabled() {
    // Read once, on the first call; later changes to the variable have no effect in this process.
    static const bool enabled =
        biasLogEnabled(platform::system::environmentValue("SONAVEX_BIAS_LOG"));
    return enabled;
}

void traceBiasFlip(const NemotronBiasTrace& trace, std::int64_t plain, std::int64_t picked,
                   float plainLogit, float pickedLogit) {
    // Returns before any text is built, so a disabled trace costs decoding almost nothing.
    if (!trace.enabled) {
        return;
    }
    const std::string plainText = plain == trace.blankId ? "<blank>" : pieceText(trace, plain);
    const std::string line =
        "bias-flip: '" + plainText + "'(" + platform::text::shortestDecimal(plainLogit) + ") -> '" +
        pieceText(trace, picked) + "'(" + platform::text::shortestDecimal(pickedLogit) + ")\n";
    try {
        platform::log::writeToStandardError(line);
    } catch (const std::exception&) {
        // A diagnostic line that cannot be written must not stop decoding.
    }
}

std::int64_t selectToken(std::span<const float> logits, NemotronVocabularyBias* bias,
                         const NemotronBiasTrace& trace) {
    // Must come first, because plainChoice reads an element without checking that there is one.
    if (logits.empty()) {
        throw ASRError::processingFailed("Model output logits holds no elements");
    }
    const auto plain = static_cast<std::int64_t>(plainChoice(logits));
    // Without a bias the plain choice is final and the trace goes unused.
    if (!bias) {
        return plain;
    }
    return applyVocabularyBias(
        plain, logits[static_cast<std::size_t>(plain)], logits.size(),
        [&](std::int64_t index) { return logits[static_cast<std::size_t>(index)]; }, *bias, trace);
}

std::int64_t selectToken(const FloatOutput& logits, NemotronVocabularyBias* bias,
                         const NemotronBiasTrace& trace, std::vector<float>& scratch) {
    const auto& array = logits.array();
    // The span points straight into the array's memory, so this path copies nothing; it is valid
    // because the array outlives the call.
    if (array.dataType() == platform::ml::MLMultiArrayDataType::float32 && array.isContiguous()) {
        return selectToken(
            std::span<const float>(array.data<float>(), static_cast<std::size_t>(array.count())),
            bias, trace);
    }
    const auto& shape = array.shape();
    // The caller's buffer keeps its capacity between calls, so repeated steps of the same size do
    // not allocate again.
    scratch.resize(static_cast<std::size_t>(array.count()));
    // Rows are packed without gaps in row-major order, so a position in scratch is the token id.
    // For shape [1, 2, 3] the two rows land at offsets 0 and 3, whatever the source strides.
    platform::ml::forEachRow(shape, array.strides(), platform::ml::rowMajorStrides(shape),
                             [&](std::int64_t source, std::int64_t destination) {
                                 logits.copy(source, array.strides().back(), shape.back(),
                                             scratch.data() + destination);
                             });
    return selectToken(scratch, bias, trace);
}

}  // namespace sonavex
