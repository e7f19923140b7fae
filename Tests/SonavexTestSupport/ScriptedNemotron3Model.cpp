/*
 * Builds diarization models that answer by rule instead of from learned weights, along with the
 * audio, the weight files and the call log a test needs around them. A prediction counts itself
 * and may throw, copies its inputs, gathers embedding rows (given packed, or joined from cache,
 * FIFO and chunk), reads a speaker back from each mel frame's share of a row and turns it into
 * probabilities. Tones, chunk embedding and projection file rest on one band-to-speaker layout, so
 * a change to it must reach all three. Copies of a model share the call counter, the log and the
 * failure switch.
 */
#include "SonavexTestSupport/ScriptedNemotron3Model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3OutputArrays.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace testsupport::nemotron3 {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::Nemotron3Config;

constexpr std::int64_t S = Nemotron3Config::numSpeakers;
constexpr std::int64_t D = Nemotron3Config::preEncoderDims;
constexpr std::int64_t bands = Nemotron3Config::melFeatures;
// An embedding row holds eight mel frames side by side, so with 512 dimensions each frame gets 64
// slots, one for each pair of its 128 bands.
constexpr std::int64_t pairsPerFrame = D / 8;
constexpr float silenceLevel = -20.0f;

// Length tensors are declared int32 but logged as floats like the other inputs, hence the cast
// back. An input of that name must exist and hold a value, or at() throws.
std::int64_t length(const Nemotron3Call& call, const std::string& name) {
    return static_cast<std::int64_t>(call.inputs.at(name).at(0));
}

// The speaker of mel frame j of an embedding row.
std::optional<int> speakerOfEmbeddedFrame(const float* row, std::int64_t j) {
    const float* pairs = row + j * pairsPerFrame;
    const auto loudest = std::max_element(pairs, pairs + pairsPerFrame) - pairs;
    // A level of exactly −20 still counts as silence, and so does NaN, because the comparison is
    // negated. An all-zero frame is not silence: 0 lies above −20, and the tie goes to the first
    // pair, so it reads as speaker 0.
    if (!(pairs[loudest] > silenceLevel)) {
        return std::nullopt;
    }
    // With 64 pairs and 8 speakers a speaker owns 8 pairs in a row: a loudest pair of 37 gives 37
    // / 8 = speaker 4.
    return static_cast<int>(loudest / (pairsPerFrame / S));
}

// Embedding rows of a chunk: eight mel frames' band pairs each.
std::vector<float> embed(const std::vector<float>& chunk, std::int64_t frames) {
    // The chunk must hold at least frames × 8 × bands values, since the pointer arithmetic below
    // does not check its size.
    std::vector<float> embeddings(static_cast<std::size_t>(frames * D));
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int64_t j = 0; j < 8; ++j) {
            const float* mel = chunk.data() + (f * 8 + j) * bands;
            for (std::int64_t p = 0; p < pairsPerFrame; ++p) {
                // This does by hand what a product with the matrix of projectionBytes would give.
                // For f = 1, j = 2, p = 3, bands 6 and 7 of mel frame 10 add up in element 512 +
                // 128 + 3 = 643.
                embeddings[static_cast<std::size_t>(f * D + j * pairsPerFrame + p)] =
                    mel[2 * p] + mel[2 * p + 1];
            }
        }
    }
    return embeddings;
}

// The shape, not the vector, decides how much is copied. The vector may be longer, which is how
// trimmed outputs drop their unused tail, but it must never be shorter.
std::shared_ptr<MLMultiArray> array(const std::vector<float>& values, platform::ml::MLShape shape,
                                    OutputDeclaration declaration) {
    if (declaration == OutputDeclaration::float16) {
        auto made = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float16);
        platform::dsp::convertFloatToHalf(
            std::span(values.data(), static_cast<std::size_t>(made->count())),
            std::span(made->data<platform::dsp::HalfBits>(),
                      static_cast<std::size_t>(made->count())));
        return made;
    }
    auto made = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::float32);
    std::copy_n(values.data(), made->count(), made->data<float>());
    return made;
}

