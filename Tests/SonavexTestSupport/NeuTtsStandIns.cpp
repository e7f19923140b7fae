/*
 * Registers three programmatic models that play the prefill, decode and codec steps of a speech
 * synthesizer, and writes a repository folder that refers to them. The prefill returns a scripted
 * first token and caches with a known value per layer; the decoder looks for those values in its
 * state and picks the next token accordingly; the codec turns codes into predictable samples. All
 * three record their inputs in one shared log, each under its mutex. The models are registered on
 * construction and removed on destruction, so a written folder is usable only while the object
 * lives.
 */
#include "SonavexTestSupport/NeuTtsStandIns.h"

#include <algorithm>
#include <cstring>

#include "Platform/Coding/JSON.h"
#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

namespace testsupport::neutts {

namespace {

namespace ml = platform::ml;
using ml::MLFeatureDescription;
using ml::MLMultiArrayDataType;

// These names tie the written model folders to the registered models. They are fixed, so two
// objects alive at once would compete for the same registrations.
constexpr const char* prefillName = "neutts-stand-in-prefill";
constexpr const char* decodeName = "neutts-stand-in-decode";
constexpr const char* codecName = "neutts-stand-in-codec";
constexpr std::int64_t headRow = 128;
constexpr int layers = sonavex::NeuTtsConstants::layerCount;

// A missing output is left out twice: from the declared description and from what the model
// returns.
bool isMissing(const StandInOptions& options, const std::string& name) {
    return std::find(options.missingOutputs.begin(), options.missingOutputs.end(), name) !=
           options.missingOutputs.end();
}

std::int32_t int32Input(const ml::MLFeatureProvider& input, const std::string& name,
                        std::int64_t index = 0) {
    return static_cast<std::int32_t>(input.featureValue(name)->multiArrayValue()->value(index));
}

// [1, V] of 0 with 20 at the speech token of code 65535 and 30 at the target.
std::shared_ptr<ml::MLMultiArray> scriptedLogits(std::int32_t target, MLMultiArrayDataType type) {
    auto logits = ml::MLMultiArray::make({1, vocabularySize}, type);
    // The 20 is a runner-up that loses to a valid target. With a target outside the vocabulary,
    // such as -1, it becomes the maximum, so the choice falls on code 65535.
    logits->setValue(speechToken(65535), 20);
    if (target >= 0 && target < vocabularySize)
        logits->setValue(target, 30);
    return logits;
}

// [28, rows, 128], every value of layer l being `sign` × (l + 1): dense, or one row per layer
// repeated.
std::shared_ptr<ml::MLMultiArray> layerCache(float sign, std::int64_t rows,
                                             MLMultiArrayDataType type, bool dense) {
    // The dense form is float32 whatever `type` says; only the repeated form below follows it.
    if (dense) {
        auto cache = ml::MLMultiArray::make({layers, rows, headRow}, MLMultiArrayDataType::float32);
        float* values = cache->data<float>();
        for (int layer = 0; layer < layers; ++layer)
            std::fill_n(values + layer * rows * headRow, rows * headRow,
                        sign * static_cast<float>(layer + 1));
        return cache;
    }
    const auto elementBytes = ml::elementSize(type);
    // Storage holds a single row of 128 elements per layer, however many rows the array will
    // claim.
    auto storage = std::make_shared<std::vector<unsigned char>>(layers * headRow * elementBytes);
    for (int layer = 0; layer < layers; ++layer) {
        const float value = sign * static_cast<float>(layer + 1);
        for (std::int64_t i = 0; i < headRow; ++i) {
            const auto offset = (layer * headRow + i) * elementBytes;
            // Any type other than float16 gets the four bytes of a float, so float32 is the only
            // other type that fits here.
            if (type == MLMultiArrayDataType::float16) {
                const auto half = platform::dsp::floatToHalf(value);
                std::memcpy(storage->data() + offset, &half, sizeof half);
            } else {
                std::memcpy(storage->data() + offset, &value, sizeof value);
            }
        }
    }
    // The row stride of 0 maps all rows of a layer to the same memory: element (2, 5, 7) is at 2 ×
    // 128 + 5 × 0 + 7 = 263. A reader has to follow the strides, because a flat copy of layers ×
    // rows × 128 elements would run past the storage. The deleter does nothing itself, but its
    // capture keeps the storage alive as long as the array holds it.
    return ml::MLMultiArray::wrapping(storage->data(), {layers, rows, headRow}, type,
                                      {headRow, 0, 1}, [storage](void*) {});
}

// Whether the first and last value of every layer's state hold what the prefill gave.
bool stateSeeded(ml::MLState* state) {
    if (state == nullptr)
        return false;
    // Layer 2 must hold 3 in its keys and -3 in its values. The differing numbers expose swapped
    // layers, the differing signs expose swapped keys and values, and the last element exposes a
    // copy that stopped short. These small whole numbers are exact in float16 too, so comparing
    // for equality works. The loop covers the full layer count, not the number of layers the
    // options declare.
    for (int layer = 0; layer < layers; ++layer) {
        const auto keys = state->multiArray("kv_k_" + std::to_string(layer));
        const auto values = state->multiArray("kv_v_" + std::to_string(layer));
        const double expected = layer + 1;
        const auto last = keys->count() - 1;
        if (keys->value(0) != expected || keys->value(last) != expected ||
            values->value(0) != -expected || values->value(last) != -expected)
            return false;
    }
    return true;
}

// Keeps the order of `all` and declares each output with an empty shape, so only names and types
// are stated.
std::vector<MLFeatureDescription> declaredOutputs(
    const StandInOptions& options, std::vector<std::pair<std::string, MLMultiArrayDataType>> all) {
    std::vector<MLFeatureDescription> outputs;
    for (const auto& [name, type] : all) {
        if (!isMissing(options, name))
            outputs.push_back(MLFeatureDescription::multiArray(name, type, {}));
    }
    return outputs;
}

void registerPrefill(const StandInOptions& options, const std::shared_ptr<StandInLog>& log) {
    auto description = ml::MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("input_ids", MLMultiArrayDataType::int32, {1, 768}),
         MLFeatureDescription::multiArray("input_len", MLMultiArrayDataType::int32, {1})},
        declaredOutputs(options, {{"logits_last", options.logitsType},
                                  {"kv_k", options.cacheType},
                                  {"kv_v", options.cacheType}}));
    // The closure copies the options and shares the log, since it runs long after the
    // constructor's argument is gone.
    ml::registerProgrammaticModel(
        prefillName,
        {description, [options, log](const ml::MLFeatureProvider& input, ml::MLState*) {
             {
                 std::lock_guard lock(log->mutex);
                 // Only the latest prefill is kept. All 768 ids are recorded, including those past
                 // the prompt, and the length is logged beside them so that a test can tell the
                 // two apart. The inner scope releases the mutex before the outputs are built.
                 log->prefillIds.clear();
                 for (std::int64_t i = 0; i < 768; ++i)
                     log->prefillIds.push_back(int32Input(input, "input_ids", i));
                 log->prefillLength = int32Input(input, "input_len");
             }
             ml::MLFeatureDictionary outputs;
             if (!isMissing(options, "logits_last"))
                 outputs.emplace("logits_last", ml::MLFeatureValue::fromMultiArray(scriptedLogits(
                                                    options.firstToken, options.logitsType)));
             if (!isMissing(options, "kv_k"))
                 outputs.emplace(
                     "kv_k", ml::MLFeatureValue::fromMultiArray(layerCache(
                                 1, options.cacheRows, options.cacheType, options.denseCaches)));
             // The values cache uses the opposite sign of the keys cache, which is what
             // `stateSeeded` relies on to tell them apart.
             if (!isMissing(options, "kv_v"))
                 outputs.emplace(
                     "kv_v", ml::MLFeatureValue::fromMultiArray(layerCache(
                                 -1, options.cacheRows, options.cacheType, options.denseCaches)));
             return outputs;
         }});
}

