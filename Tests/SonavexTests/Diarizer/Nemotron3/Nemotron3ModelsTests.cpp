// The Nemotron 3 model bundle: local loads with their side weights, both graphs' runs over the
// scripted models (declared float32, float16 or untyped outputs, buffers refused), reading
// arrays back, and loads through a loopback hub with the weights marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3ModelCache.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Models.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3OutputArrays.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ScriptedNemotron3Model.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::Nemotron3Config;
using sonavex::Nemotron3Error;
using sonavex::Nemotron3Models;
using sonavex::Nemotron3StreamingState;
using sonavex::Repo;
using namespace testsupport::nemotron3;
namespace outputs = sonavex::Nemotron3OutputArrays;

namespace {

// Width in floats of one embedding row. The helpers and tests step through the speaker cache, the
// FIFO, the chunk embeddings and the packed input in units of it, so row r starts at r * D.
constexpr std::int64_t D = 512;

// Each test gets a new fixture, and with it an empty log and its own temporary folder. Local tests
// go through localModel, hub tests through publishRepository, and both write scripted models that
// report their calls to the same log.
class Nemotron3ModelsTest : public sonavex::testing::ModelHubFixture {
  protected:
    // Writes a scripted model and both side weight files into the folder, then loads them from
    // there. Any log the caller put in the options is replaced by the fixture's. Every call uses
    // the same folder, so two models stay side by side only if their file names differ.
    Nemotron3Models localModel(const Nemotron3Config& config, Nemotron3ModelOptions options = {}) {
        options.log = log;
        writeNemotron3Model(folder, config, options);
        writeNemotron3SideWeights(folder);
        return Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly);
    }

    std::vector<std::string> modelLog() const { return capture.messages("Nemotron3Models"); }
    bool loggedModels(const std::string& text) const {
        const auto lines = modelLog();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // Counts rather than searches, because the tests run a model twice and expect the refusal to
    // be logged once. Lines pile up until capture.clear().
    long warningsAboutBackings() const {
        const auto lines = modelLog();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Output backings rejected (");
        });
    }

    fs::path repoFolder() const { return cacheFolder(Repo::nemotron3Diarization); }
    void publish(const std::string& path, const std::string& contents) {
        publishFile(Repo::nemotron3Diarization, path, contents);
    }
    // The configuration's model and both side files on the hub, beside another model.
    void publishRepository(const Nemotron3Config& config) {
        const fs::path repository = served / std::string(remotePath(Repo::nemotron3Diarization));
        writeNemotron3Model(repository / config.hubSubdirectory(), config, {.log = log});
        // A model that no test asks for. In the split test it shares the subdirectory of the
        // wanted model, so its absence from the cache shows that only the named model is fetched
        // and not the whole folder. The README published below plays the same part at the top
        // level.
        writeNemotron3Model(repository / "split", *Nemotron3Config::preset("c256-split"));
        publish("learnable_sil_emb.bin", silenceEmbeddingBytes());
        publish("pre_encode_proj_t.bin", projectionBytes());
        publish("README.md", "weights");
    }

    // Shared by the models of one test, so calls().back() is the latest run of whichever model ran
    // last. Read it before running another model.
    const std::shared_ptr<Nemotron3Log> log = std::make_shared<Nemotron3Log>();
    testsupport::TemporaryDirectory local;
    // Built from local, which must therefore stay declared above it: members are initialised in
    // declaration order.
    const fs::path folder = local.path() / "models";
};

// A chunk whose mel frame t speaks as speaker speakerAt(t) (silence for none), as the scripted
// models hear it: a loud band in the middle of that speaker's sixteen.
std::vector<float> melChunk(std::int64_t frames,
                            const std::function<std::optional<int>(std::int64_t)>& speakerAt) {
    // Every band starts at the quiet level of -16, so a frame without a speaker is already silent
    // and needs no further write.
    std::vector<float> values(static_cast<std::size_t>(frames * 128), -16.0f);
    for (std::int64_t t = 0; t < frames; ++t) {
        // The condition tests whether a speaker is present, not its number, so speaker 0 still
        // gets its loud band.
        if (const auto speaker = speakerAt(t)) {
            // Speaker s owns bands 16 s to 16 s + 15. For frame 1 and speaker 1 the index is 128 +
            // 16 + 8 = 152, and speaker 7 ends up at band 120, still inside the frame's 128.
            values[static_cast<std::size_t>(t * 128 + *speaker * 16 + 8)] = 10.0f;
        }
    }
    return values;
}

