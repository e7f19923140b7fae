/*
 * Fakes two speaker diarization models, a streaming one and an offline one, that decide who speaks
 * from the loudest mel band of a frame. The streaming model can store its four probabilities in
 * the first four embedding values, so when the caller passes those embeddings back as cache or
 * FIFO, the same probabilities come out again and mistakes in the caller's bookkeeping become
 * visible. The write functions register a model under a name made from its path and then write a
 * folder or package that refers to that name.
 */
#include "SonavexTestSupport/ScriptedSortformerModel.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "TestSupport/MultiArrayValues.h"

namespace testsupport::sortformer {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::SortformerConfig;

std::vector<float> flat(const MLFeatureProvider& input, const std::string& name) {
    return testsupport::valuesOf<float>(*input.featureValue(name)->multiArrayValue());
}

// Lengths arrive as one-element arrays; only the first element is read.
std::int64_t length(const MLFeatureProvider& input, const std::string& name) {
    return static_cast<std::int64_t>(
        input.featureValue(name)->multiArrayValue()->value(std::int64_t{0}));
}

// The four values of a row are independent and need not add up to 1: a row with a speaker holds
// one 0.95 and three 0.02, a silent row four times 0.02.
constexpr float speaking = 0.95f;
constexpr float quiet = 0.02f;

}  // namespace

// Splits the bands into four equal groups and returns the group, 0 to 3, of the loudest band; a
// peak exactly halfway up gives speaker 2. On a tie the lowest band wins. A frame whose loudest
// band is at or below -10 counts as silence. `frame` must point to melFeatures consecutive values.
std::optional<int> speakerOfMelFrame(const float* frame) {
    int loudest = 0;
    for (int band = 1; band < SortformerConfig::melFeatures; ++band) {
        if (frame[band] > frame[loudest]) {
            loudest = band;
        }
    }
    if (frame[loudest] <= -10.0f) {
        return std::nullopt;
    }
    return loudest * 4 / SortformerConfig::melFeatures;
}