// For the untyped case only the declaration lacks an element type; array() still produces float32
// data, so a reader has to take the type from the array itself.
MLFeatureDescription output(const std::string& name, OutputDeclaration declaration) {
    if (declaration == OutputDeclaration::untyped) {
        MLFeatureDescription description;
        description.name = name;
        description.type = MLFeatureType::multiArray;
        return description;
    }
    return MLFeatureDescription::multiArray(name,
                                            declaration == OutputDeclaration::float16
                                                ? MLMultiArrayDataType::float16
                                                : MLMultiArrayDataType::float32,
                                            {});
}

// The probability outputs for `rows` embedding rows.
MLFeatureDictionary probabilityOutputs(const std::vector<float>& rowEmbeddings, std::int64_t rows,
                                       const Nemotron3Config& config,
                                       const Nemotron3ModelOptions& options) {
    const std::int64_t packed = config.packedFrames();
    // Trimming changes the shape alone: the buffers below keep the full packed size, and array()
    // copies just the leading part. Untrimmed outputs keep zeros in the rows past the filled ones,
    // which differs from the 0.02 of a silent row. The row count must not exceed the packed size,
    // or the copies would run past the buffers.
    const std::int64_t shown = options.trimmedRows ? rows : packed;
    std::vector<float> preds(static_cast<std::size_t>(packed * S), 0.0f);
    std::vector<float> hires(static_cast<std::size_t>(packed * 8 * S), 0.0f);
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t j = 0; j < 8; ++j) {
            const auto row =
                probabilitiesOf(speakerOfEmbeddedFrame(rowEmbeddings.data() + r * D, j));
            // Embedding row r fills 10 ms rows 8r to 8r + 7, so row 3 with j = 2 lands in 10 ms
            // row 26.
            std::copy(row.begin(), row.end(), hires.begin() + (r * 8 + j) * S);
            if (j == 0) {
                std::copy(row.begin(), row.end(), preds.begin() + r * S);
            }
        }
    }
    return {
        {"speaker_preds",
         MLFeatureValue::fromMultiArray(array(preds, {1, shown, S}, options.declaration))},
        {"speaker_preds_10ms",
         MLFeatureValue::fromMultiArray(array(hires, {1, shown * 8, S}, options.declaration))},
    };
}

// The count goes up before the check, so the first call is number 1 and failing calls count too.
// The threshold is read afresh through its shared pointer, so a test can start failures on a
// finished model and end them by storing 0.
void failWhenAsked(const Nemotron3ModelOptions& options, std::atomic<int>& calls) {
    const int call = ++calls;
    const int from = options.failFromCall->load();
    if (from > 0 && call >= from) {
        throw std::runtime_error("scripted Nemotron 3 failure at call " + std::to_string(call));
    }
}

}  // namespace

