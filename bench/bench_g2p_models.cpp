// Phonemizing a 10-letter word with each grapheme-to-phoneme model around stand-ins that cost
// nothing (they hand back logits made beforehand), so that what is timed is our own work:
// building the inputs of every step, the model runtime's checks and the picks. Reported as the
// share of 0.3 s of speech, about what one word takes to say. Aim: under 0.05 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShapeConstraintType;
using platform::ml::MLSizeRange;
using Clock = std::chrono::steady_clock;

constexpr double wordSeconds = 0.3;
// Keep this in the letters a to z: the scripts and the vocabulary below give an id to these only,
// and both benchmarks compare the result's size with this word's length.
const std::string word = "phonetical";

// Describes an input whose size may vary per dimension. The nominal shape takes each range's lower
// bound, so {{1, 1}, {1, 512}} gives the shape [1, 1].
MLFeatureDescription ranged(const char* name, MLMultiArrayDataType type,
                            std::vector<MLSizeRange> ranges) {
    platform::ml::MLShape shape;
    for (const auto& range : ranges) {
        shape.push_back(range.lowerBound);
    }
    auto feature = MLFeatureDescription::multiArray(name, type, shape);
    feature.multiArrayConstraint->shapeConstraint.type = MLShapeConstraintType::range;
    // Moved only here, after the loop above has read the lower bounds.
    feature.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = std::move(ranges);
    return feature;
}

// Logits [1, n, V] whose last row peaks at `script[n - 1]`, or at `endId` past the script, for
// every n up to the script's length + 1.
std::map<std::int64_t, std::shared_ptr<MLMultiArray>> logitsByLength(
    const std::vector<std::int32_t>& script, std::int32_t endId, std::int64_t width) {
    std::map<std::int64_t, std::shared_ptr<MLMultiArray>> answers;
    // One array more than the script is long, so that the end token has its own. For the ten
    // letters of the word, n runs from 1 to 11, and n = 11 peaks at `endId`.
    for (std::int64_t n = 1; n <= static_cast<std::int64_t>(script.size()) + 1; ++n) {
        auto array = MLMultiArray::make({1, n, width}, MLMultiArrayDataType::float32);
        const std::int32_t next =
            n - 1 < static_cast<std::int64_t>(script.size()) ? script[n - 1] : endId;
        // Rows lie one after another, `width` floats each. With n = 2, width 64 and 'h' as id 11,
        // the peak goes to index 64 + 11 = 75.
        array->data<float>()[(n - 1) * width + next] = 1.0f;
        answers.emplace(n, array);
    }
    return answers;
}

// Registers an encoder and a decoder under names made from `prefix`, then writes a model folder
// for each that refers to the registered name. The names must match in both steps. The decoder's
// answer depends only on how many ids it is given, not on the ids or the encoder's output.
void writeFreePair(const std::filesystem::path& folder, const std::string& prefix,
                   std::vector<MLFeatureDescription> encoderInputs, const char* hiddenName,
                   std::vector<MLFeatureDescription> decoderInputs,
                   std::map<std::int64_t, std::shared_ptr<MLMultiArray>> answers) {
    // Made once and handed back by every encoder call, whatever the word's length. Its last
    // dimension of 2 must agree with the {2, 2} range the decoders declare for
    // `encoder_hidden_states`.
    const auto hidden = MLMultiArray::make({1, 16, 2}, MLMultiArrayDataType::float32);
    platform::ml::registerProgrammaticModel(
        prefix + "Encoder",
        {MLModelDescription::withFeatures(
             std::move(encoderInputs),
             {MLFeatureDescription::multiArray(hiddenName, MLMultiArrayDataType::float32, {})}),
         [hidden, hiddenName](const MLFeatureProvider&, platform::ml::MLState*) {
             // The closure keeps `hiddenName` as a bare pointer, so callers must pass a string
             // that outlives the registration, such as a literal.
             return MLFeatureDictionary{{hiddenName, MLFeatureValue::fromMultiArray(hidden)}};
         }});
    platform::ml::registerProgrammaticModel(
        prefix + "Decoder",
        {MLModelDescription::withFeatures(
             std::move(decoderInputs),
             {MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32, {})}),
         [answers](const MLFeatureProvider& input, platform::ml::MLState*) {
             const auto n = input.featureValue("decoder_input_ids")->multiArrayValue()->shape()[1];
             // `at` throws for a length that was not prepared, so decoding has to stop at the end
             // token, at most script length + 1 ids in.
             return MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(answers.at(n))}};
         }});
    platform::ml::writeProgrammaticModelFolder(folder / (prefix + "Encoder.mlmodelc"),
                                               prefix + "Encoder");
    platform::ml::writeProgrammaticModelFolder(folder / (prefix + "Decoder.mlmodelc"),
                                               prefix + "Decoder");
}

