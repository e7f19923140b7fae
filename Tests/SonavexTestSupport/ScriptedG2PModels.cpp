/*
 * Builds scripted encoder and decoder models that record their calls and refuse wrong decoder
 * inputs. The encoder puts its ids into the hidden states, and the decoder reads them back from
 * there to find its script, so it needs no state of its own between calls. The prefix length then
 * selects the next id, which becomes the peak of the last row of scores. A breach of the calling
 * rules is logged and thrown through fail. writeEnglishG2PWords sits on top: it gives words and
 * phonemes ids, writes the vocabulary, and installs a script that maps one to the other.
 */
#include "SonavexTestSupport/ScriptedG2PModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Text/GraphemeClusters.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/RangedInputs.h"

namespace testsupport::g2p {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

constexpr auto i32 = MLMultiArrayDataType::int32;
constexpr auto f32 = MLMultiArrayDataType::float32;

std::vector<std::int32_t> ids(const MLFeatureProvider& input, const char* name) {
    return valuesOf<std::int32_t>(*input.featureValue(name)->multiArrayValue());
}

// Each id and its position.
std::shared_ptr<MLMultiArray> hiddenStates(const std::vector<std::int32_t>& values) {
    // Ids {1, 7, 2} become the rows (1, 0), (7, 1), (2, 2). The width of 2 is what both decoders
    // declare for their "encoder_hidden_states" input.
    auto array = MLMultiArray::make({1, static_cast<std::int64_t>(values.size()), 2}, f32);
    for (std::size_t i = 0; i < values.size(); ++i) {
        array->setValue(MLShape{0, static_cast<std::int64_t>(i), 0}, values[i]);
        array->setValue(MLShape{0, static_cast<std::int64_t>(i), 1}, static_cast<double>(i));
    }
    return array;
}

// Undoes hiddenStates by reading column 0 and ignoring the positions. The ids pass through
// float32, which holds whole numbers exactly up to 2^24.
std::vector<std::int32_t> idsFromHiddenStates(const MLMultiArray& states) {
    std::vector<std::int32_t> values;
    for (std::int64_t i = 0; i < states.shape()[1]; ++i) {
        values.push_back(static_cast<std::int32_t>(states.value(MLShape{0, i, 0})));
    }
    return values;
}

// Whether `mask` holds one 1 for each of `count` ids.
bool isAllOnes(const std::vector<std::int32_t>& mask, std::size_t count) {
    // The length is compared first, so a mask padded beyond the ids fails even if it holds only
    // ones.
    return mask.size() == count &&
           std::all_of(mask.begin(), mask.end(), [](std::int32_t value) { return value == 1; });
}

// Logs before throwing, so a test can find the breach even when the code under test catches the
// exception.
[[noreturn]] void fail(const ScriptedG2POptions& options, const std::string& what) {
    options.log->violated(what);
    throw std::runtime_error("scripted G2P decoder: " + what);
}

std::vector<std::int32_t> scriptFor(const ScriptedG2POptions& options,
                                    const std::vector<std::int32_t>& encoded) {
    // A script may throw, as the one from writeEnglishG2PWords does; the exception then leaves the
    // decoder's prediction.
    if (options.script) {
        return options.script(encoded);
    }
    // The default script echoes the input without its first and last id: {1, 5, 6, 2} gives {5,
    // 6}. Below two ids the range would be reversed, so the answer is empty.
    if (encoded.size() < 2) {
        return {};
    }
    return {encoded.begin() + 1, encoded.end() - 1};
}

// The id the decoder emits after a prefix of `length` ids.
std::int32_t nextId(const ScriptedG2POptions& options, const std::vector<std::int32_t>& script,
                    std::size_t length) {
    // `length` counts the start id, so it must be at least 1, which checkPrefix ensures before the
    // decoders come here. For the script {5, 6}, lengths 1, 2 and 3 give 5, 6 and the end id.
    if (length - 1 < script.size()) {
        return script[length - 1];
    }
    // Repeats the last scripted id without end, so only the caller's own limit stops the decoding.
    // An empty script has nothing to repeat and uses startId + 2 instead.
    if (options.fault == LogitsFault::neverEnds) {
        return script.empty() ? options.startId + 2 : script.back();
    }
    return options.endId;
}

// Replays the decoding so far: each id after the start must be the one nextId gave for the shorter
// prefix. With start id 1 and script {5, 6}, {1, 5, 6} passes and {1, 6} fails at position 1.
void checkPrefix(const ScriptedG2POptions& options, const std::vector<std::int32_t>& prefix,
                 const std::vector<std::int32_t>& script) {
    if (prefix.empty() || prefix[0] != options.startId) {
        fail(options, "the prefix does not start with the start id");
    }
    if (options.vocabularySize == 0) {
        // Without scores there is no peak, and the caller picks what it picks.
        return;
    }
    for (std::size_t k = 1; k < prefix.size(); ++k) {
        if (prefix[k] != nextId(options, script, k)) {
            fail(options,
                 "prefix position " + std::to_string(k) + " holds " + std::to_string(prefix[k]));
        }
    }
}

// `rows` is the prefix length, one row per id, and only the last row gets a peak at `next`.
std::shared_ptr<MLMultiArray> logits(const ScriptedG2POptions& options, std::int64_t rows,
                                     std::int32_t next) {
    const std::int64_t width = options.vocabularySize;
    MLShape shape{1, rows, width};
    if (options.fault == LogitsFault::rankTwo) {
        shape = {rows, width};
    } else if (options.fault == LogitsFault::fewerRows) {
        shape = {1, rows - 1, width};
    }
    auto array = MLMultiArray::make(shape, options.logitsType);
    // The filling below uses three indices and the row rows - 1, and neither fits these two
    // shapes, so they return unfilled.
    if (options.fault == LogitsFault::rankTwo || options.fault == LogitsFault::fewerRows) {
        return array;
    }
    // Writes to the last row and drops an index outside the vocabulary, so that next + 1 may equal
    // the width: with width 8 and next 7, nothing is written at 8.
    const auto set = [&](std::int64_t index, double value) {
        if (index >= 0 && index < width) {
            array->setValue(MLShape{0, rows - 1, index}, value);
        }
    };
    // The earlier rows stay flat at -1, so a caller that reads a row other than the last finds no
    // peak there.
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t index = 0; index < width; ++index) {
            array->setValue(MLShape{0, row, index}, -1.0);
        }
    }
    set(next, 10.0);
    // The caller has to pass over NaN and take the lower of two equal scores, since checkPrefix
    // accepts only `next`. The order matters: the tie is written last, so it replaces the NaN when
    // next + 1 is the final index.
    if (options.fault == LogitsFault::nanAndTies) {
        set(0, std::numeric_limits<double>::quiet_NaN());
        set(width - 1, std::numeric_limits<double>::quiet_NaN());
        set(next + 1, 10.0);
    }
    return array;
}

