// Loading a multilingual variant folder into one recognizer: which models a folder's contents
// give and in what preference, the speculative width and its report, the compute units each
// variable chooses, packages compiled once, the warm-up, the failures that end a load, and a
// reload that starts from nothing.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "Sonavex/ASR/Shared/TokenizerError.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::testing {
namespace {

namespace fs = std::filesystem;
namespace ml = testsupport::multilingual;
using platform::log::LogType;
using platform::ml::MLComputeUnits;
using Recognizer = StreamingNemotronMultilingualAsrManager;

// The stems of the models a decode context holds.
std::set<std::string> loadedModels(const NemotronMultilingualDecodeModels& models) {
    std::set<std::string> stems;
    // Each field is paired with the stem of the asset that fills it, so an expected set can be
    // written in the same names as a folder's contents.
    const std::pair<const char*, bool> fields[] = {
        {"encoder", models.encoder != nullptr},
        {"decoder", models.decoder != nullptr},
        {"joint", models.joint != nullptr},
        {"decoder_joint", models.decoderJoint != nullptr},
        {"decoder_joint_argmax", models.decoderJointArgmax != nullptr},
        {"decoder_joint_noencproj", models.decoderJointNoEncProj != nullptr},
        {"joint_noencproj_batched", models.jointNoEncProjBatched != nullptr},
    };
    for (const auto& [stem, present] : fields) {
        if (present) {
            stems.insert(stem);
        }
    }
    return stems;
}

// Names stay in call order with repeats kept, so a comparison catches a model run twice or out of
// turn, which a set would hide.
std::vector<std::string> modelsCalled(const ml::DecodeLog& log) {
    std::vector<std::string> models;
    for (const auto& call : log.calls()) {
        models.push_back(call.model);
    }
    return models;
}

// Expected for every folder in the table without a batched joint, whether the switch is unset or
// "1"; only the log level tells those two apart.
const std::string missingReport =
    "Smart-spec: assets missing (joint_noencproj_batched.mlpackage); falling back to "
    "legacy inner loop";

// One folder and what loading it must give. The defaults stand for a batched joint of width 8, no
// switch and a report at info level, so a row names only what departs from them.
struct FolderCase {
    const char* name;
    std::set<std::string> assets;
    // The second dimension is the speculative width: {1, 4, 640} gives K = 4. An empty shape
    // declares none, and the width then stays at 8.
    platform::ml::MLShape batchedShape = {1, 8, 640};
    std::optional<std::string> speculativeSwitch = std::nullopt;
    std::set<std::string> expectedModels;
    // Also 8 for folders without a batched joint, where no shape is there to replace the default.
    std::int64_t expectedK = 8;
    // Lines the load logs, each once, and the level of the last one.
    std::vector<std::string> expectedLines;
    // Applied to the last of expectedLines, so each row has to end its list with the speculative
    // report.
    LogType reportLevel = LogType::info;
};

using MultilingualFolderContentsTest = MultilingualRecognizerFixture;

// Each row is written to a folder of its own and loaded by a new recognizer; the models, the width
// and the log lines are then compared. Together the rows fix the order of preference among the
// fused networks: decoder_joint_argmax, then decoder_joint_noencproj, then decoder_joint. The bare
// decoder and joint are no part of that choice and load beside the winner.
TEST_F(MultilingualFolderContentsTest, AFolderGivesItsModelsWidthAndReport) {
    const std::string argmaxLine =
        "Loaded decoder_joint_argmax \u2014 using triple-fusion inner-loop path";
    const std::string batchedLine =
        "Loaded joint_noencproj_batched \u2014 smart speculative-blank path available";
    const FolderCase cases[] = {
        {.name = "lean B1",
         .assets = {"encoder", "decoder_joint"},
         .expectedModels = {"encoder", "decoder_joint"},
         .expectedLines = {"Loaded decoder_joint \u2014 using merged inner-loop path",
                           missingReport}},
        {.name = "every fused network: B2 alone is loaded",
         .assets = {"encoder", "decoder", "joint", "decoder_joint_argmax",
                    "decoder_joint_noencproj", "decoder_joint"},
         .expectedModels = {"encoder", "decoder", "joint", "decoder_joint_argmax"},
         .expectedLines = {argmaxLine, missingReport}},
        {.name = "B3 before B1",
         .assets = {"encoder", "decoder_joint_noencproj", "decoder_joint"},
         .expectedModels = {"encoder", "decoder_joint_noencproj"},
         .expectedLines = {"Loaded decoder_joint_noencproj \u2014 using B3+B1 inner-loop path",
                           missingReport}},
        {.name = "the batched joint's declared width",
         .assets = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .batchedShape = {1, 4, 640},
         .expectedModels = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .expectedK = 4,
         .expectedLines = {batchedLine,
                           "Smart-spec K = 4 (from joint_noencproj_batched encoder_proj "
                           "input shape)",
                           "Smart-spec: enabled (default-on; assets present; K=4)"}},
        {.name = "a batched joint of no declared width keeps 8",
         .assets = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .batchedShape = {},
         .expectedModels = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .expectedLines = {batchedLine, "Smart-spec: enabled (default-on; assets present; K=8)"}},
        {.name = "switched off in capitals, the batched joint still loads",
         .assets = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .speculativeSwitch = "FALSE",
         .expectedModels = {"encoder", "decoder", "joint", "joint_noencproj_batched"},
         .expectedLines = {batchedLine,
                           "Smart-spec: explicitly disabled via "
                           "SONAVEX_ENABLE_SMART_SPECULATIVE=FALSE"}},
        {.name = "asked for but missing: a warning",
         .assets = {"encoder", "decoder", "joint"},
         .speculativeSwitch = "1",
         .expectedModels = {"encoder", "decoder", "joint"},
         .expectedLines = {missingReport},
         .reportLevel = LogType::error},
        {.name = "no decode model still loads",
         .assets = {"encoder"},
         .expectedModels = {"encoder"},
         .expectedLines = {missingReport}},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one capture. Without this, a report that several rows expect, such as
        // missingReport, would be counted again from the earlier rows and the count of 1 would
        // fail.
        capture.clear();
        // Set before the recognizer exists and scoped to the loop body, so a row's switch is in
        // place for its load and does not carry over to the next row.
        const testsupport::ScopedEnvironmentVariable speculativeSwitch(
            "SONAVEX_ENABLE_SMART_SPECULATIVE", c.speculativeSwitch);
        const auto variant = writeVariant(
            {.assets = compiled(c.assets), .batchedProjShape = c.batchedShape}, c.name);
        Recognizer recognizer;
        recognizer.loadModels(variant);
        const auto context = recognizer.decodeContext();
        EXPECT_EQ(loadedModels(context.models), c.expectedModels);
        EXPECT_EQ(context.models.jointNoEncProjBatchedK, c.expectedK);
        // Every row has an encoder, so a second model means there is something to decode with; the
        // encoder-only row has size 1 and expects false. The shortcut works because no row pairs
        // the encoder with just a bare decoder, a bare joint or the batched joint. Such a row
        // would need its own expected value.
        EXPECT_EQ(context.models.hasDecodePath(), c.expectedModels.size() > 1);
        const auto lines = logged();
        for (const auto& line : c.expectedLines) {
            // Lines outside the list are let through here, since a load also logs its start, its
            // configuration and its end. The count still catches a line logged twice.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
        // The report is checked by level as well as text, because a missing batched joint is an
        // error only when the switch asked for it. The count that follows matches the prefix with
        // its colon, so "Smart-spec K = 4 ..." is not taken for a second report.
        EXPECT_EQ(levelOf(c.expectedLines.back()), c.reportLevel);
        // Exactly one report on the speculative check.
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Smart-spec:"); }),
            1);
    }
}

TEST_F(MultilingualFolderContentsTest, ALoadLogsItsStepsInOrderAndReadiesTheStream) {
    const auto variant =
        writeVariant({.assets = compiled({"encoder", "decoder", "joint", "decoder_joint_argmax",
                                          "joint_noencproj_batched"}),
                      .encoder = {.stateful = true}});
    Recognizer recognizer;
    // Chosen before the load and different from the metadata's default, so the 101 expected
    // afterwards shows that loading replaces an earlier prompt.
    recognizer.setPromptId(7);
    recognizer.loadModels(variant);
    EXPECT_EQ(recognizer.promptId(), 101);
    EXPECT_EQ(recognizer.config().encoderDim, 8);
    // The whole log is compared, so an added, dropped or moved line fails here. The order follows
    // the load: configuration before models, the batched joint's width before the report that
    // quotes it, and the warm-up once all models are in.
    EXPECT_EQ(logged(),
              (std::vector<std::string>{
                  "Loading Nemotron multilingual CoreML models from " + variant.string() + "...",
                  "Loaded multilingual config: 1120ms chunks, vocab=16, 128 prompts, default=101",
                  "Loaded stateful encoder (MLState cache) \u2014 using ANE-resident cache path",
                  "Loaded decoder_joint_argmax \u2014 using triple-fusion inner-loop path",
                  "Loaded joint_noencproj_batched \u2014 smart speculative-blank path available",
                  "Smart-spec K = 8 (from joint_noencproj_batched encoder_proj input shape)",
                  "Smart-spec: enabled (default-on; assets present; K=8)",
                  "Model warm-up complete",
                  "Nemotron multilingual models loaded successfully (1120ms chunks).",
              }));
    const auto context = recognizer.decodeContext();
    // Output buffers for what is not fed back; step buffers of their fixed shapes.
    ASSERT_TRUE(context.options.decoder.has_value());
    // A count of one rules out a buffer for any other decoder output, the fed-back state included.
    EXPECT_EQ(context.options.decoder->outputBackings.size(), 1u);
    EXPECT_TRUE(context.options.decoder->outputBackings.contains("decoder_out"));
    EXPECT_TRUE(context.options.encoder.has_value());
    // The folder has no decoder_joint, so no options are prepared for it.
    EXPECT_FALSE(context.options.decoderJoint.has_value());
    const auto& buffers = context.stepBuffers;
    // The step buffers hold a single frame: 8 is the encoderDim read from the metadata above, and
    // 640 is the width of a projected frame.
    EXPECT_EQ(buffers.encoderStepBuf->shape(), (platform::ml::MLShape{1, 8, 1}));
    EXPECT_EQ(buffers.encoderProjStepBuf->shape(), (platform::ml::MLShape{1, 1, 640}));
    EXPECT_EQ(buffers.tokenInputBuf->shape(), (platform::ml::MLShape{1, 1}));
    EXPECT_EQ(buffers.tokenLenBuf->value(0), 1);
    EXPECT_FALSE(buffers.encProjBatchReusable);
}

// Each case sets one variable and loads the same five models. The named model must get the chosen
// units while the other four stay on cpuAndNeuralEngine, so a variable that reached a second model
// would be caught.
TEST_F(MultilingualFolderContentsTest, EachVariableChoosesTheUnitsOfItsOwnModel) {
    struct UnitsCase {
        const char* variable;
        const char* value;
        const char* model;
        MLComputeUnits expected;
        std::string line;
    };
    // The number logged after the arrow goes with the chosen units: 0 for cpuOnly, 1 for cpuAndGPU
    // and 2 for all.
    const std::string arrow = " \u2192 MLComputeUnits.";
    // Values are matched without regard to case and logged in capitals: "Cpu_And_Gpu" is reported
    // as CPU_AND_GPU. Both CPU and CPU_ONLY give cpuOnly. GPU by itself is not a known value, so
    // the encoder keeps its units and the line says that the value is ignored.
    const UnitsCase cases[] = {
        {"SONAVEX_ENCODER_CU", "cpu_only", "encoder", MLComputeUnits::cpuOnly,
         "SONAVEX_ENCODER_CU=CPU_ONLY" + arrow + "0"},
        {"SONAVEX_ENCODER_CU", "GPU", "encoder", MLComputeUnits::cpuAndNeuralEngine,
         "Unknown value for SONAVEX_ENCODER_CU: GPU; ignoring"},
        {"SONAVEX_DECODER_CU", "all", "decoder", MLComputeUnits::all,
         "SONAVEX_DECODER_CU=ALL" + arrow + "2"},
        {"SONAVEX_JOINT_CU", "Cpu_And_Gpu", "joint", MLComputeUnits::cpuAndGPU,
         "SONAVEX_JOINT_CU=CPU_AND_GPU" + arrow + "1"},
        {"SONAVEX_DECODERJOINT_CU", "CPU", "decoder_joint_argmax", MLComputeUnits::cpuOnly,
         "SONAVEX_DECODERJOINT_CU=CPU" + arrow + "0"},
        {"SONAVEX_JOINT_BATCHED_CU", "cpu", "joint_noencproj_batched", MLComputeUnits::cpuOnly,
         "SONAVEX_JOINT_BATCHED_CU=CPU" + arrow + "0"},
    };
    const auto variant =
        writeVariant({.assets = compiled({"encoder", "decoder", "joint", "decoder_joint_argmax",
                                          "joint_noencproj_batched"})});
    for (const UnitsCase& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        capture.clear();
        const testsupport::ScopedEnvironmentVariable units(c.variable, c.value);
        // Made before the load so that it sees every model, and made anew for each case so that
        // unitsOf cannot answer from an earlier one.
        const testsupport::ModelLoadRecorder recorder;
        Recognizer recognizer;
        recognizer.loadModels(variant);
        for (const char* model :
             {"encoder", "decoder", "joint", "decoder_joint_argmax", "joint_noencproj_batched"}) {
            const auto expected =
                std::string(model) == c.model ? c.expected : MLComputeUnits::cpuAndNeuralEngine;
            EXPECT_EQ(recorder.unitsOf(std::string(model) + ".mlmodelc"), expected) << model;
        }
        EXPECT_TRUE(wasLogged(c.line));
        // A recognised value keeps nothing else of the recognizer's configuration.
        for (const auto& load : recorder.loads()) {
            // The recognizer's own configuration allows low-precision accumulation, and the one
            // built from a variable does not. With SONAVEX_ENCODER_CU=cpu_only the encoder alone
            // must have the flag off; with the ignored value GPU all five models keep it on.
            EXPECT_EQ(load.configuration.allowLowPrecisionAccumulationOnGPU,
                      load.configuration.computeUnits == MLComputeUnits::cpuAndNeuralEngine);
        }
    }

    // The fused networks other than B2 have no variable of their own.
    const testsupport::ScopedEnvironmentVariable fused("SONAVEX_DECODERJOINT_CU", "cpu");
    for (const char* stem : {"decoder_joint_noencproj", "decoder_joint"}) {
        const testsupport::ModelLoadRecorder recorder;
        // cpuAndGPU is neither the usual choice nor what the variable asks for, so finding it on
        // the fused network shows that the units came from this recognizer's configuration and
        // that the variable was not consulted.
        Recognizer recognizer(on(platform::ml::MLComputeUnits::cpuAndGPU));
        recognizer.loadModels(writeVariant({.assets = compiled({"encoder", stem})}, stem));
        EXPECT_EQ(recorder.unitsOf(std::string(stem) + ".mlmodelc"), MLComputeUnits::cpuAndGPU);
    }
}

// Two recognizers load one folder in turn. The first has to compile the two packages and leave the
// results in the folder; the second has to find them there.
TEST_F(MultilingualFolderContentsTest, APackageIsCompiledOnceAndThenFoundBesideIt) {
    const auto variant = writeVariant({.assets = {{"encoder", ml::AssetForm::package},
                                                  {"decoder", ml::AssetForm::compiled},
                                                  {"joint", ml::AssetForm::package}}});
    const std::string compiling = "Compiling encoder.mlpackage to .mlmodelc (first run only)...";
    Recognizer first;
    first.loadModels(variant);
    EXPECT_TRUE(fs::exists(variant / "encoder.mlmodelc"));
    EXPECT_TRUE(fs::exists(variant / "joint.mlmodelc"));
    Recognizer second;
    second.loadModels(variant);
    const auto lines = logged();
    // The log covers both loads, so a count of 1 means that the second one reused
    // encoder.mlmodelc. Clearing the capture between the loads would lose this.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), compiling), 1);
    // Nothing from the compilation may stay behind in the temporary directory once the results are
    // in the variant folder.
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    EXPECT_EQ(loadedModels(second.decodeContext().models),
              (std::set<std::string>{"encoder", "decoder", "joint"}));
}

TEST_F(MultilingualFolderContentsTest, MissingOrBadFilesEndTheLoadWithTheirOwnError) {
    // Loads a folder with a new recognizer and expects one processingFailed error. The prefix of
    // what() is added here, so callers pass only their own message. An exception of another type
    // is not caught and fails the test by itself.
    const auto expectProcessingFailed = [&](const fs::path& variant, const std::string& message) {
        Recognizer recognizer;
        try {
            recognizer.loadModels(variant);
            // Reached only when the load returns normally. The catch block is skipped in that
            // case, so without this line a load that wrongly succeeded would go unnoticed at this
            // point.
            ADD_FAILURE() << "loaded " << variant;
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + message);
        }
        // After the failure no decode context may be handed out, whichever step the load had
        // reached.
        EXPECT_THROW(recognizer.decodeContext(), ASRError);
    };
    {
        // The recorder sits in a block of its own, so its empty list speaks for this one load.
        const testsupport::ModelLoadRecorder recorder;
        const auto variant = writeVariant({.omittedFiles = {"metadata.json"}}, "no metadata");
        expectProcessingFailed(variant, "metadata.json not found at " +
                                            (variant / "metadata.json").string() +
                                            ". The multilingual variant requires it for "
                                            "prompt_dictionary and lang_tag_token_ids.");
        // Nothing was loaded before the metadata was missed.
        EXPECT_TRUE(recorder.loads().empty());
    }
    const auto noEncoder = writeVariant({.assets = compiled({"decoder", "joint"})}, "no encoder");
    expectProcessingFailed(
        noEncoder, "Could not find encoder.mlmodelc or encoder.mlpackage in " + noEncoder.string());
    // Metadata a stream cannot run on is refused naming the field, before any model.
    auto unstreamable = ml::MultilingualGeometry{};
    // One zero among otherwise positive dimensions is enough for a refusal, and the message gives
    // the metadata key, cache_time_shape, not the name of the member set here.
    unstreamable.cacheTimeShape = {1, 0, 8, 2};
    expectProcessingFailed(
        writeVariant({.geometry = unstreamable}, "unstreamable"),
        "Multilingual configuration cannot stream: cache_time_shape has a dimension of 0");

