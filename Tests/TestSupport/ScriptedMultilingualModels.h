#pragma once

// Programmatic stand-ins for the multilingual streaming transducer's models, honouring their
// tensor contracts (names, shapes, element types, optional outputs), and a writer that lays out
// a variant folder of them. What they saw shows in their outputs and their logs:
//   - encoder frame t (column t of "encoded", row t of "encoder_proj") holds t in feature 0,
//     the chunk's frame count in feature 1, the loudest mel value of the frame's own 8 mel
//     columns in feature 2, the cache depth (the fed "cache_len" less one: chunks seen since
//     the caches were zeroed) in feature 3 and the prompt id in feature 4;
//   - the prediction network's "decoder_out" holds the token it was fed in element 0 and the
//     steps of its state after it (element 0 of "h_in" plus one) in element 1; "h_out" is
//     "h_in" plus one everywhere and "c_out" holds the token fed;
//   - every joint answers a script that sees the frame and the token and state steps the same
//     way, whichever decode path asks, with logits of 1 at the answer's token and 0 elsewhere.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CallLog.h"
#include "TestSupport/PredictionGate.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace testsupport::multilingual {

using parakeet::JointAnswer;
using parakeet::JointQuery;
using parakeet::JointScript;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

// The sizes a scripted model set is built for. The defaults are small (so that tests and their
// caches stay cheap) but keep the real chunk geometry: 112 new mel frames of 128 bands behind
// 9 carried ones, 14 encoder frames a chunk, a [2, 1, 640] decoder state.
struct MultilingualGeometry {
    int melFeatures = 128;
    int chunkMelFrames = 112;
    int totalMelFrames = 121;
    int encoderDim = 8;
    int encoderFrames = 14;
    MLShape cacheChannelShape{1, 2, 4, 8};
    MLShape cacheTimeShape{1, 2, 8, 2};
    int decoderLayers = 2;
    // The blank id; the logits have blank + 1 classes.
    int blank = 16;
};

// The real models' sizes: caches [1, 24, 56, 1024] and [1, 24, 1024, 8], 1,024 encoder
// features, the blank 13087.
MultilingualGeometry realGeometry();

// What the encoder was given at one call.
struct EncoderCall {
    // Chunks seen since the caches were zeroed: the fed "cache_len" less one.
    int window = 0;
    int prompt = 0;
    MLShape melShape{};
    // "mel" as fed, band by band: element m × frames + t is band m of column t.
    std::vector<float> mel{};
    std::int64_t melLength = 0;
    // Element 0 of the time cache it was given (or of its state's time buffer): how many
    // chunks that cache has been carried through.
    double timeCache = 0;
    // Whether "cache_channel" and "cache_time" came as inputs.
    bool cachesFed = false;
    // Whether it ran with a model state.
    bool withState = false;
};

using EncoderLog = CallLog<EncoderCall>;

struct EncoderOptions {
    // Keeps its channel and time caches in model state ("cache_channel", "cache_time") and takes
    // only "cache_len" of them as input.
    bool stateful = false;
    // Also returns "encoder_proj" [1, frames, 640].
    bool projected = false;
    // Outputs neither declared nor returned.
    std::set<std::string> omittedOutputs{};
    // Every prediction throws.
    bool fails = false;
    // The first prediction of this window (fed "cache_len" less one) throws; later ones run.
    std::optional<int> failsOnceAtWindow{};
    // Predictions of this window wait on the gate until the test opens it.
    std::shared_ptr<testsupport::PredictionGate> gate{};
    int gatedWindow = -1;
    // Called at every prediction before it answers: a test's clock advanced by the encoder.
    std::function<void()> onPrediction{};
    std::shared_ptr<EncoderLog> log{};
};

// "mel" [1, melFeatures, totalMelFrames], "mel_length" [1] int32, "cache_channel", "cache_time"
// (stateless only), "cache_len" [1] int32 and "prompt_id" [1] int32 to "encoded" [1,
// encoderDim, encoderFrames], optionally "encoder_proj", and "cache_channel_out" (handed back),
// "cache_time_out" (plus one in element 0) and "cache_len_out" (plus one); a stateful encoder
// returns only "cache_len_out" of the caches.
ProgrammaticModel scriptedMultilingualEncoder(const MultilingualGeometry& geometry,
                                              EncoderOptions options = {});

// One call of a decode model: which model (its bundle stem), and what it saw. A call of the
// bare prediction network has frame -1; the batched joint logs one entry per row of its batch,
// all with the call's index.
struct DecodeCall {
    std::string model;
    JointQuery query{};
};

using DecodeLog = CallLog<DecodeCall>;