// A state whose cache rows speak as speaker 5 and whose FIFO rows are silent.
Nemotron3StreamingState stateWith(const Nemotron3Config& config, std::int64_t cacheRows,
                                  std::int64_t fifoRows) {
    // The constructor sizes the buffers from the configuration and the loops below write without a
    // bounds check, so cacheRows and fifoRows must fit the configuration's capacities.
    Nemotron3StreamingState state(config);
    for (std::int64_t r = 0; r < cacheRows; ++r) {
        std::fill_n(state.spkcache.begin() + r * D, D, -20.0f);
        for (std::int64_t j = 0; j < 8; ++j) {
            // An embedding row has eight blocks of 64, one for each mel frame, and a block gives
            // every speaker eight dimensions. Speaker 5 owns 40 to 47, so 5 * 8 + 3 = 43 is inside
            // its range. Marking all eight blocks makes all eight high-resolution rows speak as
            // speaker 5.
            state.spkcache[static_cast<std::size_t>(r * D + j * 64 + 5 * 8 + 3)] = 1.0f;
        }
    }
    for (std::int64_t r = 0; r < fifoRows; ++r) {
        std::fill_n(state.fifo.begin() + r * D, D, silenceEmbeddingValue);
    }
    // The buffers keep their full capacity. Only these lengths tell a run how many leading rows
    // count.
    state.spkcacheLength = cacheRows;
    state.fifoLength = fifoRows;
    return state;
}

// Cuts out whole rows of eight speaker values: first = 2 and count = 1 give values 16 to 23.
// Nothing checks the range, so callers must know that the rows exist.
std::vector<float> rowsOf(const std::vector<float>& values, std::int64_t first,
                          std::int64_t count) {
    return {values.begin() + first * 8, values.begin() + (first + count) * 8};
}

}  // namespace