void registerDecode(const StandInOptions& options, const std::shared_ptr<StandInLog>& log) {
    std::vector<MLFeatureDescription> states;
    // The number, type and shape of the states come from the options, so a test can declare a
    // decoder whose state does not match the prefill's caches.
    for (int layer = 0; layer < options.stateLayers; ++layer) {
        for (const char* kind : {"kv_k_", "kv_v_"})
            states.push_back(MLFeatureDescription::state(kind + std::to_string(layer),
                                                         options.stateType, options.stateShape));
    }
    auto description = ml::MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("input_ids", MLMultiArrayDataType::int32, {1, 1}),
         MLFeatureDescription::multiArray("cur_len", MLMultiArrayDataType::int32, {1})},
        declaredOutputs(options, {{"logits", options.logitsType}}), states);
    auto nextToken = options.nextToken;
    // Without a script of the test's own, each speech token is followed by the one for the next
    // code: code 5 gives 6, and 65535 wraps to 0. An unseeded state gives 97 instead, the id of
    // the plain letter "a" in the tokenizer below, so a cache that was not carried over shows up
    // as a token that is not speech.
    if (!nextToken) {
        nextToken = [](std::int32_t token, std::int32_t, bool seeded) {
            return seeded ? speechToken((token - speechZero + 1) % 65536) : std::int32_t{'a'};
        };
    }
    ml::registerProgrammaticModel(
        decodeName,
        {description,
         [options, log, nextToken](const ml::MLFeatureProvider& input, ml::MLState* state) {
             const std::int32_t token = int32Input(input, "input_ids");
             const std::int32_t position = int32Input(input, "cur_len");
             {
                 std::lock_guard lock(log->mutex);
                 // Steps accumulate over all calls, unlike the prefill's record. The mutex is
                 // released before `nextToken` runs, so a script may lock the log itself.
                 log->decodeSteps.emplace_back(token, position);
             }
             ml::MLFeatureDictionary outputs;
             // The script and the state check run only when logits are wanted; with that output
             // missing, the step is still logged.
             if (!isMissing(options, "logits"))
                 outputs.emplace("logits", ml::MLFeatureValue::fromMultiArray(scriptedLogits(
                                               nextToken(token, position, stateSeeded(state)),
                                               options.logitsType)));
             return outputs;
         }});
}

