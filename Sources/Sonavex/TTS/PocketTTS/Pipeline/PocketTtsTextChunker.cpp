/*
 * Cuts text in two passes: units splits it into sentences and breaks up those over budget, then
 * chunkTextWithMetadata greedily joins neighbours again. ChunkBudget decides in both passes what
 * fits, and the preferred limit holds back the joining. Text that meets both limits whole skips
 * the passes.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"

#include <algorithm>
#include <string>

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSplitters.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// Sentences within budget whole; the pieces of one over budget, all but the first mid-sentence.
std::vector<TextChunk> units(const std::string& cleaned, const ChunkBudget& budget) {
    std::vector<TextChunk> units;
    for (std::string& sentence : splitSentences(cleaned, budget.language)) {
        if (budget.admits(sentence)) {
            units.push_back({std::move(sentence), false});
            continue;
        }
        bool first = true;
        for (std::string& piece : splitOversizedSentence(sentence, budget)) {
            // The first piece still opens its sentence and is normalized as such; the flag marks
            // the rest as continuations.
            units.push_back({std::move(piece), !first});
            first = false;
        }
    }
    return units;
}

}  // namespace

std::vector<TextChunk> chunkTextWithMetadata(std::string_view text,
                                             const SentencePieceTokenizer& tokenizer,
                                             std::int64_t maxTokens,
                                             std::optional<std::int64_t> preferredMaxTokens,
                                             std::optional<std::int64_t> voiceCachePosition,
                                             PocketTtsLanguage language) {
    // A preference above the hard limit is lowered to it: 80 with a maximum of 50 gives 50.
    const std::int64_t preferredLimit =
        preferredMaxTokens ? std::min(maxTokens, *preferredMaxTokens) : maxTokens;
    const ChunkBudget budget{tokenizer, maxTokens, voiceCachePosition, language};
    std::string cleaned = precleanedText(text, language);
    // The budget first: it refuses a long text without tokenizing it when a voice is given.
    if (budget.admits(cleaned) && budget.tokenCount(cleaned) <= preferredLimit) {
        return {{std::move(cleaned), false}};
    }

    std::vector<TextChunk> chunks;
    for (TextChunk& unit : units(cleaned, budget)) {
        // Units join only when their flags match. If a sentence is cut into A, B and C and D
        // follows, B and C may merge, D starts a new chunk, and A may join the sentence before it.
        if (chunks.empty() || unit.isMidSentence != chunks.back().isMidSentence) {
            chunks.push_back(std::move(unit));
            continue;
        }
        TextChunk& current = chunks.back();
        std::string joined = current.text + " " + unit.text;
        // The preferred limit counts the raw joined text, while admits counts its normalized form.
        // A single unit above the preferred limit stays whole, as only joins are tested here.
        if (budget.tokenCount(joined) <= preferredLimit &&
            budget.admits(joined, current.isMidSentence)) {
            current.text = std::move(joined);
        } else {
            chunks.push_back(std::move(unit));
        }
    }
    // Keeps the result non-empty when splitting finds no sentence. units only read the cleaned
    // text, so it is still intact.
    if (chunks.empty()) {
        chunks.push_back({std::move(cleaned), false});
    }
    return chunks;
}

}  // namespace sonavex::PocketTtsSynthesizer
