// Preloading a multilingual model folder once: which assets load and in what preference, the
// decode-path rules, the batched joint's own compute units, packages compiled without leaving
// copies behind, and the failures that end a preload.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArrayDataType;
using Shared = sonavex::SharedNemotronMultilingualModels;

// Writes small model folders and preloads them, checking which models end up loaded, on which
// compute units, what is logged and which message ends a failed preload. The fixture registers
// three programmatic models under a prefix of its own, and its write helper puts them in the
// folder under the asset names a preload looks for. Predictions are never requested, so the models
// answer with nothing and only their declared inputs and states matter. Several tests change the
// folder between preloads, so the order of their writes and removals decides what each preload
// finds.
platform::ml::ProgrammaticModel modelWith(std::vector<MLFeatureDescription> inputs,
                                          std::vector<MLFeatureDescription> states = {}) {
    return {
        platform::ml::MLModelDescription::withFeatures(std::move(inputs), {}, std::move(states)),
        [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::MLFeatureDictionary{};
        }};
}

class SharedMultilingualModelsTest : public ::testing::Test {
  protected:
    // The members below are already initialized when this body runs, so the prefix can be used
    // although it is declared further down. The variants differ in what they declare: a state
    // makes an encoder count as stateful, and the shape of "encoder_proj" gives the batched joint
    // its frame count.
    SharedMultilingualModelsTest() {
        platform::ml::registerProgrammaticModel(
            prefix + "plain",
            modelWith({MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {1})}));
        platform::ml::registerProgrammaticModel(
            prefix + "stateful",
            modelWith({MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {1})},
                      {MLFeatureDescription::state("cache", MLMultiArrayDataType::float32, {2})}));
        platform::ml::registerProgrammaticModel(
            prefix + "batched", modelWith({MLFeatureDescription::multiArray(
                                    "encoder_proj", MLMultiArrayDataType::float32, {1, 4, 640})}));
    }

    // Writes the named files: ".mlmodelc" and ".mlpackage" as models, the rest as given.
    void write(const std::vector<std::string>& files, const std::string& model = "plain") {
        for (const std::string& file : files) {
            if (file.ends_with(".mlmodelc")) {
                platform::ml::writeProgrammaticModelFolder(folder.path() / file, prefix + model);
            } else if (file.ends_with(".mlpackage")) {
                platform::ml::writeProgrammaticModelSource(folder.path() / file, prefix + model);
            } else if (file == "metadata.json") {
                // 56 mel frames give the 560 ms chunk that the tests expect, 10 ms a frame. Id 5
                // is listed as a language tag and must match the "<fr>" entry of the tokenizer
                // written below.
                folder.write(file, R"({"chunk_mel_frames": 56, "lang_tag_token_ids": [5]})");
            } else {
                // Any other name lands here and gets the tokenizer's contents, so a new kind of
                // file needs a branch of its own above.
                folder.write(file, R"({"5": "<fr>", "6": "\u2581oui"})");
            }
        }
    }

    std::vector<std::string> logged() const {
        return capture.messages("NemotronMultilingualStreaming");
    }

    // Compares the whole message, including the prefix that ASRError puts before it. A preload
    // that succeeds is reported as a failure, and an exception of another type is not caught here,
    // so it fails the test as well.
    void expectFailure(const std::string& message) {
        try {
            Shared::preloadShared(folder.path());
            ADD_FAILURE() << "preloaded";
        } catch (const sonavex::ASRError& error) {
            EXPECT_EQ(std::string(error.what()), "ASR processing failed: " + message);
        }
    }

    // The fixture's address keeps the names registered by two live fixtures apart.
    const std::string prefix =
        "shared:" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ":";
    testsupport::TemporaryDirectory folder;
    testsupport::TemporaryDirectory temporary;
    // Has to come after the temporary folder, whose path it reads: members are initialized in the
    // order of their declaration. With TMPDIR pointing there, the package test can see whatever a
    // preload leaves behind.
    const testsupport::ScopedEnvironmentVariable temporaryFolder{"TMPDIR",
                                                                 temporary.path().string()};
    // Being a member, the capture is in place before a test's first preload and gathers the lines
    // of every preload in that test.
    platform::log::ScopedLogCapture capture;
};

