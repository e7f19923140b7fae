#pragma once

// Encoder outputs made by the tests for one multilingual chunk, and a recognizer's decode
// context around which a chunk's decoders run on them, with the decode-model calls they made.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "TestSupport/ScriptedMultilingualModels.h"

namespace sonavex::tests {

constexpr int blank = 16;
constexpr int frameCount = 3;

enum class Layout { contiguous, padded, timeMajor };

// A [1, rows, columns] float32 array of `value(i, j)` laid out as asked, over storage it owns.
inline std::shared_ptr<platform::ml::MLMultiArray> frameArray(
    std::int64_t rows, std::int64_t columns, Layout layout,
    const std::function<float(std::int64_t, std::int64_t)>& value) {
    const platform::ml::MLShape shape = {1, rows, columns};
    const platform::ml::MLShape strides =
        layout == Layout::contiguous ? platform::ml::MLShape{rows * columns, columns, 1}
        : layout == Layout::padded   ? platform::ml::MLShape{rows * (columns + 3), columns + 3, 1}
                                     : platform::ml::MLShape{rows * columns, 1, rows};
    const auto elements = platform::ml::storageElementCount(shape, strides);
    auto array = platform::ml::MLMultiArray::wrapping(
        new float[static_cast<std::size_t>(elements)](), shape,
        platform::ml::MLMultiArrayDataType::float32, strides,
        [](void* data) { delete[] static_cast<float*>(data); });
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < columns; ++j) {
            array->setValue(platform::ml::MLShape{0, i, j}, value(i, j));
        }
    }
    return array;
}

// "encoded" [1, features, frames] with frame t holding t in feature 0 and the frame count in
// feature 1, as the scripted models read frames.
inline std::shared_ptr<platform::ml::MLMultiArray> encoded(std::int64_t features = 8,
                                                           std::int64_t frames = frameCount,
                                                           Layout layout = Layout::contiguous) {
    return frameArray(features, frames, layout, [frames](std::int64_t i, std::int64_t j) {
        return i == 0 ? static_cast<float>(j) : i == 1 ? static_cast<float>(frames) : 0.0f;
    });
}

// "encoder_proj" [1, frames, width], frame t in row t.
inline std::shared_ptr<platform::ml::MLMultiArray> projected(std::int64_t frames = frameCount,
                                                             std::int64_t width = 640,
                                                             Layout layout = Layout::contiguous) {
    return frameArray(frames, width, layout, [frames](std::int64_t i, std::int64_t j) {
        return j == 0 ? static_cast<float>(i) : j == 1 ? static_cast<float>(frames) : 0.0f;
    });
}

inline std::shared_ptr<platform::ml::MLMultiArray> zeroState() {
    return platform::ml::MLMultiArray::make({2, 1, 640},
                                            platform::ml::MLMultiArrayDataType::float32);
}

// "model@frame fed token sSteps": the frame a decode model saw (-1 for the bare decoder), the
// token fed and the prediction steps of the state it was fed.
inline std::string describe(const testsupport::multilingual::DecodeCall& call) {
    return call.model + "@" + std::to_string(call.query.frame) + " fed " +
           std::to_string(call.query.lastToken) + " s" + std::to_string(call.query.predictionSteps);
}

// A recognizer loaded from a variant of scripted models, and the chunk decoding around its
// decode context.
struct Harness {
    void load(const std::filesystem::path& variant,
              const std::vector<std::vector<CustomVocabularyTerm>>& vocabularies = {}) {
        recognizer.loadModels(variant);
        for (const auto& terms : vocabularies) {
            recognizer.setCustomVocabulary(terms);
        }
        bias = recognizer.vocabularyBias();
        context = recognizer.decodeContext();
        config = recognizer.config();
        tokenizer.emplace(variant / "tokenizer.json", config.langTagTokenIds);
        state = {.currentToken = blank, .currentH = zeroState(), .currentC = zeroState()};
        callsBefore = log->calls().size();
    }

    void decode(const NemotronFrameDecoder::EncoderFrames& frames, std::int64_t frameBase = 0) {
        NemotronTokenEmission emission(stream, bias.get(), *tokenizer, frameBase);
        NemotronFrameDecoder decoder(context, config, bias.get(), emission);
        decoder.decodeFrames(frames, state);
    }

    // The decode-model calls since the load.
    std::vector<std::string> calls() const {
        std::vector<std::string> described;
        const auto all = log->calls();
        for (std::size_t i = callsBefore; i < all.size(); ++i) {
            described.push_back(describe(all[i]));
        }
        return described;
    }

    std::shared_ptr<testsupport::multilingual::DecodeLog> log =
        std::make_shared<testsupport::multilingual::DecodeLog>();
    StreamingNemotronMultilingualAsrManager recognizer;
    std::shared_ptr<NemotronVocabularyBias> bias;
    NemotronMultilingualDecodeContext context;
    NemotronMultilingualStreamingConfig config;
    std::optional<NemotronMultilingualTokenizer> tokenizer;
    NemotronEmittedTokens stream;
    NemotronDecoderWorkingState state;
    std::size_t callsBefore = 0;
};

// A vocabulary whose one term makes a bias without a candidate among the scripted pieces, so it
// changes no choice.
inline const std::vector<CustomVocabularyTerm> vocabularyWithoutCandidates = {
    CustomVocabularyTerm("xyz")};

}  // namespace sonavex::tests