void Nemotron3Log::record(Nemotron3Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can walk it while further predictions are
// being recorded.
std::vector<Nemotron3Call> Nemotron3Log::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Places the frame in the first of the eight shares of an otherwise zero row and reads that share
// back, so tests and models apply the very same rule.
std::optional<int> speakerOfMelFrame(const float* frame) {
    std::vector<float> row(static_cast<std::size_t>(D), 0.0f);
    for (std::int64_t p = 0; p < pairsPerFrame; ++p) {
        row[static_cast<std::size_t>(p)] = frame[2 * p] + frame[2 * p + 1];
    }
    return speakerOfEmbeddedFrame(row.data(), 0);
}

float speakerToneHz(int speaker) {
    // The frequency of the transform bin that weighs most in the middle band of the
    // speaker's sixteen.
    static const auto filterbank =
        sonavex::AudioMelSpectrogram::createMelFilterbank(512, bands, 16000, 0, 8000);
    // Speaker 3 owns pairs 24 to 31, which are bands 48 to 63, and the band taken is 56. Staying
    // in the middle keeps the tone's spread away from the neighbouring speakers' bands.
    const auto& weights = filterbank[static_cast<std::size_t>(speaker * 16 + 8)];
    const auto bin = std::max_element(weights.begin(), weights.end()) - weights.begin();
    // Bins of a 512-point transform at 16 kHz lie 31.25 Hz apart, so bin 32 would be 1000 Hz.
    return static_cast<float>(bin) * 16000.0f / 512.0f;
}

std::vector<float> speakerAudio(const std::vector<std::optional<int>>& speakers,
                                std::int64_t samplesPerSegment) {
    std::vector<float> audio;
    audio.reserve(speakers.size() * static_cast<std::size_t>(samplesPerSegment));
    for (const auto& speaker : speakers) {
        for (std::int64_t i = 0; i < samplesPerSegment; ++i) {
            // Time runs from the start of the whole signal, not of the segment, so neighbouring
            // segments of one speaker join without a jump in phase.
            const auto t = static_cast<double>(audio.size()) / 16000.0;
            audio.push_back(speaker
                                ? static_cast<float>(0.3 * std::sin(2 * std::numbers::pi *
                                                                    speakerToneHz(*speaker) * t))
                                : 0.0f);
        }
    }
    return audio;
}

// The speaker must lie between 0 and the number of speakers less one, as it indexes the row
// unchecked.
std::vector<float> probabilitiesOf(std::optional<int> speaker) {
    std::vector<float> row(static_cast<std::size_t>(S),
                           speaker ? otherProbability : silenceProbability);
    if (speaker) {
        row[static_cast<std::size_t>(*speaker)] = speakingProbability;
    }
    return row;
}

platform::ml::ProgrammaticModel scriptedNemotron3Model(const Nemotron3Config& config,
                                                       Nemotron3ModelOptions options) {
    const auto f32 = MLMultiArrayDataType::float32;
    const std::int64_t packed = config.packedFrames();
    const std::int64_t E = config.chunkEncFrames();
    std::vector<MLFeatureDescription> inputs;
    if (config.splitGraph) {
        inputs = {MLFeatureDescription::multiArray("packed", f32, {1, packed, D}),
                  MLFeatureDescription::multiArray("attn_bias", f32, {1, 1, 1, packed}),
                  MLFeatureDescription::multiArray("output_mask", f32, {1, packed, 1})};
    } else {
        const auto i32 = MLMultiArrayDataType::int32;
        inputs = {
            MLFeatureDescription::multiArray("chunk", f32, {1, config.chunkMelFrames(), bands}),
            MLFeatureDescription::multiArray("chunk_lengths", i32, {1}),
            MLFeatureDescription::multiArray("spkcache", f32, {1, config.spkcacheLen, D}),
            MLFeatureDescription::multiArray("spkcache_lengths", i32, {1}),
            MLFeatureDescription::multiArray("fifo", f32, {1, config.fifoLen, D}),
            MLFeatureDescription::multiArray("fifo_lengths", i32, {1})};
    }
    std::vector<MLFeatureDescription> outputs = {output("speaker_preds", options.declaration),
                                                 output("speaker_preds_10ms", options.declaration)};
    const bool givesEmbeddings = !config.splitGraph && !options.withoutEmbeddings;
    if (givesEmbeddings) {
        outputs.push_back(output("chunk_pre_encode_embs", options.declaration));
    }
    // Held through a shared pointer because the closure may be copied and has to be callable as
    // const; the copies then go on counting together.
    const auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(inputs, outputs),
        [config, options, calls, givesEmbeddings, E, packed](const MLFeatureProvider& input,
                                                             platform::ml::MLState*) {
            // Runs before anything is read or recorded, so a scripted failure leaves no entry in
            // the log.
            failWhenAsked(options, *calls);
            Nemotron3Call call;
            for (const auto& name : input.featureNames()) {
                call.inputs[name] = sonavex::Nemotron3OutputArrays::floats(
                    *input.featureValue(name)->multiArrayValue());
            }
            std::vector<float> rows;
            std::int64_t rowCount = 0;
            std::vector<float> chunkEmbeddings;
            if (config.splitGraph) {
                const auto& mask = call.inputs.at("output_mask");
                const auto& bias = call.inputs.at("attn_bias");
                // The first zero in the mask ends the valid rows; a mask without zeros makes all
                // its rows valid.
                rowCount = std::find(mask.begin(), mask.end(), 0.0f) - mask.begin();
                for (std::int64_t r = 0; r < packed; ++r) {
                    const bool valid = r < rowCount;
                    // Valid rows must form one leading block, and both masks must agree on it.
                    // With three valid rows the mask reads 1, 1, 1, 0 … and the bias 0, 0, 0,
                    // −30000 …; a gap or a mismatch throws instead of giving plausible output.
                    if (mask[r] != (valid ? 1.0f : 0.0f) || bias[r] != (valid ? 0.0f : -30000.0f)) {
                        throw std::runtime_error("inconsistent packed masks at row " +
                                                 std::to_string(r));
                    }
                }
                const auto& packedRows = call.inputs.at("packed");
                rows.assign(packedRows.begin(), packedRows.begin() + rowCount * D);
            } else {
                const std::int64_t m = length(call, "spkcache_lengths");
                const std::int64_t q = length(call, "fifo_lengths");
                // The whole chunk is embedded whatever "chunk_lengths" says; that input is logged
                // but has no effect on the answer.
                chunkEmbeddings = embed(call.inputs.at("chunk"), E);
                const auto& cache = call.inputs.at("spkcache");
                const auto& fifo = call.inputs.at("fifo");
                // Unused cache and FIFO slots are skipped so that the rows lie without gaps, in
                // the order cache, FIFO, chunk. With m = 2 and q = 3 the first chunk row is output
                // row 5.
                rows.assign(cache.begin(), cache.begin() + m * D);
                rows.insert(rows.end(), fifo.begin(), fifo.begin() + q * D);
                rows.insert(rows.end(), chunkEmbeddings.begin(), chunkEmbeddings.end());
                rowCount = m + q + E;
            }
            auto result = probabilityOutputs(rows, rowCount, config, options);
            if (givesEmbeddings) {
                result.emplace("chunk_pre_encode_embs",
                               MLFeatureValue::fromMultiArray(
                                   array(chunkEmbeddings, {1, E, D}, options.declaration)));
            }
            // Must stay last, since it moves the call away while the code above still refers to
            // its inputs. Inconsistent masks throw earlier, so a rejected call is not logged
            // either.
            options.log->record(std::move(call));
            return result;
        }};
}

