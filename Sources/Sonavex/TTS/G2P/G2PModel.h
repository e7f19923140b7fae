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
#include "Sonavex/TTS/G2P/G2PVocabulary.h"
#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

namespace sonavex {

// The English neural grapheme-to-phoneme model: turns one word no lexicon covers into phoneme
// strings with a small encoder-decoder run on the CPU only. Its files lie in "Models/kokoro"
// below TtsCacheDirectory: "g2p_vocab.json", "G2PEncoder.mlmodelc" and "G2PDecoder.mlmodelc"
// (the synthesizers place them; nothing here downloads them when missing). Loaded through the
// hub's recovery: when a model in place is one no runtime reads, the three files are deleted,
// fetched again as the Kokoro repository's "g2p-only" variant and loaded once more.
//
// The encoder takes "input_ids" int32 [1, L] (the begin id, one id per character of the word,
// the end id) and gives "encoder_hidden_states". The decoder takes "decoder_input_ids" int32
// [1, n], "encoder_hidden_states", "position_ids" int32 [1, n] (2, 3, ..., n + 1) and
// "causal_mask" float32 [1, n, n] (-10000 above the diagonal, else 0), and gives "logits"
// [1, n, V].
//
// An actor: calls run one at a time, one word after another; the first call that needs the
// files loads them, so concurrent first calls load once. `shared()` serves the process; tests
// may make their own instances.
class G2PModel {
  public:
    // The process-wide instance, made on first use.
    static G2PModel& shared();

    G2PModel();
    G2PModel(const G2PModel&) = delete;
    G2PModel& operator=(const G2PModel&) = delete;

    // Loads the vocabulary and the models when they are not loaded yet. Throws
    // G2PModelError::vocabLoadFailed ("g2p_vocab.json not found at " and the path, or
    // "invalid JSON structure"), G2PModelError::modelLoadFailed ("G2PEncoder.mlmodelc not
    // found at " and the path, the same for the decoder), and the file system's, the JSON
    // parser's and the model runtime's errors unchanged. The vocabulary is kept when a model
    // fails to load, and the next call tries again.
    void ensureModelsAvailable();

    // The phoneme strings of `word` in order (callers join them without separator), or none
    // when the decoding gives no mapped id. Greedy decoding of at most 64 steps, each running
    // the decoder over the whole prefix. A word is read by user-perceived characters, as
    // written; ill-formed UTF-8 reads as U+FFFD, and an unknown character as the unknown id.
    //
    // When loading fails and the environment holds "CI" (any value), logs a warning and
    // returns none; otherwise the load error is thrown. A failed prediction or an output of
    // the wrong shape throws G2PModelError::encoderPredictionFailed or
    // decoderPredictionFailed.
    std::optional<std::vector<std::string>> phonemize(std::string_view word);

    static constexpr int maxDecodeSteps = 64;

  private:
    void loadIfNeeded();
    std::vector<std::int32_t> encode(std::string_view word) const;
    std::shared_ptr<platform::ml::MLMultiArray> runEncoder(
        const std::vector<std::int32_t>& inputIds) const;
    std::vector<std::int32_t> decode(
        const std::shared_ptr<platform::ml::MLMultiArray>& encoderHiddenStates) const;
    std::vector<std::string> phonemes(const std::vector<std::int32_t>& sequence) const;

    // The parts one load fills: the vocabulary (kept when the models fail), then the models.
    enum class Slot { vocabulary, models };

    const G2PVocabulary& vocabulary() const;
    const G2PEncoderDecoder& models() const;

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    ModelStoreSlots<Slot> slots_{{Slot::vocabulary, Slot::models}};
};

}  // namespace sonavex
