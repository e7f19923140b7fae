// The v3 pipeline over stand-in models: argument checks, bucket choice, the fast path and its
// generator forms, the base chain past the largest decoder bucket, and bad outputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pipeline.h"
#include "SonavexTestSupport/ScriptedRovizeRudV3Models.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::RovizeRudV3Error;
using sonavex::RovizeRudV3ModelSet;
using sonavex::RovizeRudV3Pipeline;
using ::testing::ElementsAre;
using testsupport::recordedFailureOf;
using testsupport::rovizerud::GeneratorAnswer;
using testsupport::rovizerud::ScriptedRovizeRudV3Models;
using testsupport::rovizerud::V3Options;

namespace {

// Builds a valid 256-value style whose two halves can be told apart by their first value: 0.25 at
// index 0, 0.75 at index 128 and 0.5 elsewhere. The fast path test looks for 0.75 at the start of
// PostAlbert's style_s and 0.25 at the start of the decoder's style_timbre, so swapped halves
// would show.
std::vector<float> style() {
    std::vector<float> values(256, 0.5F);
    values[0] = 0.25F;
    values[128] = 0.75F;
    return values;
}

// Gives count ids of 5 with a 0 at both ends, so tokens(4) is 0, 5, 5, 0. The count must be at
// least 1, because front() and back() need an element; at 1 they are the same element.
std::vector<std::int32_t> tokens(std::size_t count) {
    std::vector<std::int32_t> ids(count, 5);
    ids.front() = ids.back() = 0;
    return ids;
}

// Ties the scripted models to a folder that lives as long as they do. Tests read what the models
// were fed from models.log() after a synthesis.
struct Rig {
    explicit Rig(V3Options options = {}) : models(folder.path(), std::move(options)) {}
    // Builds a new pipeline on each call. The log belongs to models, so it can still be read after
    // a temporary pipeline is gone.
    RovizeRudV3Pipeline pipeline() const {
        return RovizeRudV3Pipeline(models.base(), models.fast(), models.decoder());
    }

    // Must stay declared before models: members are initialised in declaration order and the
    // models' constructor takes folder.path(). Destruction runs in reverse, so the folder goes
    // last.
    testsupport::TemporaryDirectory folder;
    ScriptedRovizeRudV3Models models;
};

}  // namespace

// Each bad argument must give the same error, and must do so before any model has run.
TEST(RovizeRudV3PipelineTest, RefusesArgumentsOutsideTheContractBeforeRunning) {
    Rig rig;
    auto pipeline = rig.pipeline();
    const auto refusal = RovizeRudV3Error::invalidInput(
        "Expected 2...512 valid tokens, finite 256-value style and positive speed");
    // The length is right, so the NaN at index 9 is the only thing that can be refused.
    auto badStyle = style();
    badStyle[9] = std::nanf("");
    struct Case {
        std::vector<std::int32_t> ids;
        std::vector<float> style;
        float speed;
    };
    // Each case breaks one rule alone. 1 and 513 tokens lie just outside 2...512, ids -1 and 178
    // lie outside the accepted ids, and 255 values are one short. The speed 70000 is finite as a
    // float but above 65504, the largest finite float16.
    const std::vector<Case> cases{
        {tokens(1), style(), 1.0F},
        {tokens(513), style(), 1.0F},
        {{0, 178, 0}, style(), 1.0F},
        {{0, -1, 0}, style(), 1.0F},
        {tokens(4), std::vector<float>(255), 1.0F},
        {tokens(4), badStyle, 1.0F},
        {tokens(4), style(), 0.0F},
        {tokens(4), style(), -1.0F},
        {tokens(4), style(), std::nanf("")},
        {tokens(4), style(), 70000.0F},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(recordedFailureOf<RovizeRudV3Error>(
                      [&] { pipeline.synthesize(entry.ids, entry.style, entry.speed); }),
                  refusal);
    }
    // Has to come before the accepted call below, which does run models and so fills the log.
    EXPECT_TRUE(rig.models.log().modelsRun.empty());
    // The accepted edge: the fewest tokens at the highest speed. At 600 samples a frame, 1200
    // samples are two frames, so even at this speed both tokens keep one frame.
    EXPECT_EQ(pipeline.synthesize(tokens(2), style(), 65504.0F).samples.size(), 600u * 2u);
}