TEST_F(Nemotron3ModelsTest, MonolithicRunsReadEveryRowBackWhateverTheOutputsDeclare) {
    struct Case {
        const char* name;
        Nemotron3Config config;
        Nemotron3ModelOptions options;
        // Refusals expected over both runs of a case. A 1 means that the second run no longer
        // offers the refused buffers, since it would log the line again.
        long warnings;
    };
    const Case cases[] = {
        {"fast float32", Nemotron3Config::fast(), {}, 0},
        {"ultra float16",
         Nemotron3Config::ultraLow(),
         {.declaration = OutputDeclaration::float16},
         0},
        {"low untyped", Nemotron3Config::low(), {.declaration = OutputDeclaration::untyped}, 1},
        {"fast trimmed rows", Nemotron3Config::fast(), {.trimmedRows = true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the refusal logged by the untyped case would also be counted in the trimmed
        // case, which would then see 2 instead of 1.
        capture.clear();
        const auto& config = c.config;
        auto models = localModel(config, c.options);
        ASSERT_EQ(models.silenceEmbedding(), std::vector<float>(512, silenceEmbeddingValue));
        // localModel writes the same side files for every configuration, so it is the
        // configuration that decides whether a projection is held.
        EXPECT_FALSE(models.preEncodeProjection().has_value());
        EXPECT_EQ(models.model()->configuration().computeUnits, MLComputeUnits::cpuOnly);
        EXPECT_TRUE(loggedModels("Loaded Nemotron 3 diarization model in "));

        // What the outputs hold: float16 outputs round the model's values.
        const auto expect = [&](std::optional<int> speaker) {
            // The scripted probabilities for one speaker, or for silence. The float16 case sends
            // them through the same rounding as the output, which lets the checks below compare
            // exactly.
            auto row = probabilitiesOf(speaker);
            if (c.options.declaration == OutputDeclaration::float16) {
                for (auto& value : row) {
                    value = platform::dsp::halfToFloat(platform::dsp::floatToHalf(value));
                }
            }
            return row;
        };
        const std::int64_t E = config.chunkEncFrames();
        // Five frames short of a full chunk, so that the length has to be rounded up: with 104 mel
        // frames, 99 are valid and (99 + 7) / 8 is still 13.
        const std::int64_t valid = config.chunkMelFrames() - 5;
        // Frames 0 to 4 give silence, 1, 2, silence, 4. Since 3 and 8 share no factor, the pattern
        // repeats only after 24 frames, so rows shifted by one encoder frame would not match:
        // frame 1 speaks and frame 9 is silent.
        const auto chunk = melChunk(config.chunkMelFrames(), [](std::int64_t t) {
            return t % 3 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(t % 8));
        });
        const auto state = stateWith(config, 3, 2);
        // The second pass takes whatever path the first one left behind. After a refusal the
        // results must be the same without the offered buffers.
        for (int run = 0; run < 2; ++run) {
            const auto output = models.run(chunk, valid, state);
            EXPECT_EQ(output.chunkLength, (valid + 7) / 8);
            ASSERT_EQ(output.chunkEmbeddings.size(), static_cast<std::size_t>(E * D));
            // Embedding dimension 64 j + p: bands 2p and 2p + 1 of the frame's mel frame j.
            EXPECT_FLOAT_EQ(output.chunkEmbeddings[64 * 1 + (1 * 16 + 8) / 2], 10.0f - 16.0f);
            // The trimmed model returns only the rows in use, 3 from the cache, 2 from the FIFO
            // and the chunk's E. The others return the full packed length. The size is asserted
            // first because rowsOf would otherwise read past the end.
            ASSERT_EQ(output.predictions.size(),
                      static_cast<std::size_t>(
                          (c.options.trimmedRows ? 5 + E : config.packedFrames()) * 8));
            // Cache rows speak as speaker 5, FIFO rows are silent.
            EXPECT_EQ(rowsOf(output.predictions, 0, 1), expect(5));
            // Each packed row has eight high-resolution rows, so 8 * 2 + 7 = 23 is the last one of
            // the third and final cache row. Row 3 of the predictions, checked next, is the first
            // FIFO row.
            EXPECT_EQ(rowsOf(output.highResPredictions, 8 * 2 + 7, 1), expect(5));
            EXPECT_EQ(rowsOf(output.predictions, 3, 1), expect(std::nullopt));
            // Each chunk frame's 10 ms rows carry its own mel frames.
            for (std::int64_t t = 0; t < E * 8; ++t) {
                const auto expected =
                    t % 3 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(t % 8));
                ASSERT_EQ(rowsOf(output.highResPredictions, 8 * 5 + t, 1), expect(expected)) << t;
            }
        }
        EXPECT_EQ(warningsAboutBackings(), c.warnings);
        // Kept in a local so that the reference to the last call's inputs stays valid through the
        // checks below.
        const auto calls = log->calls();
        const auto& last = calls.back().inputs;
        // The graph is given the mel length as it was passed in, not the rounded encoder length.
        // The log holds inputs as floats, hence the float comparisons.
        EXPECT_EQ(last.at("chunk_lengths").at(0), static_cast<float>(valid));
        EXPECT_EQ(last.at("spkcache_lengths").at(0), 3.0f);
        EXPECT_EQ(last.at("fifo_lengths").at(0), 2.0f);
        EXPECT_EQ(last.at("spkcache"), state.spkcache);
        EXPECT_EQ(last.at("fifo"), state.fifo);
    }
}

TEST_F(Nemotron3ModelsTest, ChunkLengthsRoundUpToEncoderFrames) {
    const auto models = localModel(Nemotron3Config::fast());
    const Nemotron3StreamingState state(Nemotron3Config::fast());
    const std::vector<float> chunk(104 * 128, 0.0f);
    // The length is (mel + 7) / 8: 104 gives 111 / 8 = 13, 105 gives 112 / 8 = 14, and 0 stays 0.
    // The first pair is spelled out because the type of the list is deduced from it.
    for (const auto& [mel, encoder] : {std::pair{100, 13}, {104, 13}, {105, 14}, {0, 0}, {1, 1}}) {
        EXPECT_EQ(models.run(chunk, mel, state).chunkLength, encoder) << mel;
    }
}

TEST_F(Nemotron3ModelsTest, AnOutputTheModelDidNotGiveIsNeverReadFromItsBuffer) {
    // The model declares no embeddings: its buffer is refused, the run retried without
    // buffers, and the embeddings are missing rather than the buffer's zeros.
    const auto models = localModel(Nemotron3Config::fast(), {.withoutEmbeddings = true});
    const Nemotron3StreamingState state(Nemotron3Config::fast());
    const std::vector<float> chunk(104 * 128, 0.0f);
    // The second run shows that giving up the buffers does not hide the missing output: it throws
    // the same error, and the refusal is still logged only once.
    for (int run = 0; run < 2; ++run) {
        try {
            models.run(chunk, 104, state);
            ADD_FAILURE() << "missing embeddings were read";
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::inferenceFailed);
            EXPECT_STREQ(error.what(),
                         "Nemotron 3 diarization inference failed: Missing "
                         "chunk_pre_encode_embs output");
        }
    }
    EXPECT_EQ(warningsAboutBackings(), 1);
}

