#pragma once

// Programmatic stand-ins for the two grapheme-to-phoneme encoder-decoder pairs, with their exact
// tensors.
//
// English: the encoder takes "input_ids" int32 [1, 1...maxInputLength] and answers
// "encoder_hidden_states" float32 [1, L, 2] carrying each id and its position; the decoder takes
// "decoder_input_ids" int32 [1, n], "encoder_hidden_states", "position_ids" int32 [1, n] and
// "causal_mask" float32 [1, n, n].
// Multilingual: the encoder takes "input_ids" and "attention_mask" int32 [1, n] and answers
// "last_hidden_state" likewise; the decoder takes "decoder_input_ids" int32 [1, m],
// "encoder_hidden_states" and "encoder_attention_mask" int32 [1, n].
//
// Each decoder reads the encoder's ids back from the hidden states, asks the test's script for
// the ids to emit for them, checks that its prefix is the start id followed by the script's ids
// so far (and, for the English one, the positions and the mask), logs the call and answers
// "logits" [1, n, V] whose row n - 1 peaks at the script's next id, or at the end id once the
// script is spent. A broken check is logged and throws.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "TestSupport/PredictionGate.h"

namespace testsupport::g2p {

// What the models saw, in order.
class G2PCallLog {
  public:
    void encoded(std::vector<std::int32_t> ids);
    void decoded(std::vector<std::int32_t> prefix);
    void violated(std::string what);

    std::vector<std::vector<std::int32_t>> encoderInputs() const;
    std::vector<std::vector<std::int32_t>> decoderPrefixes() const;
    std::vector<std::string> violations() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::int32_t>> encoderInputs_;
    std::vector<std::vector<std::int32_t>> decoderPrefixes_;
    std::vector<std::string> violations_;
};

// How a stand-in's decoder departs from the contract.
enum class LogitsFault {
    none,
    renamed,     // the output is called "scores" instead
    rankTwo,     // [n, V]
    fewerRows,   // [1, n - 1, V]
    nanAndTies,  // NaN at index 0 and at the last index, and the peak also one index higher
    neverEnds,   // the end id is never emitted: after the script, its last id again
};

struct ScriptedG2POptions {
    // The ids to emit for the ids the encoder saw. None: the English stand-in echoes the ids
    // between the begin and end ids.
    std::function<std::vector<std::int32_t>(const std::vector<std::int32_t>&)> script;
    std::int32_t startId = 1;           // English: the begin id; multilingual: 0
    std::int32_t endId = 2;             // English: the end id; multilingual: 1
    std::int64_t vocabularySize = 300;  // V
    std::int64_t maxInputLength = 512;
    platform::ml::MLMultiArrayDataType logitsType = platform::ml::MLMultiArrayDataType::float32;
    LogitsFault fault = LogitsFault::none;
    // Declares and gives the encoder's output under this name instead.
    std::optional<std::string> encoderOutputName;
    // Every encoder call passes it first.
    std::shared_ptr<PredictionGate> gate;
    std::shared_ptr<G2PCallLog> log = std::make_shared<G2PCallLog>();
};

// The multilingual stand-in's options: start 0, end 1.
ScriptedG2POptions multilingualOptions();

// Writes "G2PEncoder.mlmodelc" and "G2PDecoder.mlmodelc" into `folder`.
void writeEnglishG2PModels(const std::filesystem::path& folder, ScriptedG2POptions options = {});
// What the English stand-in answers for one word: its phoneme strings (none: nothing), or a
// failed prediction.
struct EnglishG2PAnswer {
    std::vector<std::string> phonemes;
    bool fails = false;
};
using EnglishG2PScript = std::map<std::string, EnglishG2PAnswer, std::less<>>;

// Writes "g2p_vocab.json" and both English models into `folder`, answering each word of
// `words` as scripted and every other word with nothing: the graphemes are the characters of
// the scripted words, the phonemes the distinct strings of the answers (ids from 4 in both).
// `options.script` is replaced; the rest of the options apply.
void writeEnglishG2PWords(const std::filesystem::path& folder, const EnglishG2PScript& words,
                          ScriptedG2POptions options = {});

// Writes "MultilingualG2PEncoder.mlmodelc" and "MultilingualG2PDecoder.mlmodelc" into `folder`.
void writeMultilingualG2PModels(const std::filesystem::path& folder,
                                ScriptedG2POptions options = multilingualOptions());

// The ids of UTF-8 bytes in the multilingual model: each byte plus 3.
std::vector<std::int32_t> byteIds(std::string_view bytes);

}  // namespace testsupport::g2p
