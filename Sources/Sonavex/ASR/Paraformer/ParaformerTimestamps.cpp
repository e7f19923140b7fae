/*
 * Turns decoder token ids, alphas and audio samples into timed text segments. The ids become
 * pieces first, because the number of pieces goes into the search for fire indices; the fire times
 * and a smoothed loudness envelope then give one span per timed piece. Only after that are pieces
 * joined into units, each unit taking its start from its first piece and its end from its last.
 */
#include "Sonavex/ASR/Paraformer/ParaformerTimestamps.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Paraformer/CifFireIndices.h"
#include "Sonavex/ASR/Paraformer/ContinuationJoining.h"
#include "Sonavex/ASR/Paraformer/LoudnessEnvelope.h"
#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"
#include "Sonavex/ASR/Paraformer/TokenPlacement.h"

namespace sonavex {

namespace {

constexpr std::string_view wordStart = "\xE2\x96\x81";
constexpr int smoothingWindow = 3;

std::vector<std::string> timedPieces(std::span<const int> tokenIds,
                                     const PieceVocabulary& vocabulary) {
    std::vector<std::string> pieces;
    for (const int id : tokenIds) {
        if (id <= ParaformerConfig::eosId) {
            continue;
        }
        // Unlike in paraformerText, an empty piece is skipped here: it would otherwise take up a
        // fire time.
        if (const auto found = vocabulary.find(id);
            found != vocabulary.end() && !found->second.empty()) {
            pieces.push_back(found->second);
        }
    }
    return pieces;
}

}  // namespace

std::vector<TimestampedSegment> paraformerTimestampedSegments(std::span<const int> tokenIds,
                                                              const PieceVocabulary& vocabulary,
                                                              std::span<const float> alphas,
                                                              std::span<const float> audio) {
    auto pieces = timedPieces(tokenIds, vocabulary);
    if (pieces.empty()) {
        return {};
    }
    const auto fireIndices = CifFireIndices::timingFireIndices(alphas, pieces.size());
    if (fireIndices.size() < 2) {
        return {};
    }
    std::vector<double> fireTimes;
    for (const int index : fireIndices) {
        fireTimes.push_back(index * CifFireIndices::stepSeconds);
    }

    const double sampleRate = ParaformerConfig::sampleRate;
    const auto envelope = LoudnessEnvelope::smooth(
        LoudnessEnvelope::energyEnvelope(audio, sampleRate, TokenPlacement::frameSeconds),
        smoothingWindow);
    // The last fire time starts no token, so n fire times can time at most n - 1 pieces: 6 fire
    // times and 7 pieces give 5 tokens.
    const std::size_t tokens = std::min(fireTimes.size() - 1, pieces.size());
    const auto spans = TokenPlacement::placeTokens(fireTimes, tokens, envelope,
                                                   LoudnessEnvelope::loudnessThreshold(envelope),
                                                   static_cast<double>(audio.size()) / sampleRate);
    // Pieces beyond the timed ones are dropped before joining, so that the first and last indices
    // of a unit stay within spans.
    pieces.resize(tokens);

    std::vector<TimestampedSegment> segments;
    for (auto& unit : joinContinuations(pieces)) {
        std::string_view text = unit.text;
        if (text.starts_with(wordStart)) {
            text.remove_prefix(wordStart.size());
        }
        // A unit that was only the word-start mark is empty by now and gives no segment.
        if (!text.empty()) {
            segments.push_back(
                {std::max(0.0, spans[unit.first].start), spans[unit.last].end, std::string(text)});
        }
    }
    return segments;
}

}  // namespace sonavex