TEST(RovizeRudV3PipelineTest, TheFastPathPadsToBucketsAndCutsBack) {
    Rig rig;
    auto pipeline = rig.pipeline();
    // Five tokens at two frames each: ten frames, in text bucket 16 and decoder bucket 20.
    const auto result = pipeline.synthesize(tokens(5), style(), 1.0F);
    EXPECT_TRUE(result.usedFastVocoder);
    EXPECT_EQ(result.acousticFrames, 10);
    EXPECT_THAT(result.predictedDurations, ElementsAre(2, 2, 2, 2, 2));
    // Ten frames at 600 samples give 6000. The bucket of 20 frames would give 12000 if the padding
    // were not cut off. This is an ASSERT because samples[0] is read below.
    ASSERT_EQ(result.samples.size(), 6000u);
    // Pins the whole order of runs. The bucket is part of the model's name, and none of the base
    // chain's Noise, Vocoder or Tail may appear.
    EXPECT_THAT(rig.models.log().modelsRun,
                ElementsAre("Albert_16", "PostAlbert", "Alignment", "Prosody", "Decoder_20",
                            "SourceGenerator"));
    const auto& inputs = rig.models.log().inputs;
    // Seven values reach across the edge between the five real tokens, marked 1, and the padding,
    // marked 0.
    EXPECT_THAT(std::vector<float>(inputs.at("Albert_16.attention_mask").begin(),
                                   inputs.at("Albert_16.attention_mask").begin() + 7),
                ElementsAre(1, 1, 1, 1, 1, 0, 0));
    // The padding is cut off before this stage: 5 × 768 values arrive, not the 16 × 768 of the
    // text bucket.
    EXPECT_EQ(inputs.at("PostAlbert.bert_dur").size(), 5u * 768u);
    // 0.75 is the value at index 128, so this input starts with the second half of the style.
    EXPECT_EQ(inputs.at("PostAlbert.style_s")[0], 0.75F);
    // 0.25 is the value at index 0, so the timbre starts with the first half.
    EXPECT_EQ(inputs.at("Decoder_20.style_timbre")[0], 0.25F);
    // The ten real frames are marked 1; the other places up to the bucket's length must hold
    // something else.
    const auto& mask = inputs.at("Decoder_20.mask");
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0F), 10);
    // The generator works at the bucket's length, not at the ten real frames: 1201 is 20 × 60 + 1.
    EXPECT_EQ(rig.models.log().shapes.at("SourceGenerator.har"),
              (platform::ml::MLShape{1, 22, 1201}));
    EXPECT_EQ(rig.models.log().shapes.at("SourceGenerator.features"),
              (platform::ml::MLShape{1, 8, 20}));
    // Features are all ones after the cut, so the audio is bin 0 of the harmonic source.
    EXPECT_GT(std::abs(result.samples[0]), 0.0F);
    // The stage times also cover work that is not a model run: NativeSource has a time but is
    // absent from modelsRun above.
    EXPECT_TRUE(result.stageMilliseconds.contains("NativeSource"));
    EXPECT_TRUE(result.stageMilliseconds.contains("Decoder_20"));
}

// The text and decoder buckets are outgrown separately, so each fallback to the base models gets
// its own rig.
TEST(RovizeRudV3PipelineTest, PastTheLargestBucketsTheBaseModelsRun) {
    // One frame per token keeps the frame count small, so that only the text bucket is exceeded.
    Rig rig({.durations = [](const std::vector<std::int32_t>& ids) {
        return std::vector<float>(ids.size(), 1.0F);
    }});
    auto pipeline = rig.pipeline();
    // 33 tokens: past text bucket 32; 33 frames: within decoder bucket 40.
    pipeline.synthesize(tokens(33), style(), 1.0F);
    EXPECT_EQ(rig.models.log().modelsRun.front(), "Albert");
    // The base model gets the exact length of 33, with no padding.
    EXPECT_EQ(rig.models.log().shapes.at("Albert.input_ids"), (platform::ml::MLShape{1, 33}));

    // Three tokens of 20 frames each make 60 frames: the text still fits a bucket but the
    // decoder's largest is exceeded.
    Rig longer({.durations = [](const std::vector<std::int32_t>& ids) {
        return std::vector<float>(ids.size(), 20.0F);
    }});
    auto basePipeline = longer.pipeline();
    const auto result = basePipeline.synthesize(tokens(3), style(), 1.0F);
    EXPECT_FALSE(result.usedFastVocoder);
    // The base chain gives the same 600 samples per frame as the fast path.
    EXPECT_EQ(result.samples.size(), 600u * 60u);
    // Only the last three runs are compared, as the choice of decoder shows there. Counting back
    // from end() needs at least three runs in the log.
    EXPECT_THAT(std::vector<std::string>(longer.models.log().modelsRun.end() - 3,
                                         longer.models.log().modelsRun.end()),
                ElementsAre("Noise", "Vocoder", "Tail"));
}