    // The tokenizer's own errors, after every model has loaded.
    Recognizer recognizer;
    // From here on one recognizer takes every bad folder in turn, so each load also starts from
    // what a failed one left behind.
    EXPECT_THROW(
        recognizer.loadModels(writeVariant({.omittedFiles = {"tokenizer.json"}}, "no tokenizer")),
        std::exception);
    const auto badTokenizer = writeVariant({}, "bad tokenizer");
    // The first text ends inside a string, leaving both the string and the object open. The second
    // is complete JSON around bytes that are not valid UTF-8.
    for (const std::string& bytes :
         {std::string(R"({"1": "\u2581bon)"), std::string("{\"1\": \"\xFF\xFE\"}")}) {
        // Overwrites the tokenizer inside the folder already written, so the rest of the variant
        // stays valid and only the tokenizer can cause the failure.
        folder.write("bad tokenizer/tokenizer.json", bytes);
        EXPECT_ANY_THROW(recognizer.loadModels(badTokenizer));
    }
    // A truncated object, bytes that are not UTF-8, bytes that are no JSON at all, and valid JSON
    // whose top level is an array. The third needs its explicit length of 5: built from the
    // literal alone, the string would stop at the zero byte after three characters.
    for (const std::string& metadata :
         {std::string(R"({"chunk_mel_frames": 5)"), std::string("{\"k\": \"\xFF\xFE\"}"),
          std::string("\x01\x9C\x42\x00\x13", 5), std::string("[1]")}) {
        EXPECT_ANY_THROW(recognizer.loadModels(writeVariant({.metadata = metadata}, "bad")));
        EXPECT_THROW(recognizer.decodeContext(), ASRError);
    }
    // Numbers too large for their field take the default, which streams.
    recognizer.loadModels(
        writeVariant({.metadata = R"({"sample_rate": 1e300, "encoder_dim": 18446744073709551616,
                       "chunk_mel_frames": 112.5})"},
                     "huge"));
    // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit integer holds,
    // so the default of 1024 is expected. That this load succeeds also shows that the failed ones
    // before it left the recognizer usable.
    EXPECT_EQ(recognizer.config().encoderDim, 1024);
    // The fraction of 112.5 is dropped and the load is not refused for it.
    EXPECT_EQ(recognizer.config().chunkMelFrames, 112);
}