void registerCodec(const StandInOptions& options, const std::shared_ptr<StandInLog>& log) {
    auto description = ml::MLModelDescription::withFeatures(
        {MLFeatureDescription::multiArray("codes", MLMultiArrayDataType::int32, {})},
        declaredOutputs(options, {{"audio", options.audioType}}));
    ml::registerProgrammaticModel(
        codecName,
        {description, [options, log](const ml::MLFeatureProvider& input, ml::MLState*) {
             const auto codes = input.featureValue("codes")->multiArrayValue();
             const int hop = sonavex::NeuTtsConstants::hopLength;
             // Code i fills samples i × hop to (i + 1) × hop - 1. A sample depends on the code and
             // its offset within the hop, not on its place in the sequence, so equal codes give
             // equal stretches of audio.
             auto audio = ml::MLMultiArray::make({1, codes->count() * hop}, options.audioType);
             std::vector<std::int32_t> seen;
             for (std::int64_t i = 0; i < codes->count(); ++i) {
                 const auto code = static_cast<std::int32_t>(codes->value(i));
                 seen.push_back(code);
                 for (int j = 0; j < hop; ++j)
                     audio->setValue(i * hop + j, codecSample(code, j));
             }
             {
                 std::lock_guard lock(log->mutex);
                 // Replaces the codes of any earlier call. They are gathered outside the lock and
                 // moved in, which keeps the locked part short.
                 log->codecCodes = std::move(seen);
             }
             ml::MLFeatureDictionary outputs;
             if (!isMissing(options, "audio"))
                 outputs.emplace("audio", ml::MLFeatureValue::fromMultiArray(audio));
             return outputs;
         }});
}

}  // namespace