// The inputs and shapes that the generator declares decide what it is fed, so models exported in
// different forms work with the same pipeline.
TEST(RovizeRudV3PipelineTest, TheGeneratorIsFedInTheFormItDeclares) {
    // The -1 marks the axis that takes the time length. With 20 bucket frames at ten steps each,
    // {1, 1, -1} becomes {1, 1, 200} for weights_x10.
    Rig reference({.referenceForm = true, .weightsShape = platform::ml::MLShape{1, 1, -1}});
    reference.pipeline().synthesize(tokens(5), style(), 1.0F);
    const auto& shapes = reference.models.log().shapes;
    // In the reference form the generator receives the whole style of 256 values.
    EXPECT_EQ(shapes.at("SourceGenerator.ref_s"), (platform::ml::MLShape{1, 256}));
    EXPECT_EQ(shapes.at("SourceGenerator.mask_x60"), (platform::ml::MLShape{1, 1, 1201}));
    EXPECT_EQ(shapes.at("SourceGenerator.weights_x10"), (platform::ml::MLShape{1, 1, 200}));
    // The value is 1/1024, a power of two that float16 holds exactly, so comparing for equality is
    // sound.
    EXPECT_THAT(reference.models.log().inputs.at("SourceGenerator.weights_x60"),
                ::testing::Each(0.0009765625F));

    // The same weights with the time length on the middle axis: {1, -1, 1} becomes {1, 200, 1}.
    Rig columns({.weightsShape = platform::ml::MLShape{1, -1, 1}});
    columns.pipeline().synthesize(tokens(5), style(), 1.0F);
    EXPECT_EQ(columns.models.log().shapes.at("SourceGenerator.weights_x10"),
              (platform::ml::MLShape{1, 200, 1}));
}

// An audio or waveform output ends the run at the generator. With x_pre alone the Tail model runs
// after it, and the result still counts as the fast vocoder's.
TEST(RovizeRudV3PipelineTest, AudioComesFromAudioWaveformOrTheTail) {
    for (const auto answer :
         {GeneratorAnswer::audio, GeneratorAnswer::waveform, GeneratorAnswer::xPreOnly}) {
        Rig rig({.answer = answer});
        const auto result = rig.pipeline().synthesize(tokens(5), style(), 1.0F);
        EXPECT_TRUE(result.usedFastVocoder);
        EXPECT_EQ(result.samples.size(), 6000u);
        EXPECT_EQ(rig.models.log().modelsRun.back(),
                  answer == GeneratorAnswer::xPreOnly ? "Tail" : "SourceGenerator");
    }
    // When the generator gives none of the three, the error names x_pre rather than audio or
    // waveform.
    Rig silent({.answer = GeneratorAnswer::nothing});
    EXPECT_EQ(recordedFailureOf<RovizeRudV3Error>(
                  [&] { silent.pipeline().synthesize(tokens(5), style(), 1.0F); }),
              RovizeRudV3Error::missingOutput("x_pre"));
}

// The arguments are valid here and the faults lie in what the models return. They are still
// reported as invalidInput, so only the message tells the cases apart.
TEST(RovizeRudV3PipelineTest, BadModelOutputsAreRefusedByName) {
    // Wraps a fixed list as a durations function that ignores the ids, so a case can also return
    // the wrong number of values. The list is captured by value because the function outlives this
    // call.
    const auto perToken = [](std::vector<float> frames) {
        return [frames](const std::vector<std::int32_t>&) { return frames; };
    };
    struct Case {
        V3Options options;
        std::string message;
    };
    std::vector<Case> cases;
    // A single duration of 2000.5 is refused as a bad value, before any talk of the total.
    cases.push_back({{.durations = perToken({1, 1, 2000.5F})}, "Invalid predicted durations"});
    cases.push_back(
        {{.durations = perToken({1, std::nanf(""), 1})}, "Invalid predicted durations"});
    // Here each duration is acceptable alone, but 1000 + 1000 + 1 = 2001 is one frame over the
    // limit.
    cases.push_back({{.durations = perToken({1000, 1000, 1})}, "Audio exceeds 2000-frame limit"});
    // Two values for the three tokens used in the loop below.
    cases.push_back({{.durations = perToken({1, 1})},
                     "Output 'duration' holds 2 values, expected one per token (3)"});
    cases.push_back(
        {{.float32Features = true}, "Output 'features' holds float32 values, expected float16"});
    cases.push_back({{.audioLengthError = -1}, "Invalid audio output"});
    // Not const, because the options are moved into the rig. The message stays in place for the
    // check.
    for (Case& entry : cases) {
        Rig rig(std::move(entry.options));
        auto pipeline = rig.pipeline();
        EXPECT_EQ(recordedFailureOf<RovizeRudV3Error>(
                      [&] { pipeline.synthesize(tokens(3), style(), 1.0F); }),
                  RovizeRudV3Error::invalidInput(entry.message));
    }
    // The limit itself is allowed: 1000 + 999 + 1 = 2000.
    Rig exact({.durations = perToken({1000, 999, 1})});
    EXPECT_EQ(exact.pipeline().synthesize(tokens(3), style(), 1.0F).acousticFrames, 2000);
    // Durations are rounded and then held to at least one frame: -0.0 and 0.4 become 1. The 2.5
    // becomes 3, so halves go up and not to the even neighbour 2.
    Rig small({.durations = perToken({-0.0F, 0.4F, 2.5F})});
    EXPECT_THAT(small.pipeline().synthesize(tokens(3), style(), 1.0F).predictedDurations,
                ElementsAre(1, 1, 3));
}