TEST_F(Nemotron3ModelsTest, SplitRunsProjectPackAndMaskTheRows) {
    const auto config = *Nemotron3Config::preset("fast32-split");
    const auto models = localModel(config);
    ASSERT_TRUE(models.preEncodeProjection().has_value());
    EXPECT_EQ(models.preEncodeProjection()->size(), 1024u * 512u);
    // Every frame speaks and the speaker changes every second frame, so one encoder frame holds
    // four speakers: frames 0 to 7 give 0, 0, 1, 1, 2, 2, 3, 3. A mix-up inside a row would show.
    const auto chunk = melChunk(config.chunkMelFrames(), [](std::int64_t t) {
        return std::optional<int>(static_cast<int>((t / 2) % 8));
    });
    // Ten cache rows, five FIFO rows and the 13 valid rows of the chunk make the 28 used rows that
    // the checks below rely on.
    const auto state = stateWith(config, 10, 5);
    const auto output = models.runSplit(chunk, 104, state);

    EXPECT_EQ(output.chunkLength, 13);
    // All 36 rows of the product, the valid 13 and the rest alike.
    ASSERT_EQ(output.chunkEmbeddings.size(), 36u * 512u);
    // The first row, the last valid one and the last of all. For row 12 the mel frame is 99, its
    // speaker (99 / 2) % 8 = 1 and its band 24, so the value is at 12 * 512 + 3 * 64 + 12 = 6348.
    for (const std::int64_t row : {0, 12, 35}) {
        const std::int64_t melFrame = row * 8 + 3;
        const int band = static_cast<int>((melFrame / 2) % 8) * 16 + 8;
        EXPECT_FLOAT_EQ(
            output.chunkEmbeddings[static_cast<std::size_t>(row * D + 3 * 64 + band / 2)],
            10.0f - 16.0f);
    }
    // Copied out now, because the monolithic run further down adds its own call to the same log.
    const auto call = log->calls().back().inputs;
    const auto& packed = call.at("packed");
    ASSERT_EQ(packed.size(), 340u * 512u);
    // The used rows are packed without gaps: cache in 0 to 9, FIFO in 10 to 14, valid chunk rows
    // in 15 to 27. Unused capacity in the state's buffers is not carried over, and the chunk rows
    // past the valid 13 are left out although they were computed.
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + 10 * D, state.spkcache.begin()));
    EXPECT_TRUE(std::equal(packed.begin() + 10 * D, packed.begin() + 15 * D, state.fifo.begin()));
    EXPECT_TRUE(std::equal(packed.begin() + 15 * D, packed.begin() + 28 * D,
                           output.chunkEmbeddings.begin()));
    EXPECT_TRUE(std::all_of(packed.begin() + 28 * D, packed.end(), [](float v) { return v == 0; }));
    const auto& bias = call.at("attn_bias");
    const auto& mask = call.at("output_mask");
    // Bias and mask must switch at the same row, 28. Used rows get a bias of 0 and a mask of 1,
    // and the padding gets -30000 and 0.
    for (std::size_t r = 0; r < 340; ++r) {
        EXPECT_EQ(bias[r], r < 28 ? 0.0f : -30000.0f) << r;
        EXPECT_EQ(mask[r], r < 28 ? 1.0f : 0.0f) << r;
    }
    // The chunk's rows read back their mel frames; rows after the valid ones are zero.
    for (std::int64_t t = 0; t < 13 * 8; ++t) {
        ASSERT_EQ(rowsOf(output.highResPredictions, 15 * 8 + t, 1),
                  probabilitiesOf(static_cast<int>((t / 2) % 8)))
            << t;
    }
    // Row 28 is the first one past the used rows, where the output mask is 0.
    EXPECT_EQ(rowsOf(output.predictions, 28, 1), std::vector<float>(8, 0.0f));

    // The monolithic graph of the same geometry sees the same rows.
    auto monolithicConfig = config;
    monolithicConfig.splitGraph = false;
    // A name of its own keeps localModel from writing over the split model in the shared folder.
    monolithicConfig.modelFileName = "Monolithic.mlmodelc";
    const auto monolithic = localModel(monolithicConfig);
    const auto same = monolithic.run(chunk, 104, state);
    EXPECT_EQ(same.chunkEmbeddings, output.chunkEmbeddings);
    // Only the 28 used rows are compared. Beyond them the split graph's mask gives zeros, while
    // the monolithic graph may still return values for the chunk's remaining frames.
    EXPECT_EQ(rowsOf(same.highResPredictions, 0, 28 * 8),
              rowsOf(output.highResPredictions, 0, 28 * 8));
}