// Builds a tiny byte-level BPE tokenizer file whose ids can be worked out by hand. An empty
// `splitRegex` selects the default pattern.
std::string tokenizerJson(const std::string& splitRegex) {
    platform::json::Value vocab = platform::json::Value::object();
    const auto& byteChars = sonavex::NeuTtsBpeTokenizer::byteChars();
    // Every byte has its own id, equal to its value, so text that no merge covers still encodes.
    for (int byte = 0; byte < 256; ++byte)
        vocab[byteChars[byte]] = byte;
    vocab["he"] = 256;
    vocab["ll"] = 257;
    vocab["\u0120w"] = 258;
    vocab["hell"] = 259;
    platform::json::Value merges = platform::json::Value::array();
    // Merges come in two forms, a pair and a string split by a space, mixed with a number that is
    // neither. Their order is their priority: "hello" becomes he l l o, then he ll o, then hell o,
    // which is ids 259 and 111. U+0120 stands for the space byte, so " w" becomes 258.
    merges.push_back({"h", "e"});
    merges.push_back("l l");
    merges.push_back(5);
    merges.push_back("\u0120 w");
    merges.push_back({"he", "ll"});
    platform::json::Value added = platform::json::Value::array();
    const auto addToken = [&](const std::string& content, std::int32_t id) {
        added.push_back({{"id", id}, {"content", content}, {"special", true}});
    };
    addToken("<|TEXT_PROMPT_START|>", textPromptStart);
    addToken("<|TEXT_PROMPT_END|>", textPromptEnd);
    addToken("<|SPEECH_GENERATION_START|>", speechGenerationStart);
    addToken("<|SPEECH_GENERATION_END|>", speechGenerationEnd);
    // The emotion tags take consecutive ids from `angryTag` in this order, so SAD is `angryTag` +
    // 4; reordering the list would change what the ids mean.
    std::int32_t tag = angryTag;
    for (const char* emotion : {"ANGRY", "DISGUSTED", "FEARFUL", "HAPPY", "SAD", "SURPRISED"})
        addToken(std::string("<|") + emotion + "|>", tag++);
    // Only the first speech token is listed; the ids of the others are not in this file and have
    // to be counted from it.
    addToken("<|speech_0|>", speechZero);
    const std::string regex = splitRegex.empty()
                                  ? std::string(sonavex::NeuTtsBpeTokenizer::defaultSplitPattern)
                                  : splitRegex;
    // The Split entry stands second, after ByteLevel, so reading just the first pretokenizer would
    // miss the regex.
    platform::json::Value root = {
        {"version", "1.0"},
        {"added_tokens", added},
        {"pre_tokenizer",
         {{"type", "Sequence"},
          {"pretokenizers",
           {{{"type", "ByteLevel"}, {"add_prefix_space", false}},
            {{"type", "Split"}, {"pattern", {{"Regex", regex}}}, {"behavior", "Isolated"}}}}}},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}},
    };
    return root.dump();
}

std::string speakerReferenceJson(const std::vector<std::int64_t>& codes, const std::string& text) {
    return platform::json::Value{{"codes", codes}, {"text", text}}.dump();
}

NeuTtsStandIns::NeuTtsStandIns(StandInOptions options) {
    registerPrefill(options, log_);
    registerDecode(options, log_);
    registerCodec(options, log_);
}

// Without this, the registered closures, and the log they share, would stay reachable by name
// after the test.
NeuTtsStandIns::~NeuTtsStandIns() {
    for (const char* name : {prefillName, decodeName, codecName})
        ml::unregisterProgrammaticModel(name);
}

// May be called repeatedly for different folders, which then all refer to the same three models
// and the same log.
void NeuTtsStandIns::writeRepository(const std::filesystem::path& folder,
                                     const std::vector<std::int64_t>& codes) {
    namespace names = sonavex::ModelNames::NeuTts;
    // The folder has to exist before the speaker files are written into it. All speakers get the
    // same codes and the text "Hi".
    platform::files::createDirectory(folder / "samples");
    ml::writeProgrammaticModelFolder(folder / names::prefillFile, prefillName);
    ml::writeProgrammaticModelFolder(folder / names::decodeFile, decodeName);
    ml::writeProgrammaticModelFolder(folder / names::codecFile, codecName);
    platform::files::writeAtomically(folder / names::tokenizerFile, tokenizerJson());
    for (const std::string_view speaker : sonavex::NeuTtsConstants::speakers)
        platform::files::writeAtomically(folder / "samples" / (std::string(speaker) + ".json"),
                                         speakerReferenceJson(codes, "Hi"));
}

}  // namespace testsupport::neutts