struct DecodeModelOptions {
    // None answers blank everywhere.
    JointScript script{};
    std::set<std::string> omittedOutputs{};
    bool fails = false;
    std::shared_ptr<DecodeLog> log{};
};

// "decoder": "token" [1, 1] int32, "token_length" [1] int32, "h_in", "c_in" [layers, 1, 640] to
// "decoder_out" [1, 640, 1], "h_out", "c_out".
ProgrammaticModel scriptedMultilingualDecoder(const MultilingualGeometry& geometry,
                                              DecodeModelOptions options = {});

// "joint": "encoder" [1, encoderDim, 1] and "decoder" [1, 640, 1] to "logits" [1, 1, 1, V].
ProgrammaticModel scriptedMultilingualJoint(const MultilingualGeometry& geometry,
                                            DecodeModelOptions options = {});

// B1 "decoder_joint": "token", "token_length", "h_in", "c_in" and "encoder" [1, encoderDim, 1]
// to "logits" [1, 1, 1, V], "h_out", "c_out".
ProgrammaticModel scriptedDecoderJoint(const MultilingualGeometry& geometry,
                                       DecodeModelOptions options = {});

// B2 "decoder_joint_argmax": as B1, answering "token_id" [1, 1, 1] int32 instead of logits.
ProgrammaticModel scriptedDecoderJointArgmax(const MultilingualGeometry& geometry,
                                             DecodeModelOptions options = {});

// B3 "decoder_joint_noencproj": as B1 over the projected frame "encoder_proj" [1, 1, 640].
ProgrammaticModel scriptedDecoderJointNoEncProj(const MultilingualGeometry& geometry,
                                                DecodeModelOptions options = {});

// The batched joint "joint_noencproj_batched": "encoder_proj" (declared `projShape`, [1, K,
// 640]) and "decoder" [1, 640, 1] to "logits" [1, K, 1, V], one row per projected frame, in
// half precision when asked.
ProgrammaticModel scriptedJointNoEncProjBatched(const MultilingualGeometry& geometry,
                                                MLShape projShape, DecodeModelOptions options = {},
                                                bool float16Logits = false);

enum class AssetForm { compiled, package };

// Token ids of the default vocabulary: word pieces, the language tags <fr>, <en>, <de>, and the
// blank of the geometry.
inline constexpr int bonjourToken = 1;
inline constexpr int helloToken = 2;
inline constexpr int frTag = 10;
inline constexpr int enTag = 11;
inline constexpr int deTag = 12;

struct MultilingualVariantOptions {
    MultilingualGeometry geometry{};
    // Model bundle stems ("encoder", "decoder", "joint", "decoder_joint", "decoder_joint_argmax",
    // "decoder_joint_noencproj", "joint_noencproj_batched") and how each is written.
    std::map<std::string, AssetForm> assets = {{"encoder", AssetForm::compiled},
                                               {"decoder", AssetForm::compiled},
                                               {"joint", AssetForm::compiled}};
    EncoderOptions encoder{};
    // Script and log shared by every decode model.
    DecodeModelOptions decode{};
    // Per model stem: outputs it neither declares nor returns, and whether it fails.
    std::map<std::string, std::set<std::string>> omittedOutputs{};
    std::set<std::string> failing{};
    // The batched joint's declared "encoder_proj" shape.
    MLShape batchedProjShape{1, 8, 640};
    bool batchedFloat16Logits = false;
    // "metadata.json" as written; none writes the geometry's with the prompts and tags below.
    std::optional<std::string> metadata{};
    std::map<std::string, int> prompts = {{"auto", 101}, {"en-US", 1}, {"fr", 9}, {"de", 4}};
    std::vector<int> langTagTokenIds = {frTag, enTag, deTag};
    // "tokenizer.json": none writes the default vocabulary with its tags.
    std::optional<std::map<int, std::string>> vocabulary{};
    // Files left out ("metadata.json", "tokenizer.json").
    std::set<std::string> omittedFiles{};
};

// The metadata of a geometry with a prompt table and tag ids, as "metadata.json" holds it.
std::string multilingualMetadataJson(const MultilingualGeometry& geometry,
                                     const std::map<std::string, int>& prompts,
                                     const std::vector<int>& langTagTokenIds);

std::map<int, std::string> defaultMultilingualVocabulary(int blank);

// Writes a variant folder: the chosen model bundles as compiled folders or packages, each
// naming a scripted model registered under a name unique to the folder and model (so that a
// folder written again replaces its models), "metadata.json" and "tokenizer.json".
void writeMultilingualVariant(const std::filesystem::path& folder,
                              const MultilingualVariantOptions& options);

}  // namespace testsupport::multilingual