void SortformerLog::record(SortformerCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so a test can go through it while predictions are still
// adding calls.
std::vector<SortformerCall> SortformerLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// The model does not add this by itself: it carries only what the caller puts into the metadata
// option.
std::map<std::string, std::string> sortformerMetadata(const SortformerConfig& config) {
    return {{"chunk_len", std::to_string(config.chunkLen)},
            {"chunk_left_context", std::to_string(config.chunkLeftContext)},
            {"chunk_right_context", std::to_string(config.chunkRightContext)},
            {"fifo_len", std::to_string(config.fifoLen)},
            {"spkcache_len", std::to_string(config.spkcacheLen)}};
}

platform::ml::ProgrammaticModel scriptedSortformerModel(const SortformerConfig& config,
                                                        MainModelOptions options) {
    constexpr std::int64_t dims = SortformerConfig::preEncoderDims;
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    std::vector<MLFeatureDescription> inputs = {
        MLFeatureDescription::multiArray(
            "chunk", f32, {1, config.chunkMelFrames(), SortformerConfig::melFeatures}),
        MLFeatureDescription::multiArray("chunk_lengths", i32, {1}),
        MLFeatureDescription::multiArray("spkcache", f32, {1, config.spkcacheLen, dims}),
        MLFeatureDescription::multiArray("spkcache_lengths", i32, {1}),
        MLFeatureDescription::multiArray("fifo", f32, {1, config.fifoLen, dims}),
        MLFeatureDescription::multiArray("fifo_lengths", i32, {1}),
    };
    // One set of outputs is made per suffix. Both options together give two sets, and neither
    // gives a model without outputs.
    std::vector<std::string> suffixes;
    if (options.outNames) {
        suffixes.push_back("_out");
    }
    if (options.plainNames) {
        suffixes.push_back("");
    }
    std::vector<MLFeatureDescription> outputs;
    for (const auto& suffix : suffixes) {
        if (!options.withoutPredictions) {
            outputs.push_back(MLFeatureDescription::multiArray("speaker_preds" + suffix, f32, {}));
        }
        outputs.push_back(
            MLFeatureDescription::multiArray("chunk_pre_encoder_lengths" + suffix, i32, {}));
        outputs.push_back(MLFeatureDescription::multiArray("chunk_pre_encoder_embs" + suffix,
                                                           options.embeddingType, {}));
    }
    auto description = MLModelDescription::withFeatures(inputs, outputs);
    description.creatorDefinedMetadata = options.metadata;

    // The callback may be copied, so the counter sits behind a shared pointer and the copies count
    // together.
    const auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        description,
        [options, suffixes, calls](const MLFeatureProvider& input, platform::ml::MLState*) {
            // The counter moves only when a failure is scripted, and it counts from 1. With
            // failAtCall 2, the first call succeeds, the second throws and the third succeeds
            // again. The failed call is not logged, because logging comes last.
            if (options.failAtCall && ++*calls == *options.failAtCall) {
                throw std::runtime_error("scripted Sortformer failure at call " +
                                         std::to_string(*options.failAtCall));
            }
            // These are the full padded arrays; the lengths beside them tell how much is valid.
            SortformerCall call{flat(input, "chunk"),
                                flat(input, "spkcache"),
                                flat(input, "fifo"),
                                length(input, "chunk_lengths"),
                                length(input, "spkcache_lengths"),
                                length(input, "fifo_lengths")};
            // Eight mel frames make one output frame, rounded up: 8 give 1, 9 give 2 and 0 give
            // none.
            const std::int64_t frames = (call.chunkLength + 7) / 8;
            const std::int64_t rows = call.spkcacheLength + call.fifoLength + frames;
            const auto band0 = [&](std::int64_t f) {
                return static_cast<double>(
                    call.chunk[static_cast<std::size_t>(f * 8 * SortformerConfig::melFeatures)]);
            };
            // The four probabilities of each row: the cache's, the FIFO's, then the chunk's.
            std::vector<float> rowPreds(static_cast<std::size_t>(rows * 4));
            std::vector<float> chunkEmbedding(static_cast<std::size_t>(frames * dims));
            for (std::int64_t row = 0; row < rows; ++row) {
                float* p = rowPreds.data() + row * 4;
                // Without speakers from audio, column 0 holds the row's own number, so a test can
                // tell which rows the caller picked out of the result.
                if (!options.speakersFromAudio) {
                    p[0] = static_cast<float>(row);
                    p[1] = 0.25f;
                    p[2] = 0.5f;
                    p[3] = 0.75f;
                } else if (row < call.spkcacheLength) {
                    // Reads back the probabilities that an earlier prediction stored in the first
                    // four embedding values.
                    std::copy_n(call.spkcache.data() + row * dims, 4, p);
                } else if (row < call.spkcacheLength + call.fifoLength) {
                    std::copy_n(call.fifo.data() + (row - call.spkcacheLength) * dims, 4, p);
                } else {
                    const std::int64_t f = row - call.spkcacheLength - call.fifoLength;
                    // Looks at the middle of the eight mel frames, or at the last valid one if the
                    // chunk ends earlier: with 9 mel frames, output frame 1 would read 12 and
                    // reads 8.
                    const std::int64_t melFrame = std::min(f * 8 + 4, call.chunkLength - 1);
                    const auto speaker = speakerOfMelFrame(
                        call.chunk.data() + melFrame * SortformerConfig::melFeatures);
                    for (int s = 0; s < 4; ++s) {
                        // An empty optional equals no index, so silence makes all four columns
                        // quiet.
                        p[s] = speaker == s ? speaking : quiet;
                    }
                }
            }
            for (std::int64_t f = 0; f < frames; ++f) {
                for (std::int64_t d = 0; d < dims; ++d) {
                    // The first four values copy the chunk's own rows, which come after the cache
                    // and FIFO rows. The rest, or the whole embedding without speakers from audio,
                    // repeat the first band of the first mel frame in the group, which identifies
                    // the frame.
                    chunkEmbedding[static_cast<std::size_t>(f * dims + d)] =
                        options.speakersFromAudio && d < 4
                            ? rowPreds[static_cast<std::size_t>(
                                  (call.spkcacheLength + call.fifoLength + f) * 4 + d)]
                            : static_cast<float>(band0(f));
                }
            }
            MLFeatureDictionary result;
            for (const auto& suffix : suffixes) {
                // Beside the "_out" outputs, the plain ones carry negated values.
                const double sign = suffix.empty() && suffixes.size() > 1 ? -1.0 : 1.0;
                auto preds = MLMultiArray::make({1, rows, 4}, MLMultiArrayDataType::float32);
                for (std::int64_t i = 0; i < rows * 4; ++i) {
                    preds->setValue(i, sign * rowPreds[static_cast<std::size_t>(i)]);
                }
                auto embs = MLMultiArray::make({1, frames, dims}, options.embeddingType);
                for (std::int64_t i = 0; i < frames * dims; ++i) {
                    embs->setValue(i, sign * chunkEmbedding[static_cast<std::size_t>(i)]);
                }
                // The empty array is made only for the "_out" name; the plain output beside it
                // still holds a length, so a caller can be tested on falling back to it.
                auto lengths =
                    MLMultiArray::make({options.emptyOutLengths && suffix == "_out" ? 0 : 1},
                                       MLMultiArrayDataType::int32);
                if (lengths->count() > 0) {
                    // An override changes only the reported length. The embeddings keep their real
                    // number of frames, so the two can disagree on purpose.
                    lengths->setValue(
                        std::int64_t{0},
                        static_cast<double>(options.chunkLengthOverride.value_or(frames)));
                }
                if (!options.withoutPredictions) {
                    result.emplace("speaker_preds" + suffix, MLFeatureValue::fromMultiArray(preds));
                }
                result.emplace("chunk_pre_encoder_lengths" + suffix,
                               MLFeatureValue::fromMultiArray(lengths));
                result.emplace("chunk_pre_encoder_embs" + suffix,
                               MLFeatureValue::fromMultiArray(embs));
            }
            // Must stay after the loops, since moving the call empties the arrays they read.
            if (options.log) {
                options.log->record(std::move(call));
            }
            return result;
        }};
}