MLFeatureDictionary answer(const ScriptedG2POptions& options, std::int64_t rows,
                           std::int32_t next) {
    const std::string name = options.fault == LogitsFault::renamed ? "scores" : "logits";
    return {{name, MLFeatureValue::fromMultiArray(logits(options, rows, next))}};
}

// Uses the same name as answer does, so under the renamed fault the model stays consistent with
// itself and only the caller's expected name is absent.
MLFeatureDescription logitsDescription(const ScriptedG2POptions& options) {
    return MLFeatureDescription::multiArray(
        options.fault == LogitsFault::renamed ? "scores" : "logits", options.logitsType, {});
}

ProgrammaticModel englishEncoder(ScriptedG2POptions options) {
    // The name is fixed once and serves both the description and the answer, so an override cannot
    // make them differ.
    const std::string outputName = options.encoderOutputName.value_or("encoder_hidden_states");
    return {MLModelDescription::withFeatures(
                {rangedInput("input_ids", i32, {{1, 1}, {1, options.maxInputLength}})},
                {MLFeatureDescription::multiArray(outputName, f32, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                auto values = ids(input, "input_ids");
                // Logged before the gate, so the call is already on record while pass holds it.
                options.log->encoded(values);
                if (options.gate) {
                    options.gate->pass();
                }
                return MLFeatureDictionary{
                    {outputName, MLFeatureValue::fromMultiArray(hiddenStates(values))}};
            }};
}

ProgrammaticModel englishDecoder(ScriptedG2POptions options) {
    return {MLModelDescription::withFeatures(
                {rangedInput("decoder_input_ids", i32, {{1, 1}, {1, -1}}),
                 rangedInput("encoder_hidden_states", f32, {{1, 1}, {1, -1}, {2, 2}}),
                 rangedInput("position_ids", i32, {{1, 1}, {1, -1}}),
                 rangedInput("causal_mask", f32, {{1, 1}, {1, -1}, {1, -1}})},
                {logitsDescription(options)}),
            [options](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto prefix = ids(input, "decoder_input_ids");
                // Logged before the checks, so a refused prefix appears among the prefixes as well
                // as in the violations.
                options.log->decoded(prefix);
                // The script is worked out anew from the hidden states at each step, so decodings
                // of different words may interleave.
                const auto script = scriptFor(
                    options, idsFromHiddenStates(
                                 *input.featureValue("encoder_hidden_states")->multiArrayValue()));
                checkPrefix(options, prefix, script);
                const auto n = static_cast<std::int64_t>(prefix.size());
                const auto positions = ids(input, "position_ids");
                // Positions start at 2: three ids need {2, 3, 4}. A count that differs from the
                // prefix's fails at the first position.
                for (std::int64_t j = 0; j < static_cast<std::int64_t>(positions.size()); ++j) {
                    if (positions.size() != prefix.size() || positions[j] != j + 2) {
                        fail(options, "position " + std::to_string(j) + " is wrong");
                    }
                }
                const auto mask = input.featureValue("causal_mask")->multiArrayValue();
                // The mask spans the whole prefix on both sides, as each step passes all ids again
                // and not just the newest.
                if (mask->shape() != MLShape{1, n, n}) {
                    fail(options, "the mask's shape is wrong");
                }
                for (std::int64_t j = 0; j < n; ++j) {
                    for (std::int64_t k = 0; k < n; ++k) {
                        // Row j may look at positions up to j. For n = 2 the rows are {0, -10000}
                        // and {0, 0}, compared exactly.
                        if (mask->value(MLShape{0, j, k}) != (k > j ? -10000.0 : 0.0)) {
                            fail(options, "mask element " + std::to_string(j) + ", " +
                                              std::to_string(k) + " is wrong");
                        }
                    }
                }
                return answer(options, n, nextId(options, script, prefix.size()));
            }};
}

ProgrammaticModel multilingualEncoder(ScriptedG2POptions options) {
    const std::string outputName = options.encoderOutputName.value_or("last_hidden_state");
    return {MLModelDescription::withFeatures(
                {rangedInput("input_ids", i32, {{1, 1}, {1, options.maxInputLength}}),
                 rangedInput("attention_mask", i32, {{1, 1}, {1, options.maxInputLength}})},
                {MLFeatureDescription::multiArray(outputName, f32, {})}),
            [options, outputName](const MLFeatureProvider& input, platform::ml::MLState*) {
                auto values = ids(input, "input_ids");
                const auto mask = ids(input, "attention_mask");
                // Checked before the log entry, unlike in the decoders: a call with a wrong mask
                // leaves a violation but no encoder input.
                if (!isAllOnes(mask, values.size())) {
                    fail(options, "the attention mask is not all ones over the ids");
                }
                options.log->encoded(values);
                if (options.gate) {
                    options.gate->pass();
                }
                return MLFeatureDictionary{
                    {outputName, MLFeatureValue::fromMultiArray(hiddenStates(values))}};
            }};
}

// Takes no positions or causal mask; apart from the prefix, what it checks is the encoder's
// attention mask.
ProgrammaticModel multilingualDecoder(ScriptedG2POptions options) {
    return {MLModelDescription::withFeatures(
                {rangedInput("decoder_input_ids", i32, {{1, 1}, {1, -1}}),
                 rangedInput("encoder_hidden_states", f32, {{1, 1}, {1, -1}, {2, 2}}),
                 rangedInput("encoder_attention_mask", i32, {{1, 1}, {1, -1}})},
                {logitsDescription(options)}),
            [options](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto prefix = ids(input, "decoder_input_ids");
                options.log->decoded(prefix);
                const auto encoded = idsFromHiddenStates(
                    *input.featureValue("encoder_hidden_states")->multiArrayValue());
                // The expected length comes from the hidden states, so the mask must cover the
                // encoder's ids, not the decoder's prefix.
                if (!isAllOnes(ids(input, "encoder_attention_mask"), encoded.size())) {
                    fail(options, "the encoder attention mask is not the encoder's");
                }
                const auto script = scriptFor(options, encoded);
                checkPrefix(options, prefix, script);
                return answer(options, static_cast<std::int64_t>(prefix.size()),
                              nextId(options, script, prefix.size()));
            }};
}

void writeModel(const std::filesystem::path& path, const std::string& kind,
                ProgrammaticModel model) {
    // One counter serves all kinds, so models written in the same process get different registered
    // names even when their paths are equal. The first encoder might be "scripted-g2p-encoder-1".
    static std::atomic<int> counter{0};
    const std::string name = "scripted-g2p-" + kind + "-" + std::to_string(++counter);
    platform::ml::registerProgrammaticModel(name, std::move(model));
    platform::ml::writeProgrammaticModelFolder(path, name);
}

}  // namespace

// The lock lets predictions on several threads share one log; entries keep the order in which they
// took it.
void G2PCallLog::encoded(std::vector<std::int32_t> ids) {
    std::lock_guard lock(mutex_);
    encoderInputs_.push_back(std::move(ids));
}

void G2PCallLog::decoded(std::vector<std::int32_t> prefix) {
    std::lock_guard lock(mutex_);
    decoderPrefixes_.push_back(std::move(prefix));
}

void G2PCallLog::violated(std::string what) {
    std::lock_guard lock(mutex_);
    violations_.push_back(std::move(what));
}

// Like the other two readers, hands out a copy taken under the lock, which later calls do not
// change.
std::vector<std::vector<std::int32_t>> G2PCallLog::encoderInputs() const {
    std::lock_guard lock(mutex_);
    return encoderInputs_;
}

std::vector<std::vector<std::int32_t>> G2PCallLog::decoderPrefixes() const {
    std::lock_guard lock(mutex_);
    return decoderPrefixes_;
}

std::vector<std::string> G2PCallLog::violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

// Start 0 and end 1 stay clear of byteIds, whose smallest value is 3.
ScriptedG2POptions multilingualOptions() {
    ScriptedG2POptions options;
    options.startId = 0;
    options.endId = 1;
    return options;
}

// Both models get copies of the same options. They have to agree on the start and end ids and on
// the script, because the decoder interprets what the encoder passed on.
void writeEnglishG2PModels(const std::filesystem::path& folder, ScriptedG2POptions options) {
    writeModel(folder / "G2PEncoder.mlmodelc", "encoder", englishEncoder(options));
    writeModel(folder / "G2PDecoder.mlmodelc", "decoder", englishDecoder(options));
}

// The file names differ from the English ones, so both pairs can live in one folder.
void writeMultilingualG2PModels(const std::filesystem::path& folder, ScriptedG2POptions options) {
    writeModel(folder / "MultilingualG2PEncoder.mlmodelc", "multilingual-encoder",
               multilingualEncoder(options));
    writeModel(folder / "MultilingualG2PDecoder.mlmodelc", "multilingual-decoder",
               multilingualDecoder(options));
}

// Any script set in `options` is replaced, while the start and end ids, the fault and the log are
// kept.
void writeEnglishG2PWords(const std::filesystem::path& folder, const EnglishG2PScript& words,
                          ScriptedG2POptions options) {
    std::map<std::string, std::int32_t> graphemeIds;
    std::map<std::string, std::int32_t> phonemeIds;
    // The encoder's ids of each scripted word, and the ids its answer decodes from.
    std::map<std::vector<std::int32_t>, std::vector<std::int32_t>> answers;
    std::set<std::vector<std::int32_t>> failing;
    for (const auto& [word, answer] : words) {
        std::vector<std::int32_t> encoded{options.startId};
        // The split is by grapheme cluster, so a letter with its combining marks gets one id. The
        // caller must split words the same way, or its ids will not match a key in `answers`.
        for (const auto& character : platform::text::graphemeClusters(word)) {
            // New characters are numbered from 4 in order of appearance, and try_emplace keeps the
            // id of a known one. If "aba" comes first, its letters become 4, 5, 4 between the
            // start and end ids.
            const auto id = static_cast<std::int32_t>(graphemeIds.size()) + 4;
            encoded.push_back(graphemeIds.try_emplace(character, id).first->second);
        }
        encoded.push_back(options.endId);
        std::vector<std::int32_t> decoded;
        for (const auto& phoneme : answer.phonemes) {
            // Phonemes have a numbering of their own, also from 4, so the same number can mean a
            // grapheme on one side and a phoneme on the other.
            const auto id = static_cast<std::int32_t>(phonemeIds.size()) + 4;
            decoded.push_back(phonemeIds.try_emplace(phoneme, id).first->second);
        }
        answers[encoded] = decoded;
        if (answer.fails) {
            failing.insert(encoded);
        }
    }
    platform::json::Value graphemes = platform::json::Value::object();
    for (const auto& [character, id] : graphemeIds) {
        graphemes[character] = id;
    }
    platform::json::Value phonemes = platform::json::Value::object();
    for (const auto& [phoneme, id] : phonemeIds) {
        // This table runs the other way, from id to phoneme, and JSON object keys are strings,
        // hence the conversion.
        phonemes[std::to_string(id)] = phoneme;
    }
    platform::json::Value vocabulary = platform::json::Value::object();
    vocabulary["grapheme_to_id"] = graphemes;
    vocabulary["id_to_phoneme"] = phonemes;
    vocabulary["bos_token_id"] = options.startId;
    vocabulary["eos_token_id"] = options.endId;
    // Just below the first assigned id of 4, so it cannot collide with a scripted character or
    // phoneme.
    vocabulary["unk_token_id"] = 3;
    platform::files::createDirectory(folder, true);
    platform::files::writeAtomically(folder / "g2p_vocab.json", vocabulary.dump());

    // Three phonemes have the ids 4 to 6, and 3 + 5 = 8 scores cover the indices 0 to 7. The
    // result is above 0 even if the options asked for no scores, so checkPrefix compares the full
    // prefix; a larger requested size is kept.
    options.vocabularySize = std::max<std::int64_t>(
        options.vocabularySize, static_cast<std::int64_t>(phonemeIds.size()) + 5);
    // Captures copies, because the closure outlives this function's maps. It runs in the decoder,
    // so a failing word still passes the encoder, and its exception skips fail and leaves no
    // violation.
    options.script = [answers, failing](const std::vector<std::int32_t>& encoded) {
        if (failing.contains(encoded)) {
            throw std::runtime_error("scripted G2P failure");
        }
        const auto found = answers.find(encoded);
        // An unscripted word gets an empty script, so the decoder answers the end id at its first
        // step unless the fault is neverEnds.
        return found == answers.end() ? std::vector<std::int32_t>{} : found->second;
    };
    writeEnglishG2PModels(folder, std::move(options));
}

std::vector<std::int32_t> byteIds(std::string_view bytes) {
    std::vector<std::int32_t> values;
    for (const char byte : bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed: 0xC3 becomes 195 + 3 =
        // 198, not -58. The values run from 3 to 258, and no start or end id is added.
        values.push_back(static_cast<unsigned char>(byte) + 3);
    }
    return values;
}

}  // namespace testsupport::g2p