// The scripted models write each call to a log, so what the warm-up ran can be read off right
// after loadModels, before any audio is given. The cases differ in which decode models are
// present; the encoder is expected to run once in each.
TEST_F(MultilingualFolderContentsTest, TheWarmUpRunsEachKindOnceAndChangesNothing) {
    struct WarmupCase {
        std::set<std::string> assets;
        std::vector<std::string> expectedCalls;
    };
    // The batched joint is logged once for each of its rows, so a single run at width 8 leaves
    // eight entries.
    const std::vector<std::string> batchedRows(8, "joint_noencproj_batched");
    std::vector<std::string> argmaxThenBatched = {"decoder_joint_argmax"};
    argmaxThenBatched.insert(argmaxThenBatched.end(), batchedRows.begin(), batchedRows.end());
    // With decoder_joint_argmax present the bare decoder and joint are loaded but not warmed up,
    // so the first case lists neither. Without a fused network both run, the decoder first.
    // decoder_joint_noencproj gets no warm-up, hence the empty list in the last case.
    const WarmupCase cases[] = {
        {{"encoder", "decoder", "joint", "decoder_joint_argmax", "joint_noencproj_batched"},
         argmaxThenBatched},
        {{"encoder", "decoder", "joint"}, {"decoder", "joint"}},
        {{"encoder", "decoder_joint"}, {"decoder_joint"}},
        {{"encoder", "decoder_joint_noencproj"}, {}},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const WarmupCase& c = cases[index];
        capture.clear();
        // New logs for each case, handed to the scripted models through the variant, so the counts
        // below start from zero.
        auto decodeLog = std::make_shared<ml::DecodeLog>();
        auto encoderLog = std::make_shared<ml::EncoderLog>();
        Recognizer recognizer;
        recognizer.loadModels(writeVariant({.assets = compiled(c.assets),
                                            .encoder = {.log = encoderLog},
                                            .decode = {.log = decodeLog}},
                                           "warm-up " + std::to_string(index)));
        EXPECT_EQ(modelsCalled(*decodeLog), c.expectedCalls);
        // Models that contain the prediction network report one step, the one they take from the
        // zero state. The two joints predict nothing and report 0, even where the bare decoder has
        // just run.
        for (const auto& call : decodeLog->calls()) {
            // The blank with a zero state, and zero frames.
            EXPECT_EQ(call.query.predictionSteps,
                      call.model == "joint_noencproj_batched" || call.model == "joint" ? 0 : 1);
            // The token check leaves out the two joints and covers the models that are fed a
            // token; 16 is the blank, one past the 16 vocabulary pieces.
            if (call.model != "joint_noencproj_batched" && call.model != "joint") {
                EXPECT_EQ(call.query.lastToken, 16);
            }
        }
        // An ASSERT, because front() on an empty list would be undefined behaviour if the encoder
        // had not run.
        ASSERT_EQ(encoderLog->calls().size(), 1u);
        const auto encoderCall = encoderLog->calls().front();
        EXPECT_EQ(encoderCall.prompt, 101);
        EXPECT_EQ(encoderCall.window, 0);
        EXPECT_EQ(encoderCall.melShape, (platform::ml::MLShape{1, 128, 121}));
        // The length equals the last dimension of the mel shape, so the whole window counts as
        // valid frames.
        EXPECT_EQ(encoderCall.melLength, 121);
        EXPECT_TRUE(encoderCall.cachesFed);
        const auto lines = logged();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Model warm-up complete"), 1);
    }

    // The batched joint writes into its own output buffers.
    Recognizer batched;
    batched.loadModels(writeVariant(
        {.assets = compiled({"encoder", "decoder", "joint", "joint_noencproj_batched"})},
        "batched buffers"));
    const auto logits =
        batched.decodeContext().options.jointNoEncProjBatched->outputBackings.at("logits");
    // Only the warm-up has run this model so far, so a 1 found in the buffer was written by it.
    // Row 7 is the last of the eight and 16 is the blank, which shows that the output reached the
    // end of the batch.
    EXPECT_EQ(logits->value(platform::ml::MLShape{0, 7, 0, 16}), 1);

    // Failing models are passed over; the line comes once all the same.
    capture.clear();
    Recognizer failing;
    // Every model in the folder is marked as failing, yet loadModels has to return: an exception
    // here would end the test before the count.
    failing.loadModels(writeVariant(
        {.assets = compiled({"encoder", "decoder", "joint", "joint_noencproj_batched"}),
         .failing = {"encoder", "decoder", "joint", "joint_noencproj_batched"}},
        "failing"));
    const auto lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Model warm-up complete"), 1);
}

