#pragma once

// A programmatic stand-in for the SenseVoice encoder, honouring its tensors: "speech" float32
// [1, B, 560] (B one of 128, 256, 512, 1024, 1800), "speech_lengths", "language" and
// "textnorm" int32 [1] to "ctc_logits" [1, B + 4, V], position p scoring 1 for the token the
// script picks and 0 for the rest. The script sees both query ids, the valid length and, for
// positions from 4 on, the first feature of frame p − 4 (its first sample, scaled by 32768).
// Each variation of the contract is an option; a log keeps what the encoder received.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "TestSupport/CallLog.h"
#include "TestSupport/ScriptedFeaturePreprocessor.h"

namespace testsupport::sensevoice {

using features::MLMultiArrayDataType;
using features::MLShape;
using features::ProgrammaticModel;

// What the script sees of one output position.
struct PositionView {
    std::int64_t position = 0;
    std::int32_t language = 0;
    std::int32_t textNorm = 0;
    std::int64_t speechLength = 0;
    // The first feature of frame position − 4; 0 for the query positions.
    float frameValue = 0;
};

struct EncoderCall {
    std::int64_t bucket = 0;
    std::int64_t speechLength = 0;
    std::int32_t language = 0;
    std::int32_t textNorm = 0;
};

using SenseVoiceModelLog = CallLog<EncoderCall>;

struct EncoderOptions {
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    bool padded = false;
    bool output = true;
    std::int64_t vocabularySize = 32;
    // The token of each position; by default the blank 0.
    std::function<int(const PositionView&)> token{};
    // Another shape for "ctc_logits" than [1, B + 4, V].
    std::optional<MLShape> shape{};
    std::shared_ptr<SenseVoiceModelLog> log{};
};

ProgrammaticModel scriptedSenseVoiceEncoder(EncoderOptions options = {});

}  // namespace testsupport::sensevoice
