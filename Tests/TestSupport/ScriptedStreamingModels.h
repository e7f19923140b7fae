#pragma once

// Programmatic stand-ins for the streaming transducers' cache-aware encoders, honouring their
// tensor contracts. They count the windows they have seen through the length cache they are
// fed back (each call returns it plus one), write that count and the frame index into their
// frames (features 3 and 0, as the scripted joint models read them) and log what they saw.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CallLog.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::streaming {

using parakeet::MLShape;
using parakeet::ProgrammaticModel;

// What a streaming encoder was given at one call.
struct EncoderCall {
    // Windows seen before this one, read from the fed-back length cache.
    int window = 0;
    MLShape melShape{};
    std::int64_t melLength = 0;
    // Element (0, 0, c) of the mel input for every column c.
    std::vector<float> melBandZero{};
    // Element 0 of the time cache and of the pre-encode cache it was given.
    double timeCache = 0;
    std::vector<float> preCacheBandZero{};
};

using EncoderLog = CallLog<EncoderCall>;

// Writes a vocabulary file: one JSON object from token ids to pieces.
void writeVocabularyJson(const std::filesystem::path& file,
                         const std::map<int, std::string>& vocabulary);

// The end-of-utterance streaming encoder: "audio_signal" [1, 128, melFrames], "audio_length"
// [1], "pre_cache" [1, 128, preCacheSize], "cache_last_channel" [17, 1, 70, 512],
// "cache_last_time" [17, 1, 512, 8] and "cache_last_channel_len" [1] int32 to "encoded_output"
// [1, hiddenSize, outputFrames] and the four updated caches: the last preCacheSize mel columns,
// the channel cache handed back, the time cache plus one in element 0 and the length plus one.
struct EouEncoderOptions {
    int melFrames = 17;
    int preCacheSize = 16;
    int outputFrames = 3;
    int hiddenSize = 512;
    // Outputs neither declared nor returned.
    std::set<std::string> omittedOutputs{};
    // "encoded_output" in half precision.
    bool float16 = false;
    // "encoded_output" as [hiddenSize, outputFrames].
    bool rankTwo = false;
    std::shared_ptr<EncoderLog> log{};
};

ProgrammaticModel scriptedEouEncoderModel(EouEncoderOptions options);

// The encoder options that fit one end-of-utterance window size: its mel frames, pre-encode
// cache and the encoder frames of one window (the valid ones and a few more).
EouEncoderOptions eouEncoderFor(int melFrames, int preCacheSize, int outputFrames);

struct EouModelFolderOptions {
    EouEncoderOptions encoder{};
    parakeet::PredictionNetworkOptions network{};
    parakeet::JointModelOptions joint{};
    // None answers blank everywhere.
    parakeet::JointScript script{};
    // Writes "decoder_joint_decision_fused.mlmodelc" too, answering from the same script.
    bool fused = false;
    std::shared_ptr<parakeet::ScriptedModelLog> fusedLog{};
    // "vocab.json": token id to piece.
    std::map<int, std::string> vocabulary{};
};

// Writes the end-of-utterance model folder: "streaming_encoder.mlmodelc", "decoder.mlmodelc"
// (one layer), "joint_decision.mlmodelc" ("token_id" only, 512 wide), "vocab.json" and
// optionally the fused model, each naming a scripted model registered under a name unique to
// the folder.
void writeEouModelFolder(const std::filesystem::path& folder, EouModelFolderOptions options);

// The English streaming transducer's cache-aware encoder: "mel" [1, melFeatures,
// totalMelFrames], "mel_length" [1], "cache_channel", "cache_time" and "cache_len" [1] int32
// to "encoded" [1, hiddenSize, outputFrames] and "cache_channel_out" (handed back),
// "cache_time_out" (plus one in element 0) and "cache_len_out" (plus one). A stream's length
// cache starts at 1, so the window seen is the length less one.
struct NemotronEncoderOptions {
    int melFeatures = 128;
    int totalMelFrames = 233;
    int outputFrames = 28;
    int hiddenSize = 1024;
    MLShape channelShape{1, 24, 70, 1024};
    MLShape timeShape{1, 24, 1024, 8};
    std::set<std::string> omittedOutputs{};
    // "encoded" in half precision.
    bool float16 = false;
    // "encoded" all zeros, as an encoder whose program did not instantiate gives.
    bool allZero = false;
    // From this call on (the load-time probe is call 0), "encoded" has no frames.
    std::optional<int> framelessFromCall{};
    std::shared_ptr<EncoderLog> log{};
};

ProgrammaticModel scriptedNemotronEncoderModel(NemotronEncoderOptions options);

struct NemotronModelFolderOptions {
    NemotronEncoderOptions encoder{};
    parakeet::PredictionNetworkOptions network{};
    parakeet::JointModelOptions joint{};
    // None answers blank everywhere.
    parakeet::JointScript script{};
    // Writes "decoder_joint.mlmodelc" too, answering from the same script.
    bool fused = false;
    std::shared_ptr<parakeet::ScriptedModelLog> fusedLog{};
    // "tokenizer.json": token id to piece.
    std::map<int, std::string> vocabulary{};
    // "metadata.json" as written; none writes no file.
    std::optional<std::string> metadata{};
    // Classes of the joint's logits: the vocabulary and the blank.
    int classes = 1025;
};

// Writes the English streaming transducer's model folder: "encoder/encoder_int8.mlmodelc",
// "decoder.mlmodelc", "joint.mlmodelc", "tokenizer.json" and optionally "metadata.json" and
// "decoder_joint.mlmodelc", each naming a scripted model registered under a name unique to the
// folder.
void writeNemotronModelFolder(const std::filesystem::path& folder,
                              NemotronModelFolderOptions options);

}  // namespace testsupport::streaming