void writeNemotron3Model(const std::filesystem::path& folder, const Nemotron3Config& config,
                         Nemotron3ModelOptions options, bool sourcePackage) {
    auto path = folder / config.modelFileName;
    if (sourcePackage) {
        path.replace_extension("mlpackage");
    }
    // The path is part of the registered name, which keeps models written to different folders, or
    // as package and compiled folder, apart.
    const std::string name = "scripted-nemotron3:" + path.string();
    platform::ml::registerProgrammaticModel(name,
                                            scriptedNemotron3Model(config, std::move(options)));
    const auto write = sourcePackage ? platform::ml::writeProgrammaticModelSource
                                     : platform::ml::writeProgrammaticModelFolder;
    write(path, name);
}

namespace {

std::string littleEndianBytes(const std::vector<float>& values) {
    std::string bytes;
    bytes.reserve(values.size() * 4);
    for (const float value : values) {
        const auto word = std::bit_cast<std::uint32_t>(value);
        for (int b = 0; b < 4; ++b) {
            // Shifting the word instead of copying memory fixes the byte order on any host: 1.0 is
            // 0x3F800000 and comes out as 00 00 80 3F.
            bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xff));
        }
    }
    return bytes;
}

}  // namespace

std::string silenceEmbeddingBytes() {
    return littleEndianBytes(
        std::vector<float>(static_cast<std::size_t>(D), silenceEmbeddingValue));
}

std::string projectionBytes() {
    // Row 128 j + b (band b of mel frame j) adds into column 64 j + b ÷ 2.
    std::vector<float> projection(static_cast<std::size_t>(1024 * D), 0.0f);
    for (std::int64_t j = 0; j < 8; ++j) {
        for (std::int64_t b = 0; b < bands; ++b) {
            // Band 5 of mel frame 2 is row 261 and adds into column 128 + 2 = 130. The matrix is
            // stored row by row, hence the factor D on the row.
            projection[static_cast<std::size_t>((j * bands + b) * D + j * pairsPerFrame + b / 2)] =
                1.0f;
        }
    }
    return littleEndianBytes(projection);
}

void writeNemotron3SideWeights(const std::filesystem::path& folder) {
    platform::files::createDirectory(folder);
    platform::files::writeAtomically(
        folder / std::string(sonavex::ModelNames::Nemotron3::silenceEmbeddingFile),
        silenceEmbeddingBytes());
    platform::files::writeAtomically(
        folder / std::string(sonavex::ModelNames::Nemotron3::preEncodeProjectionFile),
        projectionBytes());
}

}  // namespace testsupport::nemotron3
