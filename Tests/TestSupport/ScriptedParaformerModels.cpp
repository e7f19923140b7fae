/*
 * Builds three models that pass recognizable values along, so a test can check what the recognizer
 * hands from one to the next. The encoder marks each row with its index, the valid length and a
 * feature; the alphas model reads those marks back and turns them into weights; the decoder picks
 * a token per row from the embeddings it is given. Options are captured by value, while the
 * encoder's and decoder's optional log is shared by pointer and guarded by a mutex.
 */
#include "TestSupport/ScriptedParaformerModels.h"

namespace testsupport::paraformer {

namespace {

using features::outputArray;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// Reads the first element and drops any fraction. The input must be present, since neither pointer
// is checked.
std::int64_t scalarInput(const MLFeatureProvider& input, const std::string& name) {
    return static_cast<std::int64_t>(input.featureValue(name)->multiArrayValue()->value(0));
}

MLFeatureDictionary single(const char* name, std::shared_ptr<MLMultiArray> array) {
    return MLFeatureDictionary{{name, MLFeatureValue::fromMultiArray(std::move(array))}};
}

}  // namespace

void ParaformerModelLog::encoded(EncoderCall call) {
    std::lock_guard lock(mutex_);
    encoderCalls_.push_back(call);
}

void ParaformerModelLog::decoded(DecoderCall call) {
    std::lock_guard lock(mutex_);
    decoderCalls_.push_back(std::move(call));
}

// The copy is made under the lock, so it stays stable while further calls are logged.
std::vector<ParaformerModelLog::EncoderCall> ParaformerModelLog::encoderCalls() const {
    std::lock_guard lock(mutex_);
    return encoderCalls_;
}

std::vector<ParaformerModelLog::DecoderCall> ParaformerModelLog::decoderCalls() const {
    std::lock_guard lock(mutex_);
    return decoderCalls_;
}

ProgrammaticModel scriptedParaformerEncoder(EncoderOptions options) {
    const auto speech = features::bucketedSpeechInput();
    const char* outputName = options.output ? "enc_out" : "encoder_out";
    return {MLModelDescription::withFeatures(
                {speech, MLFeatureDescription::multiArray("speech_lengths",
                                                          MLMultiArrayDataType::int32, {1})},
                {MLFeatureDescription::multiArray(outputName, options.outputType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto frames = input.featureValue("speech")->multiArrayValue();
                // The bucket is read from the array received, so the answer follows whichever
                // length the caller chose.
                const std::int64_t bucket = frames->shape()[1];
                const std::int64_t length = scalarInput(input, "speech_lengths");
                if (options.log) {
                    options.log->encoded({bucket, length});
                }
                const MLShape shape = options.shape.value_or(MLShape{1, bucket, encoderWidth});
                auto rows = outputArray(shape, options.outputType, options.padded);
                // A replaced shape may not have room for three values per row, so its contents are
                // left as created.
                if (!options.shape) {
                    for (std::int64_t i = 0; i < bucket; ++i) {
                        // In a bucket of 128 with length 100, row 7 begins {7, 100, first feature
                        // of frame 7}. Rows past the valid length are marked too, so a test can
                        // tell if they are used by mistake.
                        rows->setValue(MLShape{0, i, 0}, static_cast<double>(i));
                        rows->setValue(MLShape{0, i, 1}, static_cast<double>(length));
                        rows->setValue(MLShape{0, i, 2}, frames->value(MLShape{0, i, 0}));
                    }
                }
                return single(outputName, std::move(rows));
            }};
}

ProgrammaticModel scriptedParaformerCifAlphas(AlphasOptions options) {
    const char* outputName = options.output ? "alphas" : "weights";
    return {MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("enc_out", options.inputType, {})},
                {MLFeatureDescription::multiArray(outputName, options.outputType, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto rows = input.featureValue("enc_out")->multiArrayValue();
                // Encoder rows of any rank but three count as none, which keeps the three-index
                // reads below from running on them.
                const std::int64_t count = rows->shape().size() == 3 ? rows->shape()[1] : 0;
                const MLShape shape = options.shape.value_or(MLShape{1, count});
                auto alphas = outputArray(shape, options.outputType, options.padded);
                // Also bounded by the last dimension of the answer, because a replaced shape can
                // be shorter than the number of rows.
                for (std::int64_t i = 0; i < count && i < alphas->shape().back(); ++i) {
                    const float head[3] = {static_cast<float>(rows->value(MLShape{0, i, 0})),
                                           static_cast<float>(rows->value(MLShape{0, i, 1})),
                                           static_cast<float>(rows->value(MLShape{0, i, 2}))};
                    // The default undoes the scaling of the feature: a sample of 0.75 arrives as
                    // 24576 and gives an alpha of 0.75.
                    const float alpha =
                        options.alpha ? options.alpha(i, head) : head[2] / features::waveformScale;
                    alphas->setValue(i, alpha);
                }
                return single(outputName, std::move(alphas));
            }};
}

ProgrammaticModel scriptedParaformerDecoder(DecoderOptions options) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const char* outputName = options.output ? "logits" : "scores";
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("enc", f32, {1, 512, encoderWidth}),
             MLFeatureDescription::multiArray("elen", i32, {1}),
             MLFeatureDescription::multiArray("ac", f32, {1, 128, encoderWidth}),
             MLFeatureDescription::multiArray("tn", i32, {1})},
            {MLFeatureDescription::multiArray(outputName, options.outputType, {})}),
        [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto enc = input.featureValue("enc")->multiArrayValue();
            const auto ac = input.featureValue("ac")->multiArrayValue();
            const std::int64_t tn = scalarInput(input, "tn");
            // Rows are reached by pointer arithmetic here and in the log, so "ac" and "enc" must
            // be contiguous float32 arrays of 512 values per row.
            const float* embeddings = ac->data<float>();
            if (options.log) {
                // Copies a few values instead of keeping the arrays, so the record does not depend
                // on the caller's buffers. Padding rows are included: there are 512 encoder values
                // and 128 heads whatever "elen" and "tn" say.
                ParaformerModelLog::DecoderCall call{scalarInput(input, "elen"), tn, {}, {}};
                for (std::int64_t i = 0; i < 512; ++i) {
                    call.encFirstValues.push_back(enc->data<float>()[i * encoderWidth]);
                }
                for (std::int64_t k = 0; k < 128; ++k) {
                    const float* row = embeddings + k * encoderWidth;
                    call.embeddingHeads.push_back({row[0], row[1], row[2]});
                }
                options.log->decoded(std::move(call));
            }
            const MLShape shape = options.shape.value_or(MLShape{1, 128, options.vocabularySize});
            auto logits = outputArray(shape, options.outputType, options.padded);
            if (!options.shape) {
                for (std::int64_t k = 0; k < 128; ++k) {
                    const std::span<const float> embedding(embeddings + k * encoderWidth,
                                                           encoderWidth);
                    // By default row 0 gives token 3 and row 60 gives 63, the last of a vocabulary
                    // of 64.
                    const int token =
                        options.token ? options.token(k, tn, embedding) : static_cast<int>(3 + k);
                    // A token outside the vocabulary, such as -1 from a script or the default for
                    // rows 61 and up, leaves its row without a winning score.
                    if (token >= 0 && token < options.vocabularySize) {
                        logits->setValue(MLShape{0, k, token}, 1.0);
                    }
                }
            }
            return single(outputName, std::move(logits));
        }};
}

}  // namespace testsupport::paraformer
