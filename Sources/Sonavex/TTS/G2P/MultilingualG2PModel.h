#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/G2P/G2PEncoderDecoder.h"
#include "Sonavex/TTS/G2P/MultilingualG2PLanguage.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// The multilingual grapheme-to-phoneme model: turns one word of a MultilingualG2PLanguage into
// phoneme characters with a byte-level encoder-decoder run on the CPU only. Its files lie in
// "Models/kokoro" below TtsCacheDirectory: "MultilingualG2PEncoder.mlmodelc" and
// "MultilingualG2PDecoder.mlmodelc" (the synthesizers place them; nothing here downloads them
// when missing). Loaded through the hub's recovery: when a bundle in place is one no runtime
// reads, both bundles are deleted, fetched again and loaded once more.
//
// Ids are bytes: 0 pad (the decoder's start), 1 end, 2 a special id without a byte, 3 + b the
// byte b. The encoder takes "input_ids" and "attention_mask", int32 [1, n] (the prompt's bytes,
// no end id; all ones), and gives "last_hidden_state". The decoder takes "decoder_input_ids"
// int32 [1, m], "encoder_hidden_states" and "encoder_attention_mask" int32 [1, n], and gives
// "logits" [1, m, V].
//
// An actor: calls run one at a time, one word after another; the first call loads the models,
// so concurrent first calls load once. `shared()` serves the process; tests may make their own
// instances.
class MultilingualG2PModel {
  public:
    // The process-wide instance, made on first use.
    static MultilingualG2PModel& shared();

    MultilingualG2PModel();
    MultilingualG2PModel(const MultilingualG2PModel&) = delete;
    MultilingualG2PModel& operator=(const MultilingualG2PModel&) = delete;

    // Loads the models when they are not loaded yet. Throws
    // MultilingualG2PError::modelLoadFailed ("MultilingualG2PEncoder.mlmodelc not found at "
    // and the path, the same for the decoder), and the file system's and the model runtime's
    // errors unchanged.
    void ensureModelsAvailable();

    // The phoneme characters of `word` (the model reads the language's prefix and the word),
    // each a one-character string in order, with the characters made only of blanks and tabs
    // left out (a line break stays); callers join them without separator. Greedy decoding of
    // at most 128 steps, each running the decoder over the whole prefix; ids that are no byte
    // are skipped. None when the bytes are empty or not UTF-8 (as when the steps run out in
    // the middle of a character). Ill-formed UTF-8 in the word reads as U+FFFD.
    //
    // When loading fails and the environment holds "CI" (any value), logs a warning and
    // returns none; otherwise the load error is thrown. A failed prediction or an output of
    // the wrong shape throws MultilingualG2PError::encoderPredictionFailed or
    // decoderPredictionFailed.
    std::optional<std::vector<std::string>> phonemize(std::string_view word,
                                                      MultilingualG2PLanguage language);

    static constexpr std::int32_t padTokenId = 0;
    static constexpr std::int32_t eosTokenId = 1;
    static constexpr std::int32_t byteOffset = 3;
    static constexpr int maxDecodeSteps = 128;

  private:
    void loadIfNeeded();
    std::vector<std::int32_t> decode(
        const std::shared_ptr<platform::ml::MLMultiArray>& encoderHiddenStates,
        const std::shared_ptr<platform::ml::MLMultiArray>& attentionMask) const;

    // The one part a load fills.
    enum class Slot { models };

    const G2PEncoderDecoder& models() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    ModelStoreSlots<Slot> slots_{{Slot::models}};
};

}  // namespace sonavex
