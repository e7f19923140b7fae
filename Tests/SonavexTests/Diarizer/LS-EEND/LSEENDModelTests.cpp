// The LS-EEND model on scripted models: the input record's names and output bindings, the
// recurrent state rolling forward in place, the rows kept after the warm-up, the probability
// rows read through their stride, caller-loaded inputs, models whose metadata is unusable, and
// loading through a loopback hub into the nested cache folder.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDModel.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedLSEENDModel.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::LSEENDError;
using sonavex::LSEENDInput;
using sonavex::LSEENDMetadata;
using sonavex::LSEENDModel;
using sonavex::Repo;
using testsupport::messageOf;
using namespace testsupport::lseend;
using Variant = sonavex::ModelNames::LSEEND::Variant;
using StepSize = sonavex::ModelNames::LSEEND::StepSize;

namespace {

// Writes scripted models into a temporary folder and loads them, with one call log shared by the
// models of a test so that predictions can be counted.
class LSEENDModelTest : public ::testing::Test {
  protected:
    // The metadata shapes the scripted model, while options may override what its config claims or
    // which shapes it declares; the tests of refused models rely on making the two disagree.
    std::shared_ptr<LSEENDModel> load(const LSEENDMetadata& metadata,
                                      ScriptedLSEENDOptions options = {}) {
        // The fixture's log replaces any log the caller set, so calls() covers each model loaded
        // through here.
        options.log = log;
        // The running number gives each model its own folder name, starting with model1.mlmodelc,
        // so a test can load several without one overwriting another.
        const auto path = folder / ("model" + std::to_string(++models) + ".mlmodelc");
        writeLSEENDModel(path, metadata, std::move(options));
        return std::make_shared<LSEENDModel>(path, MLComputeUnits::cpuOnly);
    }

    // Features whose frame f is speaker (f ÷ 10) mod 4's, loud in band 4 × slot + 1.
    static std::vector<float> speakingFeatures(const LSEENDMetadata& m) {
        // One flat row of nMels values per frame. With 31 frames of 16 bands, frame 10 belongs to
        // slot 1 and is loud at index 10 × 16 + 5 = 165.
        std::vector<float> values(static_cast<std::size_t>(m.melFrames() * m.nMels), 0.0f);
        for (std::int64_t f = 0; f < m.melFrames(); ++f) {
            values[static_cast<std::size_t>(f * m.nMels + (f / 10) % 4 * 4 + 1)] = 2.0f;
        }
        return values;
    }

    // A decoder mask of chunkSize ones whose first entries are zeroed. The count must not exceed
    // chunkSize, since fill_n would write past the end.
    static std::vector<float> mask(const LSEENDMetadata& m, std::int64_t zeros) {
        std::vector<float> values(static_cast<std::size_t>(m.chunkSize), 1.0f);
        std::fill_n(values.begin(), zeros, 0.0f);
        return values;
    }

    testsupport::TemporaryDirectory folder;
    // Shared ownership lets the scripted models hold the log while the test still reads it.
    std::shared_ptr<LSEENDCallLog> log = std::make_shared<LSEENDCallLog>();
    int models = 0;
};

}  // namespace

