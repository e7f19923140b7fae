// One chunk through the Corvina stand-ins: the token and speed checks, the audio built from the
// expanded features and the seeded noise (checked sample for sample), the frame limit, and the
// output reading with padded, float16, widened and missing outputs.

#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSynthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/Shared/SeededGaussianNoise.h"
#include "SonavexTestSupport/ScriptedCorvinaModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace corvina = testsupport::corvina;
using Ids = std::vector<std::int32_t>;

// Synthesis is a static call that receives its models, so a test can run one pair many times and
// change only the ids, speed or seed.
class CorvinaSynthesizerTest : public ::testing::Test {
  protected:
    // Each call takes the next numbered folder, so several pairs in one test do not overwrite each
    // other.
    corvina::CorvinaModelPair models(corvina::CorvinaStandInOptions options = {}) {
        return corvina::loadCorvinaModels(folder.path() / std::to_string(made++),
                                          std::move(options));
    }
    // The durations the text stand-in predicts for every chunk.
    static corvina::CorvinaStandInOptions scripted(std::vector<float> durations) {
        corvina::CorvinaStandInOptions options;
        // The durations are captured by copy because the function is called long after this
        // parameter is gone.
        options.durations = [durations](const Ids&) { return durations; };
        return options;
    }
    static std::vector<float> synthesize(const corvina::CorvinaModelPair& pair, const Ids& ids,
                                         float speed = 1.0f, std::uint64_t seed = 7) {
        return CorvinaSynthesizer::synthesize(ids, speed, seed, *pair.text, *pair.acoustic);
    }
    static CorvinaError failure(const corvina::CorvinaModelPair& pair, const Ids& ids,
                                float speed = 1.0f) {
        return testsupport::failureOf<CorvinaError>([&] { synthesize(pair, ids, speed); });
    }
    // Each token's id repeated for its frames.
    static Ids framesOf(const Ids& ids, const std::vector<int>& counts) {
        // Ids {0, 9, 0} with counts {1, 2, 4} become {0, 9, 9, 0, 0, 0, 0}. There must be a count
        // for each id.
        Ids frames;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            frames.insert(frames.end(), counts[j], ids[j]);
        }
        return frames;
    }

    testsupport::TemporaryDirectory folder;
    int made = 0;
};

TEST_F(CorvinaSynthesizerTest, TheTokenCountIsCheckedBeforeTheSpeed) {
    const auto pair = models();
    // The sizes 2, 513 and 0 lie outside the range. The last two rows also carry a bad speed, yet
    // the token count is what gets reported. The round brackets matter: Ids(513, 1) is 513 ones,
    // while braces would make a list of two ids.
    const std::pair<Ids, float> refused[] = {
        {Ids(2, 0), 1.0f}, {Ids(513, 1), 1.0f}, {Ids(2, 0), 0.0f}, {Ids{}, -1.0f}};
    for (const auto& [ids, speed] : refused) {
        EXPECT_EQ(failure(pair, ids, speed),
                  CorvinaError::inputProcessingFailed("token count " + std::to_string(ids.size()) +
                                                      " out of range (3...512)"));
    }
    // NaN compares false with everything, so a test for speed <= 0 would let it through. Negative
    // zero equals zero but keeps its sign in the message.
    const std::pair<float, const char*> speeds[] = {
        {0.0f, "0.0"}, {-1.5f, "-1.5"}, {std::nanf(""), "nan"}, {-0.0f, "-0.0"}};
    for (const auto& [speed, written] : speeds) {
        EXPECT_EQ(
            failure(pair, Ids{0, 5, 0}, speed),
            CorvinaError::inputProcessingFailed(std::string("speed must be > 0, got ") + written));
    }
    EXPECT_EQ(synthesize(pair, Ids{0, 5, 0}).size(), 3u * 2 * 600);
    EXPECT_EQ(synthesize(pair, Ids(512, 1)).size(), 512u * 2 * 600);
}

TEST_F(CorvinaSynthesizerTest, AudioIsTheAcousticModelsOverExpandedFeaturesAndSeededNoise) {
    struct Case {
        float speed;
        std::vector<int> counts;
    };
    const Ids ids{0, 9, 0};
    const auto pair = models(scripted({0.2f, 2.5f, 3.5f}));
    // Durations are divided by the speed, rounded with ties to even, and raised to at least 1. At
    // speed 1, 0.2 becomes 0 and then 1, 2.5 becomes 2 and 3.5 becomes 4. At speed 0.5 the
    // quotients 0.4, 5 and 7 give 1, 5 and 7.
    for (const auto& [speed, counts] : {Case{1.0f, {1, 2, 4}}, Case{0.5f, {1, 5, 7}}}) {
        const Ids frames = framesOf(ids, counts);
        const auto audio = synthesize(pair, ids, speed, 42);
        EXPECT_EQ(audio,
                  corvina::expectedAudio(frames, SeededGaussianNoise::values(42, audio.size())));
        // The expected noise takes its length from the audio itself, so the length needs its own
        // check: 7 frames make 4200 samples and 13 make 7800.
        EXPECT_EQ(audio.size(), frames.size() * 600);
    }

    // Padded outputs read as dense ones.
    auto padded = scripted({0.2f, 2.5f, 3.5f});
    // A reader that took the buffer as contiguous would mistake the padding for values.
    padded.paddedOutputs = true;
    EXPECT_EQ(synthesize(models(padded), ids, 1.0f, 42), synthesize(pair, ids, 1.0f, 42));
}