// One recognizer goes through four loads in order: a full folder, a smaller one, a broken one and
// the full one again. The order matters, because each step looks for what the load before it could
// have left.
TEST_F(MultilingualFolderContentsTest, AReloadStartsFromNothingAndAFailedOneLeavesNoModels) {
    // A width of 4 is used because 8 is what a folder without a batched joint gives; with 8 here,
    // a width left over from this load could not be told from the default.
    const auto argmax =
        writeVariant({.assets = compiled({"encoder", "decoder", "joint", "decoder_joint_argmax",
                                          "joint_noencproj_batched"}),
                      .batchedProjShape = {1, 4, 640}},
                     "argmax");
    const auto leanB3 =
        writeVariant({.assets = compiled({"encoder", "decoder_joint_noencproj"})}, "b3");
    Recognizer recognizer;
    recognizer.loadModels(argmax);
    EXPECT_EQ(recognizer.decodeContext().models.jointNoEncProjBatchedK, 4);

    // The earlier B2 no longer blocks the new B3, and no bare network or batched joint stays.
    recognizer.loadModels(leanB3);
    auto context = recognizer.decodeContext();
    EXPECT_EQ(loadedModels(context.models),
              (std::set<std::string>{"encoder", "decoder_joint_noencproj"}));
    EXPECT_EQ(context.models.jointNoEncProjBatchedK, 8);
    // The prediction options must go along with their models, or output buffers made for the first
    // folder would stay attached to the second.
    EXPECT_FALSE(context.options.decoder || context.options.jointNoEncProjBatched);

    // The tokenizer is read after the models have loaded, so this failure comes late, when the new
    // models are already there and have to be dropped again.
    const auto broken = writeVariant({.omittedFiles = {"tokenizer.json"}}, "broken");
    EXPECT_ANY_THROW(recognizer.loadModels(broken));
    // Written as a try block because the error's case is checked too: after a failed reload the
    // recognizer must report notInitialized, as if nothing had been loaded, although the load
    // before it had succeeded.
    try {
        recognizer.decodeContext();
        ADD_FAILURE() << "models left after a failed load";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::notInitialized);
    }
    // A failed load is not final: the same recognizer accepts a good folder afterwards and has its
    // preferred fused network again.
    recognizer.loadModels(argmax);
    EXPECT_TRUE(recognizer.decodeContext().models.decoderJointArgmax);
}

}  // namespace
}  // namespace sonavex::testing