TEST_F(LSEENDModelTest, TheRecordPresentsItsArraysAndBindsEveryOutputBackToItsInput) {
    const auto metadata = lseendGeometry(2, 10, 10, 1);
    LSEENDInput input(metadata);
    EXPECT_EQ(LSEENDInput::inputNames(),
              (std::vector<std::string>{"features", "enc_kv", "enc_scale", "enc_conv_cache",
                                        "cnn_window", "dec_kv", "dec_scale", "valid_mask"}));
    EXPECT_EQ(input.featureNames().size(), 8u);
    // These compare array handles, so the record has to present the very arrays it owns and not
    // equal copies.
    EXPECT_EQ(input.featureValue("features")->multiArrayValue(), input.melFeatures());
    EXPECT_EQ(input.featureValue("dec_kv")->multiArrayValue(), input.state().decRetKv);
    EXPECT_EQ(input.featureValue("valid_mask")->multiArrayValue(), input.decoderMask());
    // probs is an output name, and the record answers only for inputs.
    EXPECT_FALSE(input.featureValue("probs"));
    // (2 − 1) × 10 + 2 × 10 + 1 = 31 mel frames of 16 bands.
    EXPECT_EQ(input.melFeatures()->shape(), (platform::ml::MLShape{1, 31, 16}));
    // Rows of 4 speakers are padded to 16 floats, and two such rows make the outer stride 32. Code
    // reading the probabilities has to step by 16 and not by 4.
    EXPECT_EQ(input.outputProbs()->strides(), (platform::ml::MLShape{32, 16, 1}));

    const auto& backings = input.predictionOptions().outputBackings;
    // The seven are probs and the six state arrays. Each output ending in _new is written into the
    // array that feeds the input of the same name, which is how the state rolls forward without a
    // copy between calls.
    EXPECT_EQ(backings.size(), 7u);
    EXPECT_EQ(backings.at("probs"), input.outputProbs());
    EXPECT_EQ(backings.at("enc_kv_new"), input.state().encRetKv);
    EXPECT_EQ(backings.at("cnn_window_new"), input.state().cnnWindow);
    EXPECT_EQ(backings.at("dec_scale_new"), input.state().decRetScale);

    // A new state moves the bindings with it.
    const auto replacement = sonavex::LSEENDState::zeroed(metadata);
    // If the bindings stayed behind, the model would read the new state but write its results into
    // the old one, and the stream would stop advancing.
    input.setState(replacement);
    EXPECT_EQ(input.predictionOptions().outputBackings.at("enc_scale_new"),
              replacement.encRetScale);
    EXPECT_EQ(input.featureValue("enc_scale")->multiArrayValue(), replacement.encRetScale);
}

TEST_F(LSEENDModelTest, PredictionsCarryTheStateInPlaceAndDropTheWarmupRows) {
    const auto metadata = lseendGeometry(2, 10, 10, 1);
    const auto model = load(metadata);
    EXPECT_EQ(model->metadata(), metadata);
    LSEENDInput input(metadata);
    const auto features = speakingFeatures(metadata);
    // One zero at the front of the mask makes one warm-up row.
    input.loadInputs(features, mask(metadata, 1));
    EXPECT_EQ(input.warmupFrames(), 1);

    // Call 1: row 0 lies before the stream (dropped), row 1 answers window frame 10.
    const auto first = model->predict(input);
    // Of two rows of 4 values one is dropped, which leaves 4. Window frame 10 belongs to slot (10
    // ÷ 10) mod 4 = 1, so 0.9 stands at index 1.
    EXPECT_EQ(first, (std::vector<float>{0.05f, 0.9f, 0.05f, 0.05f}));
    // The scripted state elements read here count calls: 1 after the first prediction, 2 after the
    // second. Finding the count in the input's own arrays shows that the outputs were written in
    // place.
    EXPECT_EQ(input.state().encRetScale->value(std::int64_t{0}), 1.0);
    EXPECT_EQ(input.state().decRetKv->value(std::int64_t{5}), 1.0);

    // The same window again reads differently: the state has moved on, and row 0 carries audio.
    input.setWarmupFrames(0);
    const auto second = model->predict(input);
    // Nothing is dropped now, so both rows appear: slot 0 is loud in the first, and slot 1 in the
    // second, at index 4 + 1 = 5.
    EXPECT_EQ(second, (std::vector<float>{0.9f, 0.05f, 0.05f, 0.05f, 0.05f, 0.9f, 0.05f, 0.05f}));
    EXPECT_EQ(input.state().cnnWindow->value(std::int64_t{1}), 2.0);

    // The warm-up count was set to 0 for the second call, so it has to be restored together with
    // the state before the first answer can be repeated.
    input.resetState();
    input.setWarmupFrames(1);
    EXPECT_EQ(model->predict(input), first);

    struct Case {
        std::int64_t warmup;
        std::size_t values;
    };
    // The result holds (2 − warm-up) × 4 values and stops at none: 8, 4, 0. A warm-up of 5, longer
    // than the chunk, also gives an empty result and not an error.
    for (const auto& [warmup, count] : {Case{0, 8}, {1, 4}, {2, 0}, {5, 0}}) {
        input.setWarmupFrames(warmup);
        EXPECT_EQ(model->predict(input).size(), count) << warmup;
    }
    // Three predictions above and four in the loop. The model runs even when the warm-up drops
    // every row, because the state still has to advance.
    EXPECT_EQ(log->calls(), 7u);
}

