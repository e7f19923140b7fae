#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sonavex {

// The parts of the multilingual Chatterbox language model that live outside its models (the
// token and position embedding tables) and one voice's conditioning, read from safetensors
// files. Nothing is cached between calls; a failed load hands back nothing.
struct ChatterboxTables {
    // rows × cols floats, row-major.
    struct Table {
        std::int64_t rows = 0;
        std::int64_t cols = 0;
        std::vector<float> values;
    };

    // One voice's conditioning.
    struct Voice {
        // Rows placed in front of the text in the language model's input; 1024 wide.
        Table condEmb;
        // The P speech tokens of the voice's reference prompt.
        std::vector<std::int32_t> promptTokens;
        // The prompt's mel frames: 2P rows (at most 1000) of 80 bins.
        Table promptFeat;
        // The speaker embedding the flow model takes: 192 values.
        std::vector<float> embedding;
    };

    // The Nano model's own token tables, which its loader fills.
    struct Nano {
        Table textEmb;
        Table speechEmb;
    };

    Table textEmb;    // "text_emb": at least 2454 × 1024
    Table speechEmb;  // "speech_emb": at least 8194 × 1024
    Table textPos;    // "text_pos_emb": at least 256 × 1024
    Table speechPos;  // "speech_pos_emb": at least 1024 × 1024

    // Reads the four tables in field order; the first failure is thrown (ChatterboxError
    // malformedAsset, or the platform's file and JSON errors).
    static ChatterboxTables load(const std::filesystem::path& tablesURL);
    // Reads "t3_cond_emb", "prompt_feat", "prompt_token" and "embedding", in that order.
    static Voice loadVoice(const std::filesystem::path& voiceURL);
    // Throws ChatterboxError malformedAsset "tables dimensions mismatch" when the tables do not
    // fit the models, then "voice dimensions mismatch" when the voice does not. The number of
    // conditioning rows is left to the synthesizer's prefill budget.
    static void validate(const ChatterboxTables& tables, const Voice& voice);
};

}  // namespace sonavex