TEST_F(Nemotron3ModelsTest, RunsRefuseWhatWouldReadPastTheirInputs) {
    const auto split = localModel(*Nemotron3Config::preset("fast32-split"));
    const Nemotron3StreamingState state(*Nemotron3Config::preset("fast32-split"));
    // Runs the call and requires an invalidState error whose message contains the detail. Any
    // other exception type escapes and fails the test.
    const auto expectInvalid = [](auto run, const std::string& detail) {
        try {
            run();
            ADD_FAILURE() << "accepted: " << detail;
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::invalidState) << detail;
            EXPECT_NE(std::string(error.what()).find(detail), std::string::npos) << error.what();
        }
    };
    const std::vector<float> full(288 * 128, 0.0f);
    // A single value short of the 288 * 128 = 36864 that this configuration needs.
    const std::vector<float> shorter(288 * 128 - 1, 0.0f);
    expectInvalid([&] { split.runSplit(shorter, 104, state); },
                  "runSplit needs 36864 chunk values");
    // The chunk holds 288 mel frames, so 289 is the first length past its end.
    expectInvalid([&] { split.runSplit(full, 289, state); }, "chunk length of 289");
    expectInvalid([&] { split.runSplit(full, -1, state); }, "chunk length of -1");
    // A copy is damaged, so the valid state stays usable. Only the length is changed and the
    // buffers are untouched, which means the refusal must come from comparing the length with the
    // capacity.
    auto damaged = state;
    damaged.spkcacheLength = 265;
    expectInvalid([&] { split.runSplit(full, 104, damaged); }, "does not fit");

    const auto monolithic = localModel(Nemotron3Config::fast());
    const Nemotron3StreamingState fastState(Nemotron3Config::fast());
    expectInvalid([&] { monolithic.runSplit(full, 104, fastState); },
                  "runSplit called on a non-split configuration");
    damaged = fastState;
    damaged.fifoLength = -1;
    // The chunk is longer than the fast configuration needs, which leaves the negative FIFO length
    // as the reason for the error.
    expectInvalid([&] { monolithic.run(full, 104, damaged); }, "does not fit");
}

TEST_F(Nemotron3ModelsTest, SideWeightsAreCheckedByTheirSize) {
    const auto config = *Nemotron3Config::preset("c128-split");
    writeNemotron3Model(folder, config);
    writeNemotron3SideWeights(folder);
    const auto silence = folder / "learnable_sil_emb.bin";
    const auto projection = folder / "pre_encode_proj_t.bin";
    // Gives the message of a failed load, or an empty string when the load succeeds, so one
    // comparison covers both outcomes.
    const auto loadError = [&]() -> std::string {
        try {
            Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly);
            return "";
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::modelLoadFailed);
            return error.what();
        }
    };
    const std::string prefix = "Failed to load Nemotron 3 diarization model: ";
    const std::string splitMessage = prefix +
                                     "Split-graph mode requires pre_encode_proj_t.bin "
                                     "([1024,512] fp32) in " +
                                     folder.string();
    // 512 floats take 2048 bytes. One or three extra bytes do not make up another float and are
    // ignored, while the 2044 bytes tried afterwards hold only 511 floats and are refused.
    for (const std::size_t bytes : {2048u, 2049u, 2051u}) {
        platform::files::writeAtomically(
            silence, silenceEmbeddingBytes() + std::string(bytes - 2048, '\x7f'));
        EXPECT_EQ(loadError(), "") << bytes;
    }
    platform::files::writeAtomically(silence, silenceEmbeddingBytes().substr(0, 2044));
    EXPECT_EQ(loadError(), prefix + "learnable_sil_emb.bin has 511 floats, expected 512");
    platform::files::removeItem(silence);
    EXPECT_EQ(loadError(), prefix + "Missing learnable_sil_emb.bin in " + folder.string());
    // Put back so that the loads that follow can fail only because of the projection.
    platform::files::writeAtomically(silence, silenceEmbeddingBytes());

    // Random bytes of the right size load; a byte short or long does not.
    std::string random(2097152, '\0');
    // A fixed mixing of the index, so the bytes look random but are the same on every run. The
    // size is 1024 * 512 floats of four bytes, 2097152 in all.
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    platform::files::writeAtomically(projection, random);
    EXPECT_EQ(loadError(), "");
    // One whole float too few and one too many. The minimum keeps substr within the source, and
    // the longer file gets its last four bytes from the padding.
    for (const std::size_t bytes : {2097148u, 2097156u}) {
        platform::files::writeAtomically(
            projection, random.substr(0, std::min<std::size_t>(bytes, random.size())) +
                            std::string(bytes > random.size() ? 4 : 0, 'x'));
        EXPECT_EQ(loadError(), splitMessage) << bytes;
    }
    // A missing file gives the same message as one of the wrong size. It stays missing for the
    // monolithic load below.
    platform::files::removeItem(projection);
    EXPECT_EQ(loadError(), splitMessage);

    // A monolithic graph neither needs nor reads the projection.
    writeNemotron3Model(folder, Nemotron3Config::fast());
    EXPECT_NO_THROW(
        Nemotron3Models::load(Nemotron3Config::fast(), folder, MLComputeUnits::cpuOnly));
}