TEST_F(CorvinaSynthesizerTest, TheSeedAloneDecidesTheNoiseAndZeroIsAFixedSeed) {
    const auto pair = models();
    const Ids ids{0, 3, 4, 0};
    // Equal results from two calls on one pair show that no generator state carries over between
    // them.
    EXPECT_EQ(synthesize(pair, ids, 1.0f, 5), synthesize(pair, ids, 1.0f, 5));
    EXPECT_NE(synthesize(pair, ids, 1.0f, 5), synthesize(pair, ids, 1.0f, 6));
    // Seed 0 gives the same noise as this constant, so passing 0 is repeatable and does not ask
    // for a random seed.
    EXPECT_EQ(synthesize(pair, ids, 1.0f, 0), synthesize(pair, ids, 1.0f, 0x9E3779B97F4A7C15ull));
}

TEST_F(CorvinaSynthesizerTest, FourThousandFramesAreTheLimit) {
    // 3 tokens: 1 + 3998 + 1 frames, then one more.
    auto options = corvina::CorvinaStandInOptions{};
    // Captured by reference below, so assigning to it changes what the already loaded pair
    // predicts. It has to outlive that pair.
    float middle = 3998.0f;
    options.durations = [&middle](const Ids&) { return std::vector<float>{1.0f, middle, 1.0f}; };
    const auto log = options.log;
    const auto pair = models(options);
    // The limit is inclusive: 4000 frames of 600 samples are still synthesized.
    EXPECT_EQ(synthesize(pair, Ids{0, 1, 0}).size(), 2'400'000u);

    middle = 3999.0f;
    EXPECT_EQ(failure(pair, Ids{0, 1, 0}), CorvinaError::durationOverflow(4001, 4000));
    EXPECT_EQ(failure(pair, Ids{0, 1, 0}).what(),
              std::string("Predicted duration 4001 frames exceeds the model limit (4000); "
                          "shorten the input."));
    // Only the first run reached the acoustic model; both runs of 4001 frames were refused before
    // it.
    EXPECT_EQ(log->acousticFrames(), (std::vector<std::int64_t>{4000}));

    // Durations no integer holds are the model's fault, refused before the limit.
    for (const float bad : {std::nanf(""), INFINITY, 1e30f}) {
        // 1e30 is finite but beyond every integer type in use, and converting such a float, a NaN
        // or an infinity to an integer is undefined in C++. The check must therefore come before
        // the conversion.
        middle = bad;
        const auto error = failure(pair, Ids{0, 1, 0});
        EXPECT_EQ(error.errorCase(), CorvinaError::Case::predictionFailed);
        EXPECT_NE(std::string(error.what()).find("duration"), std::string::npos) << error.what();
    }
}

TEST_F(CorvinaSynthesizerTest, OutputsOfAnotherTypeSizeOrNoneArePredictionFailures) {
    struct Case {
        const char* name;
        void (*fault)(corvina::CorvinaStandInOptions&);
        std::string detail;
    };
    // With three tokens the last dimension of duration and d must be 3, so a widened output shows
    // 4. In the first row both duration and d are float16, and the error names duration.
    const Case cases[] = {
        {"float16 duration",
         [](corvina::CorvinaStandInOptions& options) {
             options.float16Outputs = {"duration", "d"};
         },
         "output 'duration' is not float32"},
        {"wide d", [](corvina::CorvinaStandInOptions& options) { options.widenedOutputs = {"d"}; },
         "output 'd' has shape [1, 224, 4], expected 224\u00D73"},
        {"wide duration",
         [](corvina::CorvinaStandInOptions& options) { options.widenedOutputs = {"duration"}; },
         "output 'duration' has shape [1, 4], expected 1\u00D73"},
        {"no asr_tok",
         [](corvina::CorvinaStandInOptions& options) { options.missingOutputs = {"asr_tok"}; },
         "missing output 'asr_tok'"},
        {"no audio",
         [](corvina::CorvinaStandInOptions& options) { options.missingOutputs = {"audio"}; },
         "missing output 'audio'"},
        {"float16 audio",
         [](corvina::CorvinaStandInOptions& options) { options.float16Outputs = {"audio"}; },
         "output 'audio' is not float32"},
    };
    for (const auto& [name, fault, detail] : cases) {
        SCOPED_TRACE(name);
        corvina::CorvinaStandInOptions options;
        fault(options);
        // The faults are fixed when the models are loaded, so each case needs a new pair.
        EXPECT_EQ(failure(models(options), Ids{0, 5, 0}), CorvinaError::predictionFailed(detail));
    }

    // Exactly one of the two models fails in each pass. Either failure must arrive as
    // predictionFailed with the model's own message kept in the text.
    for (const bool textFails : {true, false}) {
        corvina::CorvinaStandInOptions options;
        options.textFails = textFails;
        options.acousticFails = !textFails;
        const auto error = failure(models(options), Ids{0, 5, 0});
        EXPECT_EQ(error.errorCase(), CorvinaError::Case::predictionFailed);
        EXPECT_NE(std::string(error.what()).find("stand-in failure"), std::string::npos);
    }
}

}  // namespace
}  // namespace sonavex::tests