void writeSortformerModel(const std::filesystem::path& path, const SortformerConfig& config,
                          MainModelOptions options, bool sourcePackage) {
    // The path keeps models in different places apart, and the registration has to outlast this
    // function because the written model refers to it by name.
    const std::string name = "scripted-sortformer:" + path.string();
    platform::ml::registerProgrammaticModel(name,
                                            scriptedSortformerModel(config, std::move(options)));
    const auto write = sourcePackage ? platform::ml::writeProgrammaticModelSource
                                     : platform::ml::writeProgrammaticModelFolder;
    write(path, name);
}

// Takes a whole window at once, with no cache or FIFO. The mel input is laid out band first, [1,
// bands, window], unlike the streaming chunk, which is time first.
platform::ml::ProgrammaticModel scriptedOfflineSortformerModel(OfflineModelOptions options) {
    constexpr std::int64_t window = 3072;
    constexpr std::int64_t bands = SortformerConfig::melFeatures;
    auto description = MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("mel", MLMultiArrayDataType::float32, {1, bands, window}),
         MLFeatureDescription::multiArray("mel_length", MLMultiArrayDataType::int32, {1})},
        {MLFeatureDescription::multiArray("speaker_preds", MLMultiArrayDataType::float32, {})});
    const auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        description, [options, calls](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto mel = input.featureValue("mel")->multiArrayValue();
            const std::int64_t valid = length(input, "mel_length");
            // `melLengths` is written without a check, so the options must point it at a list that
            // lives as long as the model.
            options.melLengths->push_back(valid);
            const int call = (*calls)++;
            auto preds =
                MLMultiArray::make({1, options.outputFrames, 4}, MLMultiArrayDataType::float32);
            std::vector<float> frame(static_cast<std::size_t>(bands));
            for (std::int64_t i = 0; i < options.outputFrames; ++i) {
                // With 20 valid mel frames, the output frames 0, 1 and 2 look at mel frames 4, 12
                // and 19, and frame 3 ends the loop because it starts at 24. With no valid frames
                // this gives -1, which is not read because the loop ends first. Rows after the end
                // are not written.
                const std::int64_t t = i * 8 + 4 < valid ? i * 8 + 4 : valid - 1;
                if (i * 8 >= valid) {
                    break;
                }
                // The values of one mel frame lie a whole window apart, so they are gathered into
                // a contiguous buffer first.
                for (std::int64_t b = 0; b < bands; ++b) {
                    frame[static_cast<std::size_t>(b)] =
                        static_cast<float>(mel->value(MLShape{0, b, t}));
                }
                const auto speaker = speakerOfMelFrame(frame.data());
                int column = speaker.value_or(-1);
                if (speaker && !options.speakerOrders.empty()) {
                    // Lets the same speaker appear in a different column from one call to the
                    // next, with the orders used in turn. Given two orders, the fourth call (index
                    // 3) uses the second; an order of 2, 0, 1, 3 puts speaker 0 in column 2.
                    // Silence keeps -1, which matches no column.
                    const auto& order = options.speakerOrders[static_cast<std::size_t>(call) %
                                                              options.speakerOrders.size()];
                    column = order[static_cast<std::size_t>(*speaker)];
                }
                for (std::int64_t s = 0; s < 4; ++s) {
                    preds->setValue(i * 4 + s, s == column ? speaking : quiet);
                }
            }
            return MLFeatureDictionary{{"speaker_preds", MLFeatureValue::fromMultiArray(preds)}};
        }};
}

void writeOfflineSortformerModel(const std::filesystem::path& path, OfflineModelOptions options) {
    // The prefix differs from the streaming model's, so both kinds can be registered for the same
    // path.
    const std::string name = "scripted-offline-sortformer:" + path.string();
    platform::ml::registerProgrammaticModel(name,
                                            scriptedOfflineSortformerModel(std::move(options)));
    platform::ml::writeProgrammaticModelFolder(path, name);
}

}  // namespace testsupport::sortformer