TEST_F(Nemotron3ModelsTest, APackageAloneIsCompiledForTheLoadAndNothingIsLeftBesideIt) {
    const auto config = Nemotron3Config::fast();
    // The last argument writes the model as an uncompiled package, so each load has to compile it
    // first.
    writeNemotron3Model(folder, config, {.log = log}, true);
    writeNemotron3SideWeights(folder);
    const auto before = platform::files::contentsOfDirectory(folder);
    for (int load = 0; load < 2; ++load) {
        const auto models = Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly);
        models.run(std::vector<float>(104 * 128, 0.0f), 104, Nemotron3StreamingState(config));
    }
    // One call for each of the two loads shows that the compiled model really ran and reported to
    // the fixture's log.
    EXPECT_EQ(log->calls().size(), 2u);
    auto after = platform::files::contentsOfDirectory(folder);
    // Both listings are sorted, so the comparison does not depend on the order in which the
    // directory is read.
    std::sort(after.begin(), after.end());
    auto expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);

    platform::files::removeItem(folder / "Nemotron3Diarizer_fast.mlpackage");
    try {
        Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly);
        ADD_FAILURE() << "loaded without a model";
    } catch (const Nemotron3Error& error) {
        EXPECT_STREQ(error.what(), ("Failed to load Nemotron 3 diarization model: Neither "
                                    "Nemotron3Diarizer_fast.mlmodelc nor its .mlpackage found at " +
                                    folder.string())
                                       .c_str());
    }
}