// The time axis is the last one, and each row along it is cut or extended by itself.
TEST(RovizeRudV3PipelineTest, ResizingCutsOrZeroExtendsTheTimeAxis) {
    auto array =
        platform::ml::MLMultiArray::make({1, 2, 3}, platform::ml::MLMultiArrayDataType::float16);
    // Fills two rows of three: 1, 2, 3 and 4, 5, 6.
    for (std::int64_t index = 0; index < 6; ++index) {
        array->setValue(index, static_cast<double>(index + 1));
    }
    const auto longer = RovizeRudV3Pipeline::resizeTime(*array, 5);
    EXPECT_EQ(longer->shape(), (platform::ml::MLShape{1, 2, 5}));
    std::vector<double> values;
    for (std::int64_t index = 0; index < longer->count(); ++index) {
        values.push_back(longer->value(index));
    }
    // Zeros follow both the 3 and the 6. A flat copy would have put all four at the end.
    EXPECT_THAT(values, ElementsAre(1, 2, 3, 0, 0, 4, 5, 6, 0, 0));
    const auto shorter = RovizeRudV3Pipeline::resizeTime(*array, 2);
    // Cut to two steps the rows are 1, 2 and 4, 5, so linear index 3 holds 5. A flat cut would
    // leave 4 there.
    EXPECT_EQ(shorter->value(std::int64_t{3}), 5.0);
    const auto refusal = RovizeRudV3Error::invalidInput("Invalid resize shape");
    EXPECT_EQ(
        recordedFailureOf<RovizeRudV3Error>([&] { RovizeRudV3Pipeline::resizeTime(*array, 0); }),
        refusal);
    // The type is float16 and the length is positive, so it is the shape {2, 3} that is refused.
    const auto wide =
        platform::ml::MLMultiArray::make({2, 3}, platform::ml::MLMultiArrayDataType::float16);
    EXPECT_EQ(
        recordedFailureOf<RovizeRudV3Error>([&] { RovizeRudV3Pipeline::resizeTime(*wide, 4); }),
        refusal);
    // A float32 array gets the same refusal, though its text speaks only of shape.
    const auto floats =
        platform::ml::MLMultiArray::make({1, 3}, platform::ml::MLMultiArrayDataType::float32);
    EXPECT_EQ(
        recordedFailureOf<RovizeRudV3Error>([&] { RovizeRudV3Pipeline::resizeTime(*floats, 4); }),
        refusal);
}

// A bucket needs the prefix, a number and a model extension. 32 exists in two forms but counts
// once, while "x", an empty number, ".bin" and another prefix are passed over.
TEST(RovizeRudV3ModelSetTest, BucketsAreTheDistinctNumbersOfModelEntries) {
    testsupport::TemporaryDirectory folder;
    for (const char* name :
         {"KokoroAlbert_32.mlmodelc/x", "KokoroAlbert_32.mlpackage/x", "KokoroAlbert_8.mlmodelc/x",
          "KokoroAlbert_x.mlmodelc/x", "KokoroAlbert_.mlmodelc/x", "KokoroAlbert_16.bin",
          "Other_4.mlmodelc/x"}) {
        // The "/x" in a name puts a file inside it, which makes the model entry a folder.
        folder.write(name, "");
    }
    // The order is by number: as text, "32" would come before "8".
    EXPECT_THAT(RovizeRudV3ModelSet::buckets(folder.path(), "KokoroAlbert_"), ElementsAre(8, 32));
    testsupport::TemporaryDirectory empty;
    ScriptedRovizeRudV3Models models(empty.path(), {.albertBuckets = {}});
    // The failure comes from building the pipeline, not from the first synthesis.
    EXPECT_EQ(recordedFailureOf<RovizeRudV3Error>(
                  [&] { RovizeRudV3Pipeline(models.base(), models.fast(), models.decoder()); }),
              RovizeRudV3Error::missingModel("Static buckets"));
}

