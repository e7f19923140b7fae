#pragma once

#include <optional>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizer.h"

namespace sonavex {

// The numbers a language pack carries outside its models, read once per pack.
struct PocketTtsConstantsBundle {
    // The beginning-of-sequence latent: 32 values.
    std::vector<float> bosEmbedding;
    // The text embedding table: row r (1,024 values) embeds token id r.
    std::vector<float> textEmbedTable;
    SentencePieceTokenizer tokenizer;
    // 1,024 values placed before a cloned voice's prompt frames; absent in older packs.
    std::optional<std::vector<float>> bosBeforeVoice;
};

}  // namespace sonavex