TEST_F(SharedMultilingualModelsTest, ALeanFolderLoadsItsFusedPathAndTheTokenizer) {
    write({"metadata.json", "encoder.mlmodelc", "decoder_joint.mlmodelc", "tokenizer.json"});
    const auto shared = Shared::preloadShared(folder.path());
    EXPECT_TRUE(shared.models.encoder && shared.models.decoderJoint);
    EXPECT_FALSE(shared.models.decoder || shared.models.joint || shared.models.decoderJointArgmax ||
                 shared.models.jointNoEncProjBatched || shared.encoderIsStateful);
    // The metadata gives only the chunk frames and the tag ids, so the vocabulary size and the
    // prompt count in the log below are the configuration's defaults.
    EXPECT_EQ(shared.config.chunkMs, 560);
    EXPECT_EQ(shared.mlConfiguration.computeUnits,
              platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(shared.mlConfiguration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(shared.tokenizer->decode(std::vector<std::int64_t>{5, 6}).detectedLanguage, "fr");
    const std::string path = folder.path().string();
    // The complete list is compared, so an added, missing or reordered line under this category
    // fails the test.
    EXPECT_EQ(logged(),
              (std::vector<std::string>{
                  "Preloading shared Nemotron multilingual models from " + path + "...",
                  "Loaded multilingual config: 560ms chunks, vocab=13087, 128 prompts",
                  "Loaded shared decoder_joint.mlmodelc",
                  "Lean B1 ship: bare decoder/joint omitted; using fused decode path only.",
                  "Shared models preload complete \u2014 ready for N consumers"}));
}

TEST_F(SharedMultilingualModelsTest, OneFusedNetworkIsPreferredAndTheBatchedJointHasItsOwnUnits) {
    // All three fused networks are present together with the bare pair. Only the argmax one may
    // load, while the bare decoder and joint still load beside it because the batched joint needs
    // them.
    write({"metadata.json", "tokenizer.json", "decoder.mlmodelc", "joint.mlmodelc",
           "decoder_joint_argmax.mlmodelc", "decoder_joint_noencproj.mlmodelc",
           "decoder_joint.mlmodelc"});
    write({"encoder.mlmodelc"}, "stateful");
    write({"joint_noencproj_batched.mlmodelc"}, "batched");
    // Must be set before the preload. It moves the batched joint alone to CPU and GPU; the decoder
    // checked below keeps the units of the shared configuration.
    const testsupport::ScopedEnvironmentVariable units("SONAVEX_JOINT_BATCHED_CU", "cpu_and_gpu");
    const auto shared = Shared::preloadShared(folder.path());
    EXPECT_TRUE(shared.models.decoderJointArgmax && shared.models.decoder && shared.models.joint);
    EXPECT_FALSE(shared.models.decoderJointNoEncProj || shared.models.decoderJoint);
    EXPECT_TRUE(shared.encoderIsStateful);
    // The batched joint's declared "encoder_proj" is [1, 4, 640].
    EXPECT_EQ(shared.models.jointNoEncProjBatchedK, 4);
    EXPECT_EQ(shared.models.jointNoEncProjBatched->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(shared.models.decoder->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuAndNeuralEngine);

    // Without B2, B3 comes before B1.
    fs::remove_all(folder.path() / "decoder_joint_argmax.mlmodelc");
    // A second preload of the same folder reads it afresh, so the removed network is noticed and
    // the next in preference takes its place.
    const auto withoutArgmax = Shared::preloadShared(folder.path());
    EXPECT_TRUE(withoutArgmax.models.decoderJointNoEncProj);
    EXPECT_FALSE(withoutArgmax.models.decoderJoint);
}

TEST_F(SharedMultilingualModelsTest, PackagesAreCompiledForThePreloadAndLeaveNoCopy) {
    write({"metadata.json", "encoder.mlpackage", "decoder.mlpackage", "joint.mlmodelc",
           "tokenizer.json"});
    // The loaded models go out of scope at the end of each pass, so the checks after the loop look
    // at what remains once nothing uses them any more.
    for (int preload = 0; preload < 2; ++preload) {
        const auto shared = Shared::preloadShared(folder.path());
        EXPECT_TRUE(shared.models.encoder && shared.models.decoder && shared.models.joint);
    }
    EXPECT_FALSE(fs::exists(folder.path() / "encoder.mlmodelc"));
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    // Two such lines mean that the second preload compiled the package again and did not pick up a
    // result of the first.
    const auto lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Compiled + loaded shared decoder.mlpackage"),
              2);
}

// The folder grows step by step, and each addition satisfies one check so that the next one fails.
// The sequence therefore also pins the order of the checks: metadata, encoder, decode path, the
// batched joint's companions, then the tokenizer.
TEST_F(SharedMultilingualModelsTest, FoldersWithoutWhatAStreamNeedsFail) {
    const std::string path = folder.path().string();
    expectFailure("metadata.json not found at " + (folder.path() / "metadata.json").string() + ".");
    write({"metadata.json"});
    expectFailure("Neither encoder.mlmodelc nor encoder.mlpackage found in " + path);
    // A bare decoder without its joint is not a decode path, so the encoder is now found but the
    // preload still fails.
    write({"encoder.mlmodelc", "decoder.mlmodelc"});
    expectFailure("No decode path in " + path +
                  ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
                  "joint.mlmodelc.");
    // The fused network provides a decode path, which lets the preload get as far as the batched
    // joint. That one needs both bare models, and the joint is still missing.
    write({"decoder_joint.mlmodelc"});
    write({"joint_noencproj_batched.mlmodelc"}, "batched");
    expectFailure(
        "Smart-spec asset joint_noencproj_batched present but bare decoder/joint "
        "missing \u2014 K=4 needs both. Either add them or remove the smart-spec asset.");
    write({"joint.mlmodelc"});
    // Every model loads before the missing tokenizer is found.
    EXPECT_ANY_THROW(Shared::preloadShared(folder.path()));
    // A configuration no stream can run on is refused by the loader.
    folder.write("metadata.json", R"({"chunk_mel_frames": 0})");
    // Completes the folder, which leaves the zero chunk frames as the only reason to fail. Naming
    // "metadata.json" in this call would write the good configuration back over the bad one.
    write({"tokenizer.json"});
    try {
        Shared::preloadShared(folder.path());
        ADD_FAILURE() << "preloaded a configuration without chunk frames";
    } catch (const sonavex::ASRError& error) {
        // Only the name of the offending key is looked for, so the rest of the loader's wording
        // may change.
        EXPECT_NE(std::string(error.what()).find("chunk_mel_frames"), std::string::npos);
    }
}

}  // namespace