TEST_F(LSEENDModelTest, ProbabilityRowsAreReadThroughTheirStride) {
    const std::vector<float> packedValues{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto packed = MLMultiArray::make({1, 3, 4}, MLMultiArrayDataType::float32);
    std::copy(packedValues.begin(), packedValues.end(), packed->data<float>());
    // The −1 filler marks the padding, so a reader that ignores the stride would return it among
    // the probabilities.
    std::vector<float> storage(64, -1.0f);
    auto padded = MLMultiArray::wrapping(storage.data(), {1, 3, 4}, MLMultiArrayDataType::float32,
                                         {48, 16, 1});
    for (std::int64_t i = 0; i < 12; ++i) {
        // setValue takes a logical index: element 4, the value 5, lands at offset 16, where the
        // second row starts.
        padded->setValue(i, packedValues[static_cast<std::size_t>(i)]);
    }
    // The arguments after the array are the rows to drop, the rows in the chunk and the speakers
    // per row. Dropping 1 of 3 leaves the values 5 to 12.
    EXPECT_EQ(LSEENDModel::probabilityRows(*padded, 1, 3, 4),
              (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(LSEENDModel::probabilityRows(*padded, 0, 3, 4),
              LSEENDModel::probabilityRows(*packed, 0, 3, 4));
    // With no speakers a row has no values, and the answer is empty instead of an error.
    EXPECT_TRUE(LSEENDModel::probabilityRows(*packed, 0, 3, 0).empty());

    // Here neighbours within a row lie 2 floats apart, at offsets 0, 2, 4 and 6. Padding between
    // rows is accepted, but a row that is not contiguous is refused, since reading it as one run
    // would mix in the values between.
    auto strided = MLMultiArray::wrapping(storage.data(), {1, 3, 4}, MLMultiArrayDataType::float32,
                                          {24, 8, 2});
    try {
        LSEENDModel::probabilityRows(*strided, 0, 3, 4);
        FAIL();
    } catch (const LSEENDError& error) {
        EXPECT_EQ(error.errorCase(), LSEENDError::Case::inferenceFailed);
        EXPECT_EQ(std::string(error.what()),
                  "Probs innermost stride must be 1. CoreML model produced strides: [24, 8, 2].");
    }
}

TEST_F(LSEENDModelTest, CallerInputsAreSizeCheckedAndTheirMaskZerosCountAsWarmup) {
    const auto metadata = lseendGeometry(5, 2, 4, 2);
    LSEENDInput input(metadata);
    // (5 − 1) × 2 + 2 × 4 + 1 = 17 mel frames of 16 bands, 272 values; this is the size the
    // mismatch message further down has to quote.
    const std::vector<float> window(static_cast<std::size_t>(metadata.melFrames() * 16), 0.5f);
    input.loadInputs(window, std::vector<float>{0, 0, 0, 1, 1});
    EXPECT_EQ(input.warmupFrames(), 3);
    // Zeros count wherever they stand: one in front and two at the end also make 3, so the count
    // is not the length of the leading run.
    input.loadInputs(window, std::vector<float>{0, 1, 1, 0, 0});
    EXPECT_EQ(input.warmupFrames(), 3);
    // An explicit warm-up takes precedence over the mask, whose two zeros would have given 2.
    input.loadInputs(window, std::vector<float>{0, 0, 1, 1, 1}, 4);
    EXPECT_EQ(input.warmupFrames(), 4);
    EXPECT_EQ(input.melFeatures()->value(std::int64_t{7}), 0.5);

    // The mask needs one value per output row, here 5, and is checked even though the features
    // have the right size.
    EXPECT_EQ(messageOf<std::exception>([&] {
                  input.loadInputs(window, std::vector<float>{1, 1});
              }),
              "Input size mismatch: new=2 expected=5");
    EXPECT_EQ(messageOf<std::exception>([&] {
                  input.loadInputs(std::vector<float>(3), std::vector<float>{1, 1, 1, 1, 1});
              }),
              "Input size mismatch: new=3 expected=" + std::to_string(window.size()));
    try {
        // Empty input is a size mismatch like any other, and callers can tell it by its error case
        // without reading the text.
        input.loadInputs({}, {});
        FAIL();
    } catch (const LSEENDError& error) {
        EXPECT_EQ(error.errorCase(), LSEENDError::Case::invalidInputSize);
    }
}

TEST_F(LSEENDModelTest, ModelsWithoutAUsableGeometryAreRefused) {
    const auto metadata = lseendGeometry(2, 10, 10, 1);
    // nullopt leaves the config entry out of the model's metadata altogether, which has a message
    // of its own, apart from that for text that cannot be parsed.
    EXPECT_EQ(messageOf<std::exception>([&] { load(metadata, {.config = std::nullopt}); }),
              "No `config` found in model metadata");
    EXPECT_NE(messageOf<std::exception>([&] {
                  load(metadata, {.config = "{chunk_size: 2"});
              }).find("`config`"),
              std::string::npos);
    auto withoutKey = platform::json::Value::parse(metadata.encode());
    // encode() writes field names, so the key to erase is nHeads and not n_heads.
    withoutKey.erase("nHeads");
    EXPECT_THROW(load(metadata, {.config = withoutKey.dump()}), platform::json::Error);
    // This text parses and decodes; only validation refuses it. The message still says chunk_size,
    // the snake-case key, although the text spelled it as the field name.
    auto zeroChunk = metadata;
    zeroChunk.chunkSize = 0;
    try {
        load(metadata, {.config = zeroChunk.encode()});
        FAIL();
    } catch (const LSEENDError& error) {
        EXPECT_EQ(error.errorCase(), LSEENDError::Case::initializationFailed);
        EXPECT_NE(std::string(error.what()).find("chunk_size"), std::string::npos);
    }

    // Probabilities of another shape fail the call, before the state moves.
    const auto model = load(metadata, {.probsShape = platform::ml::MLShape{1, 3, 4}});
    // The input binds a probs array of [1, 2, 4] while the model produces [1, 3, 4], so the
    // prediction cannot write into it.
    LSEENDInput input(metadata);
    EXPECT_THROW(model->predict(input), platform::ml::MLModelError);
    // A successful call would have left 1 here. Since the state is untouched, the failed call has
    // not moved the stream.
    EXPECT_EQ(input.state().encRetScale->value(std::int64_t{0}), 0.0);
}

TEST_F(LSEENDModelTest, SpeakerCountsTheModelsTensorsDoNotHoldAreRefused) {
    // The stand-in declares probs [1, 2, 4] and dec_kv [1, 4, 2, 4, 4] from this geometry.
    const auto metadata = lseendGeometry(2, 10, 10, 1);
    // Only the config text changes. The model's tensors are still written from the unaltered
    // metadata, so the claim and the declared shapes disagree.
    const auto claiming = [&](std::int64_t speakers, std::int64_t decoderSpeakers) {
        auto claimed = metadata;
        claimed.maxSpeakers = speakers;
        claimed.maxNspks = decoderSpeakers;
        return claimed.encode();
    };
    struct Case {
        std::string name;
        ScriptedLSEENDOptions options;
        // Empty means the model has to load.
        std::optional<std::string> refusal;
    };
    // When both counts are wrong the message names max_speakers, so the probs check comes before
    // the dec_kv check. A probs output that declares no shape cannot contradict a claim of 3
    // speakers, and one with 3 rows instead of 2 still loads because its speaker axis is 4.
    const std::vector<Case> cases = {
        // Both raised past the model: once a timeline of 2^20 slots a frame.
        {"both raised",
         {.config = claiming(1 << 20, 1 << 20)},
         "Model metadata is unusable: max_speakers 1048576 does not fit the model's probs of "
         "shape [1, 2, 4]"},
        {"fewer speakers than the output holds",
         {.config = claiming(2, 4)},
         "Model metadata is unusable: max_speakers 2 does not fit the model's probs of shape [1, "
         "2, 4]"},
        {"more decoder speakers",
         {.config = claiming(4, 8)},
         "Model metadata is unusable: max_nspks 8 does not fit the model's dec_kv of shape [1, 4, "
         "2, 4, 4]"},
        {"an output of any shape",
         {.config = claiming(3, 4), .probsShape = platform::ml::MLShape{}},
         std::nullopt},
        {"another chunk, left to the prediction",
         {.probsShape = platform::ml::MLShape{1, 3, 4}},
         std::nullopt},
        {"what the model holds", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.refusal) {
            EXPECT_NO_THROW(load(metadata, c.options));
            continue;
        }
        try {
            load(metadata, c.options);
            ADD_FAILURE() << "loaded";
        } catch (const LSEENDError& error) {
            EXPECT_EQ(error.errorCase(), LSEENDError::Case::initializationFailed);
            EXPECT_EQ(std::string(error.what()), *c.refusal);
        }
    }
}

TEST_F(LSEENDModelTest, AModelThatDeclaresNoShapesHasItsDecoderSpeakersBounded) {
    // Nothing the model declares pins the speaker counts, so the config alone would size the
    // decoder state: 2^23 speakers of 1 × 2 × 4 × 4 floats, a gibibyte before any audio.
    const auto metadata = lseendGeometry(2, 10, 10, 1);
    struct Case {
        std::int64_t decoderSpeakers;
        std::optional<std::string> refusal;
    };
    // 65 and 64 stand on either side of the limit, so an off-by-one in the comparison fails one of
    // them.
    const std::vector<Case> cases = {
        {std::int64_t{1} << 23,
         "Model metadata is unusable: max_nspks 8388608 is more than the 64 speakers a decoder "
         "state is made for"},
        {65,
         "Model metadata is unusable: max_nspks 65 is more than the 64 speakers a decoder state "
         "is made for"},
        {64, std::nullopt},
        {4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoderSpeakers);
        auto claimed = metadata;
        claimed.maxNspks = c.decoderSpeakers;
        // Without declared shapes there is nothing to compare the config with, and the fixed limit
        // on max_nspks is the check that remains.
        const ScriptedLSEENDOptions shapeless{.config = claimed.encode(), .declaresShapes = false};
        if (!c.refusal) {
            const auto model = load(metadata, shapeless);
            // An accepted claim is kept as stated and not clamped, and the decoder state below
            // takes its second axis from it.
            EXPECT_EQ(model->metadata(), claimed);
            const LSEENDInput input(model->metadata());
            EXPECT_EQ(input.state().decRetKv->shape(),
                      (platform::ml::MLShape{1, c.decoderSpeakers, 2, 4, 4}));
            continue;
        }
        try {
            load(metadata, shapeless);
            ADD_FAILURE() << "loaded";
        } catch (const LSEENDError& error) {
            EXPECT_EQ(error.errorCase(), LSEENDError::Case::initializationFailed);
            EXPECT_EQ(std::string(error.what()), *c.refusal);
        }
        // Whatever is built from the claim refuses it before sizing anything by it: an
        // allocation would have succeeded or failed with another error.
        EXPECT_EQ(messageOf<LSEENDError>([&] { sonavex::LSEENDState::zeroed(claimed); }),
                  *c.refusal);
        // The input record sizes a state from the same metadata, so it has to give the same
        // refusal as the model and the state do.
        EXPECT_EQ(messageOf<LSEENDError>([&] { LSEENDInput{claimed}; }), *c.refusal);
    }
}

namespace {

// Adds one small geometry to the hub fixture; the tests write models with it into the served
// folder and then load them through the download path.
class LSEENDHubTest : public sonavex::tests::ModelHubFixture {
  protected:
    const LSEENDMetadata metadata = lseendGeometry(2, 10, 10, 1);
};

}  // namespace

TEST_F(LSEENDHubTest, AMissingModelComesFromItsHubFolderIntoTheNestedCacheFolder) {
    // The path below the repository names variant and step size twice, in its folders and in the
    // model's own name. The cache repeats it in full under a folder for the variant, so ami
    // appears there as well.
    const std::string hubPath = "optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc";
    writeLSEENDModel(served / "Brintel/ls-eend-coreml" / hubPath, metadata);
    // Another variant's file in the same repository is not fetched.
    writeLSEENDModel(served / "Brintel/ls-eend-coreml/optimized/ch/100ms/ls_eend_ch_100ms.mlmodelc",
                     metadata);
    testsupport::TemporaryDirectory cache;
    // The handler only records that it ran; the check below expects this load to finish without
    // calling it.
    bool progressCalled = false;
    const auto model = LSEENDModel::loadFromHuggingFace(
        Variant::ami, StepSize::step100ms, cache.path(), MLComputeUnits::cpuOnly,
        [&](const sonavex::DownloadProgress&) { progressCalled = true; });
    const fs::path location = cache.path() / "ls-eend/ami" / hubPath;
    EXPECT_TRUE(fs::exists(location / "coremldata.bin"));
    EXPECT_FALSE(fs::exists(cache.path() / "ls-eend/ami/optimized/ch"));
    EXPECT_FALSE(progressCalled);
    EXPECT_EQ(model->metadata(), metadata);
    EXPECT_EQ(model->model()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    // The comparison is with the whole list, so exactly one line may be logged under this
    // category, and it has to name both the cache location and the hub path.
    EXPECT_EQ(capture.messages("LS-EEND Model"),
              std::vector<std::string>{"Models not found in cache at " + location.string() +
                                       "; downloading " + hubPath + "\u2026"});

    // Cached: loaded with no request and no line.
    const auto requests = hub.requests().size();
    // Drops the line of the first load, so that an empty capture afterwards speaks for the second
    // load alone.
    capture.clear();
    // The compute units differ from those of the first load, and the cached files still serve: the
    // choice belongs to loading and not to what is stored.
    LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms, cache.path(),
                                     MLComputeUnits::all);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(capture.messages("LS-EEND Model").empty());
}

TEST_F(LSEENDHubTest, ALoadFromADamagedCacheFetchesTheModelAgainOnce) {
    const std::string hubPath = "optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc";
    writeLSEENDModel(served / "Brintel/ls-eend-coreml" / hubPath, metadata);
    testsupport::TemporaryDirectory cache;
    // The first load is made only to fill the cache; its model is discarded.
    LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms, cache.path(),
                                     MLComputeUnits::cpuOnly);
    const fs::path location = cache.path() / "ls-eend/ami" / hubPath;
    // The file stays in place with unusable content, so a check for existence still finds the
    // model and the damage shows only when it is loaded.
    platform::files::writeAtomically(location / "coremldata.bin", "\x01\x02garbage");

    const auto model = LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms,
                                                        cache.path(), MLComputeUnits::cpuOnly);
    EXPECT_EQ(model->metadata(), metadata);
    // One request belongs to the first download and one to the repair. A third would mean that the
    // model was fetched more than once after the damage.
    EXPECT_EQ(requestPaths(hubPath + "/coremldata.bin").size(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}

TEST_F(LSEENDHubTest, DiarizersLoadTheirModelFromTheHub) {
    // The variant called dihard3 in code is dih3 in the hub's paths and in the cache folder.
    const std::string hubPath = "optimized/dih3/200ms/ls_eend_dih3_200ms.mlmodelc";
    writeLSEENDModel(served / "Brintel/ls-eend-coreml" / hubPath, metadata);
    // Without a cache folder the engine's models folder serves.
    const sonavex::LSEENDDiarizer loaded(Variant::dihard3, StepSize::step200ms);
    // This constructor loads the model itself, so the diarizer is ready without a call to
    // initialize().
    EXPECT_TRUE(loaded.isAvailable());
    // The count comes from the served model's geometry, whose max_speakers is 4.
    EXPECT_EQ(loaded.numSpeakers(), 4);
    EXPECT_TRUE(fs::exists(models() / "ls-eend/dih3" / hubPath));

    testsupport::TemporaryDirectory cache;
    // A default-constructed diarizer is given its model afterwards through initialize(), the
    // second way in.
    sonavex::LSEENDDiarizer diarizer;
    diarizer.initialize(Variant::dihard3, StepSize::step200ms, cache.path(),
                        MLComputeUnits::cpuAndGPU);
    EXPECT_TRUE(diarizer.isAvailable());
    // The given folder receives its own copy, although the first diarizer has already put the same
    // model into the models folder.
    EXPECT_TRUE(fs::exists(cache.path() / "ls-eend/dih3" / hubPath));
}
