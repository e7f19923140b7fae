// Feeds arbitrary bytes as the multilingual stream's custom vocabulary, its tokenizer's pieces
// and the tokens the decoder emits. The input is three parts split by NUL bytes: the terms,
// one a line, as "weight;text|alias|..." (the weight and its ";" optional); the pieces, one a
// line, whose ids are their line numbers from 0; and the emissions, one byte each: a token id,
// except 255, which forgets the emitted tokens, 254, which keeps the match state, and 253,
// which puts the kept state back. After every emission the candidates are each token once, in
// ascending order, with a boost of some surface; while the matcher is small enough to check
// that way, they are exactly the candidates of its definition.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"
#include "SonavexTestSupport/VocabularyBiasByDefinition.h"

using sonavex::CustomVocabularyTerm;
using sonavex::NemotronVocabularyBias;

namespace {

constexpr float defaultBoost = 4.5f;

// The part of `rest` before the next `separator`, which is consumed with it.
std::string_view take(std::string_view& rest, char separator) {
    const auto end = rest.find(separator);
    const auto part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

std::vector<CustomVocabularyTerm> terms(std::string_view lines) {
    std::vector<CustomVocabularyTerm> result;
    while (!lines.empty()) {
        std::string_view line = take(lines, '\n');
        std::optional<float> weight;
        if (const auto semicolon = line.find(';'); semicolon != std::string_view::npos) {
            float value = 0;
            const auto [end, error] = std::from_chars(line.data(), line.data() + semicolon, value);
            if (error == std::errc() && end == line.data() + semicolon) {
                weight = value;
            }
            line.remove_prefix(semicolon + 1);
        }
        const std::string text(take(line, '|'));
        std::vector<std::string> aliases;
        while (!line.empty()) {
            aliases.emplace_back(take(line, '|'));
        }
        result.emplace_back(text, weight,
                            aliases.empty() ? std::nullopt : std::optional(std::move(aliases)));
    }
    return result;
}

std::map<std::int64_t, std::string> pieces(std::string_view lines) {
    std::map<std::int64_t, std::string> result;
    for (std::int64_t id = 0; !lines.empty(); ++id) {
        result.emplace(id, take(lines, '\n'));
    }
    return result;
}

void requireWellFormed(const std::vector<NemotronVocabularyBias::Candidate>& candidates,
                       const NemotronVocabularyBias& bias) {
    std::set<float> boosts;
    for (const auto& entry : bias.entries()) {
        boosts.insert(entry.boost);
    }
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        FUZZ_REQUIRE(index == 0 || candidates[index - 1].tokenId < candidates[index].tokenId);
        FUZZ_REQUIRE(bias.pieceById().contains(candidates[index].tokenId));
        FUZZ_REQUIRE(boosts.contains(candidates[index].boost));
    }
}

// The definition looks every suffix of the tail up in every entry: checked while that is
// cheap.
bool smallEnoughForTheDefinition(const NemotronVocabularyBias& bias) {
    return bias.tailCap() <= 64 && bias.entries().size() <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzzText(data, size);
    const auto termLines = take(rest, '\0');
    const auto pieceLines = take(rest, '\0');
    auto bias = NemotronVocabularyBias::make(terms(termLines), pieces(pieceLines), defaultBoost);
    if (!bias) {
        return 0;
    }
    std::optional<NemotronVocabularyBias::MatchState> kept;
    for (const char byte : rest) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == 255) {
            bias->resetMatchState();
        } else if (code == 254) {
            kept = bias->matchState();
        } else if (code == 253 && kept) {
            bias->restoreMatchState(*kept);
        } else {
            bias->observe(code);
        }
        FUZZ_REQUIRE(bias->tail().size() <= bias->tailCap());
        const auto candidates = bias->candidates();
        requireWellFormed(candidates, *bias);
        if (smallEnoughForTheDefinition(*bias)) {
            FUZZ_REQUIRE(candidates == testsupport::vocabularyBiasCandidatesByDefinition(*bias));
        }
    }
    return 0;
}