TEST_F(Nemotron3ModelsTest, BundlesRefuseConfigurationsTheirBuffersCannotHold) {
    auto config = Nemotron3Config::fast();
    writeNemotron3Model(folder, config);
    writeNemotron3SideWeights(folder);
    // A model from a valid load, so that the constructor calls below can object only to the
    // configuration or to the embedding's size.
    const auto model = Nemotron3Models::load(config, folder, MLComputeUnits::cpuOnly).model();
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs a single one.
    for (const auto change :
         {+[](Nemotron3Config& c) { c.chunkLen = 0; }, +[](Nemotron3Config& c) { c.fifoLen = -4; },
          +[](Nemotron3Config& c) { c.spkcacheLen = 2'000'000'000; }}) {
        auto bad = config;
        change(bad);
        EXPECT_THROW(Nemotron3Models(bad, model, std::vector<float>(512), std::nullopt, 0),
                     Nemotron3Error);
        // The changed configuration keeps the model's file name, so the files are there to be
        // found and the sizes alone are at fault.
        EXPECT_THROW(Nemotron3Models::load(bad, folder), Nemotron3Error);
    }
    EXPECT_THROW(Nemotron3Models(config, model, std::vector<float>(511), std::nullopt, 0),
                 Nemotron3Error);
}

TEST_F(Nemotron3ModelsTest, ArraysReadBackDenseWhateverTheirLayout) {
    // Float16 [1, 317, 8] with rows 16 apart: 2,536 values, the gaps skipped.
    auto padded = MLMultiArray::make({1, 317, 16}, MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < padded->count(); ++i) {
        // The first eight of every sixteen values hold their own position in the dense result, and
        // the rest hold -1. Value 17 is row 1, column 1, so it stores 1 * 8 + 1 = 9. A -1 in the
        // result would mean that a gap was read.
        padded->setValue(i, static_cast<double>(i % 16 < 8 ? (i / 16) * 8 + i % 16 : -1));
    }
    const auto view = MLMultiArray::view(*padded, 0, {1, 317, 8}, {317 * 16, 16, 1});
    std::vector<float> expected(2536);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Float16 holds every whole number only up to 2048, and the values run to 2535, so the
        // expected ones must go through the same rounding.
        expected[i] = platform::dsp::halfToFloat(platform::dsp::floatToHalf(static_cast<float>(i)));
    }
    EXPECT_EQ(outputs::floats(*view), expected);

    // Float32 the same way, densely packed, and as a strided matrix with a leading
    // dimension above 1 (read element by element).
    auto wide = MLMultiArray::make({2, 3, 4}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < wide->count(); ++i) {
        wide->setValue(i, static_cast<double>(i));
    }
    std::vector<float> dense(24);
    std::iota(dense.begin(), dense.end(), 0.0f);
    EXPECT_EQ(outputs::floats(*wide), dense);
    // Starts at element 1 and takes every second value. The last index (1, 2, 1) lands on 1 + 12 +
    // 8 + 2 = 23.
    const auto strided = MLMultiArray::view(*wide, 1, {2, 3, 2}, {12, 4, 2});
    EXPECT_EQ(outputs::floats(*strided),
              (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    // The same first block read with rows and columns swapped: neighbours in a row are 4 apart in
    // memory, so the first row is 0, 4, 8. The result follows the view's shape, not the order in
    // memory.
    const auto columns = MLMultiArray::view(*wide, 0, {1, 4, 3}, {24, 1, 4});
    EXPECT_EQ(outputs::floats(*columns),
              (std::vector<float>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));

    auto integers = MLMultiArray::make({3}, MLMultiArrayDataType::int32);
    integers->setValue(std::int64_t{2}, 7);
    // Only element 2 was set, so the zeros come from a new array starting out cleared.
    EXPECT_EQ(outputs::floats(*integers), (std::vector<float>{0, 0, 7}));
    EXPECT_TRUE(
        outputs::floats(*MLMultiArray::make({1, 0, 8}, MLMultiArrayDataType::float16)).empty());
}

TEST_F(Nemotron3ModelsTest, TheHubLoadFetchesTheModelAndSideFilesThenMarksTheFolder) {
    const auto config = *Nemotron3Config::preset("fast32-split");
    publishRepository(config);
    ProgressLog progress;
    const auto loaded = Nemotron3Models::loadFromHuggingFace(
        config, std::nullopt, MLComputeUnits::cpuOnly, progress.handler());
    EXPECT_TRUE(loaded.preEncodeProjection().has_value());
    EXPECT_FALSE(progress.values.empty());
    EXPECT_TRUE(
        loggedModels("Downloading split/Nemotron3Diarizer_s32_split.mlmodelc from "
                     "Brintel/nemotron-3-diarization-coreml..."));
    EXPECT_EQ(repoFolder().filename(), "nemotron-3-diarization");
    EXPECT_EQ(platform::files::readContents(repoFolder() / ".sonavex-nemotron3-weights"),
              "ga-2026-09-23\n");
    EXPECT_TRUE(fs::exists(repoFolder() / "learnable_sil_emb.bin"));
    EXPECT_TRUE(fs::exists(repoFolder() / "pre_encode_proj_t.bin"));
    EXPECT_FALSE(fs::exists(repoFolder() / "README.md"));
    EXPECT_FALSE(fs::exists(repoFolder() / "split/Nemotron3Diarizer_c256_split.mlmodelc"));

    // Everything in place: no request at all.
    const auto requests = hub.requests().size();
    // Naming the models folder explicitly leads to the same cache as the default did, which is why
    // the request count can stay the same.
    Nemotron3Models::loadFromHuggingFace(config, models(), MLComputeUnits::cpuOnly);
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(Nemotron3ModelsTest, ALoadFromADamagedCacheFetchesTheFolderAgainOnce) {
    const auto config = Nemotron3Config::fast();
    publishRepository(config);
    Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    const std::string model = config.hubSubdirectory() + "/" + config.modelFileName;
    // The file stays in place with bad contents, so a check for presence alone would accept the
    // cache. The damage shows only when the model is loaded.
    platform::files::writeAtomically(repoFolder() / model / "coremldata.bin", "\x01\x02garbage");

    const auto loaded =
        Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    EXPECT_TRUE(loaded.model());
    // One request from the first load and one from the repair. More would mean that the repair was
    // repeated.
    EXPECT_EQ(requestPaths(model + "/coremldata.bin").size(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
    // The repair deletes the whole folder, marker included, so the marker has to be written again.
    EXPECT_EQ(platform::files::readContents(repoFolder() / ".sonavex-nemotron3-weights"),
              "ga-2026-09-23\n");
}

TEST_F(Nemotron3ModelsTest, AMissingSideFileAloneIsFetchedWithoutProgress) {
    const auto config = Nemotron3Config::fast();
    publishRepository(config);
    Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    // A monolithic load needs no projection.
    EXPECT_FALSE(fs::exists(repoFolder() / "pre_encode_proj_t.bin"));
    EXPECT_TRUE(requestPaths("pre_encode_proj_t.bin").empty());

    platform::files::removeItem(repoFolder() / "learnable_sil_emb.bin");
    // Counts only requests for file contents, so a listing of the repository would not upset the
    // comparison.
    const auto before = requestPaths("/resolve/").size();
    ProgressLog progress;
    Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly,
                                         progress.handler());
    const auto fetched = requestPaths("/resolve/");
    ASSERT_EQ(fetched.size(), before + 1);
    EXPECT_TRUE(fetched.back().ends_with("/learnable_sil_emb.bin"));
    EXPECT_TRUE(progress.values.empty());
    EXPECT_FALSE(fs::exists(repoFolder() / "README.md"));
}

TEST_F(Nemotron3ModelsTest, TheWeightsMarkerKeepsOrThrowsAwayTheCache) {
    const auto config = Nemotron3Config::fast();
    publishRepository(config);
    const auto marker = repoFolder() / ".sonavex-nemotron3-weights";
    // Rebuilds the folder with one ordinary file and the given marker, or none, then reports
    // whether that file survives. The old marker is removed first because a kept folder still
    // holds the one from the previous call.
    const auto keepsFolder = [&](const std::optional<std::string>& contents) {
        platform::files::createDirectory(repoFolder());
        platform::files::writeAtomically(repoFolder() / "keep", "x");
        platform::files::removeItemIfPresent(marker);
        if (contents) {
            platform::files::writeAtomically(marker, *contents);
        }
        sonavex::Nemotron3ModelCache::discardStaleCache(repoFolder());
        return fs::exists(repoFolder() / "keep");
    };
    // Blanks and line breaks around the marker's text do not count as a difference. This case
    // comes first because the check after it needs a log without any replacement message.
    EXPECT_TRUE(keepsFolder(" \n ga-2026-09-23\n\n"));
    EXPECT_FALSE(loggedModels("Cached Nemotron 3 models are from"));
    EXPECT_FALSE(keepsFolder("ga-2026-01-01\n"));
    EXPECT_FALSE(fs::exists(repoFolder()));
    EXPECT_TRUE(loggedModels(
        "Cached Nemotron 3 models are from ga-2026-01-01; replacing with ga-2026-09-23."));
    // An existing folder without a marker counts as stale too.
    EXPECT_FALSE(keepsFolder(std::nullopt));
    EXPECT_TRUE(loggedModels(
        "Cached Nemotron 3 models are from an earlier release; replacing with ga-2026-09-23."));
    // Bytes that are not valid UTF-8 are treated like any other wrong marker: the folder goes and
    // no error is raised.
    EXPECT_FALSE(keepsFolder(std::string("\xff\xfe", 2)));
    // A missing folder is left alone, and the load fetches everything.
    EXPECT_NO_THROW(sonavex::Nemotron3ModelCache::discardStaleCache(repoFolder()));

    // A stale cache is replaced by a load.
    Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    platform::files::writeAtomically(marker, "old");
    const auto before = requestPaths("/resolve/").size();
    Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    // The model files were complete, so the new downloads can only come from the marker not
    // matching.
    EXPECT_GT(requestPaths("/resolve/").size(), before);
    EXPECT_EQ(platform::files::readContents(marker), "ga-2026-09-23\n");
}

TEST_F(Nemotron3ModelsTest, OfflineAMissingModelFailsAndNoMarkerIsWritten) {
    const auto config = Nemotron3Config::fast();
    publishRepository(config);
    sonavex::ModelHub::setOfflineMode(true);
    // The expectation does not end the test when it fails, so the offline switch, which is shared
    // by the whole process, is always turned back below. An ASSERT here could leave later tests
    // offline.
    EXPECT_THROW(
        Nemotron3Models::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly),
        sonavex::DownloadError);
    sonavex::ModelHub::setOfflineMode(false);
    // A marker written after a failed load would make an empty or partial folder pass as current
    // the next time.
    EXPECT_FALSE(fs::exists(repoFolder() / ".sonavex-nemotron3-weights"));
    EXPECT_TRUE(hub.requests().empty());
}
