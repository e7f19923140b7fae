/*
 * Produces a small tokenizer as three texts, a tables file on disk, and a voice as safetensors
 * bytes. The texts depend on each other: the merge in nanoMergesText() joins "h" and "e", so the
 * vocabulary must hold both letters and their result, "he". In the voice only the tokens and the
 * embedding carry values; the conditioning and the features are zeros.
 */
#include "SonavexTestSupport/ChatterboxNanoAssets.h"

#include <vector>

#include "TestSupport/SafetensorsBytes.h"

namespace testsupport::chatterboxnano {

namespace {

constexpr std::int64_t nanoWidth = 768;

// The zeros are allocated in full, rows * cols floats, before they are packed as float16, so this
// suits the small voice tensors and not the tables.
SafetensorsTensor nanoZeroTensor(const std::string& name, std::int64_t rows, std::int64_t cols) {
    const std::vector<float> zeros(static_cast<std::size_t>(rows * cols), 0.0f);
    return {name, "F16", {rows, cols}, float16Bytes(zeros)};
}

}  // namespace

std::string nanoVocabJson() {
    std::string vocab = R"({"\u0120": 1, ".": 2, "he": 40)";
    for (char letter = 'a'; letter <= 'z'; ++letter)
        vocab += ", \"" + std::string(1, letter) + "\": " + std::to_string(10 + (letter - 'a'));
    return vocab + "}";
}

std::string nanoMergesText() {
    return "#version: 0.2\nh e\n";
}

std::string nanoAddedTokensJson() {
    return R"({"<|endoftext|>": 50256})";
}

void writeNanoTablesFile(const std::filesystem::path& path, std::int64_t textRows,
                         std::int64_t speechRows) {
    writeZeroSafetensors(path, {{"text_emb", "F16", {textRows, nanoWidth}},
                                {"speech_emb", "F16", {speechRows, nanoWidth}}});
}

std::string nanoVoiceFile(std::int64_t conditioningRows, std::int64_t promptTokens,
                          std::int64_t promptFrames) {
    // Only a negative count is replaced, 3 tokens giving 6 frames; zero or a count that does not
    // match the tokens is kept as asked.
    if (promptFrames < 0)
        promptFrames = 2 * promptTokens;
    std::vector<std::int32_t> tokens;
    for (std::int64_t i = 0; i < promptTokens; ++i)
        tokens.push_back(static_cast<std::int32_t>(i + 1));
    const std::vector<float> embedding(192, 0.125f);
    return safetensorsBytes({nanoZeroTensor("t3_cond_emb", conditioningRows, nanoWidth),
                             nanoZeroTensor("prompt_feat", promptFrames, 80),
                             {"prompt_token", "I32", {promptTokens}, int32Bytes(tokens)},
                             {"embedding", "F32", {1, 192}, float32Bytes(embedding)}});
}

}  // namespace testsupport::chatterboxnano