TEST(RovizeRudV3ModelSetTest, APackageIsCompiledOnceAndMovedBesideIt) {
    testsupport::TemporaryDirectory folder;
    // A model without inputs or outputs is enough, since it is only compiled and opened and never
    // run.
    platform::ml::registerProgrammaticModel(
        "rovize-rud-v3-package",
        {platform::ml::MLModelDescription::withFeatures({}, {}),
         [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
             return platform::ml::MLFeatureDictionary{};
         }});
    // Only the source package is on disk, so opening the model has to compile it.
    platform::ml::writeProgrammaticModelSource(folder / "KokoroAlbert_16.mlpackage",
                                               "rovize-rud-v3-package");
    const auto model = RovizeRudV3ModelSet::openModel(
        folder.path(), "KokoroAlbert_16", platform::ml::MLComputeUnits::cpuAndNeuralEngine, false);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(platform::files::isDirectory(folder / "KokoroAlbert_16.mlmodelc"));
    // The package and its compiled form are the only two entries, so no temporary folder is left
    // beside them.
    EXPECT_EQ(platform::files::contentsOfDirectory(folder.path()).size(), 2u);
    // With neither a compiled form nor a package for 64, the error names the model asked for.
    EXPECT_EQ(recordedFailureOf<RovizeRudV3Error>([&] {
                  RovizeRudV3ModelSet::openModel(folder.path(), "KokoroAlbert_64",
                                                 platform::ml::MLComputeUnits::cpuAndNeuralEngine,
                                                 false);
              }),
              RovizeRudV3Error::missingModel("KokoroAlbert_64"));
    platform::ml::unregisterProgrammaticModel("rovize-rud-v3-package");
}

namespace {

// Compiles packages holding "racing.txt" as another process would race it: besides writing
// the compiled form where asked, it also puts one at the final place beside the package.
class RacingCompiler : public platform::ml::MLModelBackend {
  public:
    // This backend only compiles. Opening the compiled folder is left to another backend.
    bool canLoad(const std::filesystem::path&) const override { return false; }
    std::shared_ptr<const platform::ml::MLModelImplementation> load(
        const std::filesystem::path&, const platform::ml::MLModelConfiguration&) const override {
        return nullptr;
    }
    // The marker file keeps this backend from claiming other packages while it is registered.
    bool canCompile(const std::filesystem::path& source) const override {
        return platform::files::fileExists(source / "racing.txt");
    }
    // Writes the result where the caller asked and then fills the final place as well. When the
    // caller comes to move its own result there, the place is already taken.
    void compile(const std::filesystem::path& source,
                 const std::filesystem::path& destination) const override {
        platform::ml::writeProgrammaticModelFolder(destination, "rovize-rud-v3-race");
        platform::ml::writeProgrammaticModelFolder(
            source.parent_path() / "KokoroAlbert_16.mlmodelc", "rovize-rud-v3-race");
    }
};

}  // namespace

// When the move fails because a compiled form is already in place, that form serves and the
// caller's own copy is removed.
TEST(RovizeRudV3ModelSetTest, ALostRaceToPlaceTheCompiledFormIsNoFailure) {
    testsupport::TemporaryDirectory folder;
    platform::ml::registerProgrammaticModel(
        "rovize-rud-v3-race", {platform::ml::MLModelDescription::withFeatures({}, {}),
                               [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                                   return platform::ml::MLFeatureDictionary{};
                               }});
    // Kept in a variable because the same object is needed again to unregister it.
    const auto compiler = std::make_shared<RacingCompiler>();
    platform::ml::registerModelBackend(compiler);
    // Creates the package folder together with the marker that canCompile looks for.
    folder.write("KokoroAlbert_16.mlpackage/racing.txt", "");
    const auto model = RovizeRudV3ModelSet::openModel(
        folder.path(), "KokoroAlbert_16", platform::ml::MLComputeUnits::cpuAndNeuralEngine, false);
    EXPECT_NE(model, nullptr);
    // Only the package and the compiled form remain: the sibling went with the lost move.
    EXPECT_EQ(platform::files::contentsOfDirectory(folder.path()).size(), 2u);
    // Both registrations outlast the test's local objects, so they are taken back for the tests
    // that follow.
    platform::ml::unregisterModelBackend(compiler);
    platform::ml::unregisterProgrammaticModel("rovize-rud-v3-race");
}
