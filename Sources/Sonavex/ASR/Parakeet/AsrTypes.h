#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Coding/JSONValue.h"
#include "Sonavex/ASR/Parakeet/TdtConfig.h"
#include "Sonavex/Shared/ASRPerformanceMetrics.h"

namespace sonavex {

// A transducer's token vocabulary: token id to SentencePiece piece, word-start mark included.
using TokenVocabulary = std::unordered_map<int, std::string>;

// The batch recognizer's configuration. A default-constructed value holds the defaults.
struct ASRConfig {
    // What a caller may set; everything it leaves out keeps its default.
    struct Options {
        int sampleRate = 16000;
        TdtConfig tdtConfig{};
        int encoderHiddenSize = 1024;
        int parallelChunkConcurrency = 4;
        bool streamingEnabled = true;
        int streamingThreshold = 480000;
        // Fills `melChunkContextOverride`.
        std::optional<bool> melChunkContext{};
        bool dualDecodeArbitration = false;
        bool seamGapRepair = true;
        double seamGapRepairMinGapSeconds = 1.5;
    };

    ASRConfig() : ASRConfig(Options{}) {}
    // Stores the options, except that the chunk concurrency is at least 1 and the shortest
    // repaired seam gap at least 0.5 s (NaN gives 0.5 s).
    explicit ASRConfig(const Options& options);

    // Hz; the minimum audio length, result durations and file lengths are reckoned with it.
    int sampleRate;
    TdtConfig tdtConfig;
    // Width of one encoder frame; the inference pipeline corrects it to the loaded version's.
    int encoderHiddenSize;
    // Recognizers that decode chunks of long audio at once.
    int parallelChunkConcurrency;
    // Lets long files take the disk-backed path.
    bool streamingEnabled;
    // Samples above which a file takes the disk-backed path (30 s at 16 kHz).
    int streamingThreshold;
    // Forces the chunk processor's mel-context mode; absent lets the model version decide.
    std::optional<bool> melChunkContextOverride;
    bool dualDecodeArbitration;
    bool seamGapRepair;
    double seamGapRepairMinGapSeconds;

    // The override when there is one, else true.
    bool melChunkContext() const { return melChunkContextOverride.value_or(true); }

    bool operator==(const ASRConfig&) const = default;
};

// One decoded token.
struct TokenTiming {
    // The vocabulary piece with each word-start mark written as a space, or "token_" and the
    // id for a token the vocabulary lacks.
    std::string token{};
    int tokenId = 0;
    double startTime = 0;  // seconds from the start of the audio
    double endTime = 0;    // seconds from the start of the audio
    float confidence = 0;

    bool operator==(const TokenTiming&) const = default;
};

// One word, from the start of its first piece to the end of its last.
struct WordTiming {
    std::string word{};
    double startTime = 0;  // seconds
    double endTime = 0;    // seconds

    bool operator==(const WordTiming&) const = default;
};

// One recognition result.
struct ASRResult {
    std::string text{};
    // In [0.1, 1.0].
    float confidence = 0;
    double duration = 0;        // seconds of audio transcribed
    double processingTime = 0;  // seconds the transcription took
    std::optional<std::vector<TokenTiming>> tokenTimings{};
    // The batch recognizer leaves it absent.
    std::optional<ASRPerformanceMetrics> performanceMetrics{};
    // Custom-vocabulary terms keyword spotting detected in the audio.
    std::optional<std::vector<std::string>> ctcDetectedTerms{};
    // Custom-vocabulary terms rescoring applied to the text.
    std::optional<std::vector<std::string>> ctcAppliedTerms{};

    // Audio seconds per second of processing, in single precision (infinite or NaN for a
    // zero processing time).
    float rtfx() const;

    // A copy carrying a rescored text and the two term lists; everything else stays.
    ASRResult withRescoring(std::string text, std::optional<std::vector<std::string>> detected,
                            std::optional<std::vector<std::string>> applied) const;

    bool operator==(const ASRResult&) const = default;
};

// JSON objects keyed by the field names, written in field order. Optional fields are written
// only when present and read as absent when missing (or null); every other field is required.
// Figures that are not finite numbers cannot be coded. Failures throw platform::json::Error.
void to_json(platform::json::OrderedValue& json, const TokenTiming& timing);
void from_json(const platform::json::Value& json, TokenTiming& timing);
void to_json(platform::json::OrderedValue& json, const WordTiming& timing);
void from_json(const platform::json::Value& json, WordTiming& timing);
void to_json(platform::json::OrderedValue& json, const ASRResult& result);
void from_json(const platform::json::Value& json, ASRResult& result);

}  // namespace sonavex