class FreeModels {
  public:
    FreeModels() {
        const auto kokoro =
            platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "kokoro";
        std::filesystem::create_directories(kokoro);
        // Ids 1 to 3 go to the special tokens, so letters start at 4: 'a' is 4 and 'z' is 29. The
        // id of "</s>" is the `endId` passed for the G2P pair below.
        std::string graphemes = R"("<s>": 1, "</s>": 2, "<unk>": 3)";
        // This first entry lets every letter in the loop start with a comma. Each letter's id maps
        // back to the letter itself, so the word comes out spelled as it went in.
        std::string phonemes = R"("0": "-")";
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            graphemes +=
                ", \"" + std::string(1, letter) + "\": " + std::to_string(letter - 'a' + 4);
            phonemes += ", \"" + std::to_string(letter - 'a' + 4) + "\": \"" +
                        std::string(1, letter) + "\"";
        }
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a model can read it.
        std::ofstream(kokoro / "g2p_vocab.json") << "{\"grapheme_to_id\": {" << graphemes
                                                 << "}, \"id_to_phoneme\": {" << phonemes << "}}";

        std::vector<std::int32_t> letters;
        std::vector<std::int32_t> bytes;
        for (const char letter : word) {
            letters.push_back(letter - 'a' + 4);
            // A byte's id is its value plus 3: 'p' is 112 and becomes 115. The cast keeps a byte
            // above 127 from turning negative.
            bytes.push_back(static_cast<unsigned char>(letter) + 3);
        }
        const auto i32 = MLMultiArrayDataType::int32;
        const auto f32 = MLMultiArrayDataType::float32;
        writeFreePair(kokoro, "G2P", {ranged("input_ids", i32, {{1, 1}, {1, 512}})},
                      "encoder_hidden_states",
                      {ranged("decoder_input_ids", i32, {{1, 1}, {1, -1}}),
                       ranged("encoder_hidden_states", f32, {{1, 1}, {1, -1}, {2, 2}}),
                       ranged("position_ids", i32, {{1, 1}, {1, -1}}),
                       ranged("causal_mask", f32, {{1, 1}, {1, -1}, {1, -1}})},
                      logitsByLength(letters, 2, 64));
        // The width of 384 leaves room for the highest byte id, 255 + 3 = 258.
        writeFreePair(kokoro, "MultilingualG2P",
                      {ranged("input_ids", i32, {{1, 1}, {1, 512}}),
                       ranged("attention_mask", i32, {{1, 1}, {1, 512}})},
                      "last_hidden_state",
                      {ranged("decoder_input_ids", i32, {{1, 1}, {1, -1}}),
                       ranged("encoder_hidden_states", f32, {{1, 1}, {1, -1}, {2, 2}}),
                       ranged("encoder_attention_mask", i32, {{1, 1}, {1, -1}})},
                      logitsByLength(bytes, 1, 384));
    }

  private:
    // Must stay declared before `folders_`, which is built from its path and has to be destroyed
    // first. Both exist before the constructor's body asks for the home directory.
    testsupport::TemporaryDirectory root_;
    platform::system::ScopedStandardFoldersOverride folders_{root_.path()};
};

template <typename Phonemize>
void reportShareOfSpeech(benchmark::State& state, Phonemize phonemize) {
    constexpr int wordsPerRound = 2000;
    std::vector<double> shares;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < wordsPerRound; ++i) {
            benchmark::DoNotOptimize(phonemize());
        }
        // Timing a whole batch spreads the cost of reading the clock over 2,000 words.
        const double perWord = bench::secondsSince(start) / wordsPerRound;
        // A word that takes 30 microseconds gives 0.00003 / 0.3 * 100 = 0.01 percent.
        shares.push_back(perWord / wordSeconds * 100.0);
    }
    bench::reportSpread(state, "percent_of_speech", shares);
}

void BM_EnglishG2PWordAsShareOfSpeech(benchmark::State& state) {
    // Declared before the model so that the folders are in place when it is used and outlive it.
    const FreeModels models;
    sonavex::G2PModel model;
    // An untimed call that proves the scripted path works: ten letters must give ten phonemes.
    // Otherwise the rounds would time a decoding that stopped early or went astray.
    if (model.phonemize(word)->size() != word.size()) {
        state.SkipWithError("the free models did not spell the word");
        return;
    }
    reportShareOfSpeech(state, [&] { return model.phonemize(word); });
}
BENCHMARK(BM_EnglishG2PWordAsShareOfSpeech)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_MultilingualG2PWordAsShareOfSpeech(benchmark::State& state) {
    const FreeModels models;
    sonavex::MultilingualG2PModel model;
    const auto language = sonavex::MultilingualG2PLanguage::french;
    // Here the script holds byte ids and ends with id 1, so a full decoding again gives one item
    // per letter.
    if (model.phonemize(word, language)->size() != word.size()) {
        state.SkipWithError("the free models did not spell the word");
        return;
    }
    reportShareOfSpeech(state, [&] { return model.phonemize(word, language); });
}
BENCHMARK(BM_MultilingualG2PWordAsShareOfSpeech)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
