#pragma once

// Programmatic stand-ins for the Paraformer recognizer's encoder, CIF alphas model and decoder,
// honouring their tensors:
// - encoder: "speech" float32 [1, B, 560] (B one of 128, 256, 512, 1024, 1800) and
//   "speech_lengths" int32 [1] to "enc_out" [1, B, 512], row i holding i, the valid length
//   and the first feature of frame i (the frame's first sample, scaled by 32768) in its first
//   three values;
// - CIF alphas: "enc_out" to "alphas" [1, B], alpha i from the script given row i's first
//   three values (by default the frame's first sample: tests write alphas into the audio);
// - decoder: "enc" float32 [1, 512, 512], "elen" int32 [1], "ac" float32 [1, 128, 512] and
//   "tn" int32 [1] to "logits" [1, 128, V], row k scoring 1 for the token the script picks
//   from k, "tn" and the embedding received, 0 for the rest.
// Each variation of the contract is an option; a log keeps what the models received.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "TestSupport/ScriptedFeaturePreprocessor.h"

namespace testsupport::paraformer {

using features::MLMultiArrayDataType;
using features::MLShape;
using features::ProgrammaticModel;

inline constexpr std::int64_t encoderWidth = 512;

// What the models received, call by call.
struct ParaformerModelLog {
    struct EncoderCall {
        std::int64_t bucket = 0;
        std::int64_t speechLength = 0;
    };
    struct DecoderCall {
        std::int64_t elen = 0;
        std::int64_t tn = 0;
        // Row i's first value of "enc" for every row, and the embeddings' first three values.
        std::vector<float> encFirstValues;
        std::vector<std::vector<float>> embeddingHeads;
    };

    void encoded(EncoderCall call);
    void decoded(DecoderCall call);
    std::vector<EncoderCall> encoderCalls() const;
    std::vector<DecoderCall> decoderCalls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<EncoderCall> encoderCalls_;
    std::vector<DecoderCall> decoderCalls_;
};

struct EncoderOptions {
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    bool padded = false;
    bool output = true;
    // Another shape for "enc_out" than [1, B, 512].
    std::optional<MLShape> shape{};
    std::shared_ptr<ParaformerModelLog> log{};
};

struct AlphasOptions {
    // The type of "enc_out" it takes: the encoder's output type.
    MLMultiArrayDataType inputType = MLMultiArrayDataType::float32;
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    bool padded = false;
    bool output = true;
    // Alpha i from row i's first three values: its index, the valid length and the frame's
    // first feature. By default the feature divided by 32768.
    std::function<float(std::int64_t row, std::span<const float> head)> alpha{};
    // Another shape for "alphas" than [1, B].
    std::optional<MLShape> shape{};
};

struct DecoderOptions {
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    bool padded = false;
    bool output = true;
    std::int64_t vocabularySize = 64;
    // The token of row k; by default 3 + k.
    std::function<int(std::int64_t k, std::int64_t tn, std::span<const float> embedding)> token{};
    // Another shape for "logits" than [1, 128, V].
    std::optional<MLShape> shape{};
    std::shared_ptr<ParaformerModelLog> log{};
};

ProgrammaticModel scriptedParaformerEncoder(EncoderOptions options = {});
ProgrammaticModel scriptedParaformerCifAlphas(AlphasOptions options = {});
ProgrammaticModel scriptedParaformerDecoder(DecoderOptions options = {});

}  // namespace testsupport::paraformer
