// Speculative blank decoding of one multilingual chunk over a recognizer's decode context, on
// encoder outputs the tests make: windows over K and hit positions (rows past a short window
// answer a lure that must never be read), the drain of a hit frame on each arrangement, the same
// tokens as the per-frame decoding, the bias before the blank test, logits in float16 and with
// strides, the batch kept per K, and what is refused.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankWindowDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualDecodeHarness.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"
#include "TestSupport/ScriptedParakeetModels.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace ml = testsupport::multilingual;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Lies just outside the 1 to 6 that tokenFor gives, so a 7 among the emitted tokens can only have
// come from a row without a frame.
constexpr int lure = 7;

// The token a hit frame emits: distinct per frame, never a tag, the lure or the blank.
int tokenFor(int frame) {
    // Tokens repeat every six frames: 5 gives 6, 13 gives 2, but 1 and 7 both give 2. Because
    // hitsOn answers blank to a frame whose token was the last one fed, two successive hits must
    // not lie a multiple of six apart, or the second would stay silent.
    return 1 + frame % 6;
}

// Each frame of `hits` emits its token once, then blank; zero rows of a batch (no frame count
// in feature 1) answer the lure, which only a read past the window could emit.
ml::JointScript hitsOn(std::set<int> hits) {
    // The set is captured by value, as the script is stored in the model and called long after the
    // argument is gone.
    return [hits](const ml::JointQuery& query) {
        // Must come before the hit test: a zero row also carries 0 as its frame, so with frame 0
        // among the hits it would pass for that frame.
        if (query.validFrames == 0) {
            return ml::JointAnswer{.token = lure};
        }
        // Once the frame's own token is fed back the answer turns to blank, which lets the drain
        // end after a single step.
        const bool hit = hits.contains(query.frame) && query.lastToken != tokenFor(query.frame);
        return ml::JointAnswer{.token = hit ? tokenFor(query.frame) : blank};
    };
}

// Runs the speculative decoder over one chunk with the harness's context, state and stream, and
// returns its window counters. Only the emission and decoder are made anew; tokens, timings and
// prediction state stay in the harness, so a second call goes on where the first stopped.
NemotronBlankWindowCounters speculate(Harness& harness,
                                      const NemotronFrameDecoder::EncoderFrames& frames) {
    NemotronTokenEmission emission(harness.stream, harness.bias.get(), *harness.tokenizer, 0);
    NemotronBlankWindowDecoder decoder(harness.context, harness.config, harness.bias.get(),
                                       emission);
    try {
        decoder.decodeFrames(frames, harness.state);
    } catch (...) {
        // Even when decoding breaks off, each window counted must have been filed as blank or as a
        // hit. The exception is passed on because the tests check its message.
        EXPECT_EQ(
            decoder.counters().specWindowsTotal,
            decoder.counters().specWindowsAllBlank + decoder.counters().specWindowsHitNonBlank);
        throw;
    }
    return decoder.counters();
}

// Builds the encoder outputs for one chunk. The projected frames carry their own index in feature
// 0 and the chunk's frame count in feature 1, which the scripts read back to tell which frame a
// row holds. Frames count from 0 in each chunk.
NemotronFrameDecoder::EncoderFrames chunkOf(std::int64_t frames) {
    return {.encoded = encoded(8, frames),
            .encoderProj = projected(frames),
            .numEncoderFrames = frames};
}

// The calls since the load, a window as "window@t/w" (its first frame, its real rows), the bare
// decoder of a window left out, other models as describe() gives them.
std::vector<std::string> windowsAndDrains(const Harness& harness) {
    // A batched joint call is logged as one record per row, all with the same callIndex. The first
    // record opens the entry with a count of 0 and each row holding a real frame adds one, so a K
    // of 4 on the last two of 14 frames becomes "window@12/2".
    std::vector<std::string> described;
    const auto all = harness.log->calls();
    int lastWindow = -1;
    // Starts after the calls already logged when loading ended, so only decoding is described.
    for (std::size_t i = harness.callsBefore; i < all.size(); ++i) {
        const auto& call = all[i];
        // The test looks at the record alone, so a decoder call made by a drain on the bare
        // networks is skipped too if its frame is -1; such a drain shows up by its "joint"
        // entries.
        if (call.model == "decoder" && call.query.frame == -1) {
            continue;
        }
        if (call.model != "joint_noencproj_batched") {
            described.push_back(describe(call));
            continue;
        }
        // A new callIndex means a new window. Its first row is a real frame, so that row's frame
        // is where the window starts.
        if (call.query.callIndex != lastWindow) {
            lastWindow = call.query.callIndex;
            described.push_back("window@" + std::to_string(call.query.frame) + "/0");
        }
        // Zero rows past the end of a short window are logged as well but don't count.
        if (call.query.validFrames != 0) {
            // Relies on the rows of one call following each other in the log, so that the last
            // entry is still the window they belong to.
            auto& entry = described.back();
            const auto slash = entry.find('/');
            entry =
                entry.substr(0, slash + 1) + std::to_string(std::stoi(entry.substr(slash + 1)) + 1);
        }
    }
    return described;
}

// Counts calls of the bare decoder, which windowsAndDrains hides. With a fused model doing the
// drains, these are the windows' predictions alone.
std::int64_t decoderCalls(const Harness& harness) {
    std::int64_t count = 0;
    const auto all = harness.log->calls();
    for (std::size_t i = harness.callsBefore; i < all.size(); ++i) {
        count += all[i].model == "decoder" ? 1 : 0;
    }
    return count;
}

// Writes model folders whose joints follow a script and log to a harness. Each test picks the
// drain models, K and defects it needs.
class NemotronBlankWindowDecoderTest : public MultilingualRecognizerFixture {
  protected:
    // The window needs the decoder and the batched joint, so these are added to whatever is asked
    // for; `stems` therefore names only the drain models. K becomes the row dimension of the
    // batched joint's input, and `omitted` lists, by model, the outputs to leave out. The log is
    // the harness's own, so it must be the harness the variant is then loaded into.
    fs::path variant(Harness& harness, std::set<std::string> stems, ml::JointScript script,
                     const std::string& name, std::int64_t k = 8,
                     std::map<std::string, std::set<std::string>> omitted = {},
                     bool float16Logits = false) {
        stems.insert({"encoder", "decoder", "joint_noencproj_batched"});
        return writeVariant({.assets = compiled(stems),
                             .decode = {.script = std::move(script), .log = harness.log},
                             .omittedOutputs = std::move(omitted),
                             .batchedProjShape = {1, k, 640},
                             .batchedFloat16Logits = float16Logits},
                            name);
    }

    // As a member it lasts for the whole test, so a value in the calling shell cannot change how
    // the decoder runs.
    const testsupport::ScopedEnvironmentVariable preallocation{"SONAVEX_DISABLE_TOKEN_PREALLOC",
                                                               std::nullopt};
};

// One chunk of `frames` frames decoded with windows of K rows. `calls` is in the form
// windowsAndDrains gives.
struct WindowCase {
    const char* name;
    std::int64_t k;
    std::int64_t frames;
    std::set<int> hits;
    std::vector<std::string> calls;
    // In the order total, all blank, hit; the last two add up to the first.
    NemotronBlankWindowCounters counters;
};

TEST_F(NemotronBlankWindowDecoderTest, WindowsSkipBlankFramesAndStartAfterEachHit) {
    // A hit ends its window, and the next one starts on the frame after it, not after the window.
    // With K 8 and hits on 5 and 13 of 14 frames, the first window covers 0 to 7 and stops at 5;
    // frames 6 and 7 are read again by the second, which covers 6 to 13. Its hit is on the last
    // frame, so no third window follows.
    const WindowCase cases[] = {
        {"all blank",
         4,
         14,
         {},
         {"window@0/4", "window@4/4", "window@8/4", "window@12/2"},
         {4, 4, 0}},
        {"a hit on the first frame",
         8,
         14,
         {0},
         {"window@0/8", "decoder_joint@0 fed 1 s2", "window@1/8", "window@9/5"},
         {3, 2, 1}},
        {"a hit inside and one on the chunk's last frame",
         8,
         14,
         {5, 13},
         {"window@0/8", "decoder_joint@5 fed 6 s2", "window@6/8", "decoder_joint@13 fed 2 s3"},
         {2, 0, 2}},
        {"a hit at a window's end",
         3,
         8,
         {2},
         {"window@0/3", "decoder_joint@2 fed 3 s2", "window@3/3", "window@6/2"},
         {3, 2, 1}},
        {"K of one",
         1,
         3,
         {1},
         {"window@0/1", "window@1/1", "decoder_joint@1 fed 2 s2", "window@2/1"},
         {3, 2, 1}},
        {"fewer frames than K", 16, 3, {2}, {"window@0/3", "decoder_joint@2 fed 3 s2"}, {1, 0, 1}},
    };
    // Each case gets its own harness, since state, stream and log would otherwise carry tokens and
    // calls over from the one before.
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.load(variant(harness, {"decoder_joint"}, hitsOn(c.hits), c.name, c.k));
        // The decoder takes its window width from this field, so the rest of the case means
        // nothing unless loading read it from the model's input shape.
        ASSERT_EQ(harness.context.models.jointNoEncProjBatchedK, c.k);
        const auto counters = speculate(harness, chunkOf(c.frames));
        EXPECT_EQ(windowsAndDrains(harness), c.calls);
        EXPECT_EQ(counters.specWindowsTotal, c.counters.specWindowsTotal);
        EXPECT_EQ(counters.specWindowsAllBlank, c.counters.specWindowsAllBlank);
        EXPECT_EQ(counters.specWindowsHitNonBlank, c.counters.specWindowsHitNonBlank);
        // One prediction-network call a window, repeated while nothing changes.
        EXPECT_EQ(decoderCalls(harness), c.counters.specWindowsTotal);
        std::vector<std::int64_t> tokens;
        // The set iterates in ascending order, which is the order of emission: hits on 5 and 13
        // give 6, then 2.
        for (const int frame : c.hits) {
            tokens.push_back(tokenFor(frame));
        }
        EXPECT_EQ(harness.state.newTokens, tokens);
        EXPECT_EQ(harness.stream.accumulatedTokenIds, tokens);
        ASSERT_EQ(harness.stream.accumulatedTokenTimings.size(), c.hits.size());
        // The all-blank case has no timing and no last hit to look at. A token starts at its frame
        // times 0.08 s, so frame 13 gives 1.04.
        if (!c.hits.empty()) {
            EXPECT_DOUBLE_EQ(harness.stream.accumulatedTokenTimings.back().startTime,
                             *c.hits.rbegin() * 0.08);
        }
        // Each hit's token pends with the window prediction's state; the drain's blank step
        // left the state alone.
        EXPECT_EQ(harness.state.currentToken, c.hits.empty() ? blank : tokenFor(*c.hits.rbegin()));
        // Element 0 counts the prediction steps kept. For hits on 5 and 13, the first window's
        // step makes 1 and is kept with token 6; the drain tries step 2 ("s2"), gets blank and
        // drops it. The second window then makes step 2, which is kept, and its drain tries step 3
        // ("s3"), leaving 2 in the state.
        EXPECT_EQ(harness.state.currentH->value(0), static_cast<double>(c.hits.size()));
    }
}

TEST_F(NemotronBlankWindowDecoderTest, NoFramesMakeNoCallAndCountNothing) {
    Harness harness;
    harness.load(variant(harness, {"decoder_joint"}, hitsOn({0}), "empty"));
    // Both arrays are left unset, yet nothing is refused: with no frames there is nothing to read.
    // The script would speak on frame 0, so a window run by mistake would also show up as a token.
    const auto counters = speculate(harness, {.numEncoderFrames = 0});
    EXPECT_EQ(harness.log->calls().size(), harness.callsBefore);
    EXPECT_EQ(counters.specWindowsTotal, 0);
    EXPECT_TRUE(harness.state.newTokens.empty());
}

// `models` are the drain models on offer, `drainModel` the one expected to be used. An empty
// `vocabularies` loads no bias.
struct DrainCase {
    const char* name;
    std::set<std::string> models;
    std::vector<std::vector<CustomVocabularyTerm>> vocabularies;
    std::string drainModel;
};

// Frame 0 speaks: a tag, a word and (fed the word) blank; frame 2 a word; frame 4 keeps
// answering its token, so the limit ends it; frame 5 answers a word once fed anything but it.
ml::JointScript speech() {
    // Over seven frames this gives 14 tokens: two on frame 0, one on frame 2, ten on frame 4 and
    // one on frame 5. Frames 1, 3 and 6 are blank.
    return [](const ml::JointQuery& query) {
        const auto answer = [](int token) { return ml::JointAnswer{.token = token}; };
        switch (query.frame) {
            case 0:
                // Depends on decoding starting with blank as the last token. From then on a word
                // has been emitted, so frame 0, and a zero row that reads as frame 0, answers
                // blank.
                return answer(query.lastToken == blank       ? ml::frTag
                              : query.lastToken == ml::frTag ? ml::bonjourToken
                                                             : blank);
            case 2:
                return answer(query.lastToken == ml::helloToken ? blank : ml::helloToken);
            case 4:
                // Ignores the token fed, so no blank ever ends this frame. The 3 it leaves pending
                // is what makes frame 5 answer 4.
                return answer(3);
            case 5:
                return answer(query.lastToken == 4 ? blank : 4);
            default:
                return answer(blank);
        }
    };
}

TEST_F(NemotronBlankWindowDecoderTest, HitsDrainOnTheArrangementThePerFrameDecodingWouldTake) {
    // The models are offered in several combinations to show the order of choice. Under a bias
    // decoder_joint_argmax is passed over although present, for decoder_joint or else for the bare
    // networks. The vocabulary used there changes the path only, as the same 14 tokens are
    // expected.
    const DrainCase cases[] = {
        {"B3", {"decoder_joint_noencproj", "decoder_joint"}, {}, "decoder_joint_noencproj"},
        {"B2", {"decoder_joint_argmax", "decoder_joint", "joint"}, {}, "decoder_joint_argmax"},
        {"B2 under a bias takes B1",
         {"decoder_joint_argmax", "decoder_joint"},
         {vocabularyWithoutCandidates},
         "decoder_joint"},
        {"B2 under a bias takes the bare networks",
         {"decoder_joint_argmax", "joint"},
         {vocabularyWithoutCandidates},
         "joint"},
        {"B1", {"decoder_joint"}, {}, "decoder_joint"},
        {"the bare decoder and joint", {"joint"}, {}, "joint"},
    };
    const std::int64_t frames = 7;
    for (const DrainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness perFrame;
        // Both variants hold the same models and script and differ only in name and K, so any
        // difference in the results comes from the way of decoding.
        perFrame.load(variant(perFrame, c.models, speech(), std::string(c.name) + " per frame"),
                      c.vocabularies);
        perFrame.decode(chunkOf(frames));
        Harness speculative;
        speculative.load(variant(speculative, c.models, speech(), c.name, 4), c.vocabularies);
        speculate(speculative, chunkOf(frames));
        EXPECT_EQ(speculative.stream.accumulatedTokenIds, perFrame.stream.accumulatedTokenIds);
        // The tag and the word of frame 0, the word of frame 2, the ten of frame 4 and the one of
        // frame 5. Comparing the two runs alone would also pass if both emitted nothing.
        EXPECT_EQ(speculative.stream.accumulatedTokenIds.size(), 2u + 1u + 10u + 1u);
        EXPECT_EQ(speculative.stream.firstDetectedLanguage, "fr");
        ASSERT_EQ(speculative.stream.accumulatedTokenTimings.size(),
                  perFrame.stream.accumulatedTokenTimings.size());
        for (std::size_t i = 0; i < perFrame.stream.accumulatedTokenTimings.size(); ++i) {
            EXPECT_EQ(speculative.stream.accumulatedTokenTimings[i].startTime,
                      perFrame.stream.accumulatedTokenTimings[i].startTime);
        }
        EXPECT_EQ(speculative.state.currentToken, perFrame.state.currentToken);
        // Equal step counts show that the predictions of blank windows and of blank drain steps
        // were dropped, as the per-frame decoding drops them.
        EXPECT_EQ(speculative.state.currentH->value(0), perFrame.state.currentH->value(0));
        std::set<std::string> drainedWith;
        // Cutting at '@' leaves the model's name. Comparing whole sets means that no other model
        // may have taken part in any of the four drains.
        for (const auto& call : windowsAndDrains(speculative)) {
            if (!call.starts_with("window@")) {
                drainedWith.insert(call.substr(0, call.find('@')));
            }
        }
        EXPECT_EQ(drainedWith, (std::set<std::string>{c.drainModel}));
    }
}

TEST_F(NemotronBlankWindowDecoderTest, AFrameYieldsTenTokensAtMostWithTheTenthPending) {
    Harness harness;
    harness.load(variant(
        harness, {"decoder_joint"},
        [](const ml::JointQuery& query) {
            return ml::JointAnswer{.token = query.frame == 1 ? 3 : blank};
        },
        "ten", 4));
    // Three frames fit into one window of K 4. It hits on frame 1, and a second window takes up
    // frame 2 alone. The window's own token is the first of the ten, so the drain adds nine.
    const auto counters = speculate(harness, chunkOf(3));
    EXPECT_EQ(harness.state.newTokens, std::vector<std::int64_t>(10, 3));
    // The limit ended the frame without a blank, so the last token has been emitted but not yet
    // fed to the prediction network.
    EXPECT_EQ(harness.state.currentToken, 3);
    // The window after the hit frame is fed the tenth token.
    EXPECT_EQ(windowsAndDrains(harness).back(), "window@2/1");
    EXPECT_EQ(counters.specWindowsTotal, 2);
}

TEST_F(NemotronBlankWindowDecoderTest, TheBiasTurnsABlankFrameIntoAHit) {
    Harness harness;
    // The script answers blank to every frame. Looking for hits in the logits before the bias is
    // added would therefore find an all-blank window and emit nothing.
    harness.load(variant(harness, {"decoder_joint"}, hitsOn({}), "bias", 4));
    // Set after loading, because speculate hands the harness's bias to both the decoder and the
    // emission on each call.
    harness.bias = std::shared_ptr<NemotronVocabularyBias>(NemotronVocabularyBias::make(
        {CustomVocabularyTerm("hello")}, {{ml::helloToken, "\xE2\x96\x81hello"}}, 4.5f));
    const auto counters = speculate(harness, chunkOf(1));
    // ▁hello's 0 + 4.5 beats the blank's 1 in the window and in every drain step.
    EXPECT_EQ(harness.state.newTokens, std::vector<std::int64_t>(10, ml::helloToken));
    EXPECT_EQ(counters.specWindowsHitNonBlank, 1);
}

TEST_F(NemotronBlankWindowDecoderTest, WithoutADrainPathBlankChunksPassAndTheFirstHitFails) {
    Harness harness;
    // Only the encoder, the decoder and the batched joint are present: enough to run windows, but
    // with nothing to drain a hit on.
    harness.load(variant(harness, {}, hitsOn({5}), "no drain", 4));
    // Frames 0 to 3 miss the hit on 5, so the chunk must pass although no drain would be possible.
    speculate(harness, chunkOf(4));
    try {
        // Frames count from 0 again: the window at 0 is blank, and the one at 4 finds frame 5.
        speculate(harness, chunkOf(8));
        FAIL() << "drained without a decode path";
    } catch (const ASRError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: No decode path: need a fused decoder_joint (B1/B3/B2) or "
                  "bare decoder+joint");
    }
    // The window's token was emitted before the drain failed.
    EXPECT_EQ(harness.stream.accumulatedTokenIds, (std::vector<std::int64_t>{tokenFor(5)}));
}

// The batched joint over `k` rows giving logits of `type` laid out with the given strides of
// [1, k, 1, V] (none: contiguous), every unused element of their storage 9, the script's token
// at 1 and the rest 0.
platform::ml::ProgrammaticModel layoutJoint(std::int64_t k, MLMultiArrayDataType type,
                                            MLShape strides, ml::JointScript script) {
    using testsupport::parakeet::floatArray;
    // Blank is the last class, so the vocabulary dimension is one more than its index.
    constexpr std::int64_t classes = blank + 1;
    const MLShape shape = {1, k, 1, classes};
    // The closure copies shape, strides and script, since the model is called after this function
    // has returned. The joint doesn't write to the harness's log, so tests using it judge by
    // tokens, counters and buffers, not by calls.
    return {platform::ml::MLModelDescription::withFeatures(
                {floatArray("encoder_proj", {1, k, 640}), floatArray("decoder", {1, 640, 1})},
                {platform::ml::MLFeatureDescription::multiArray("logits", type, shape)}),
            [=](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
                const auto batch = input.featureValue("encoder_proj")->multiArrayValue();
                const auto decoder = input.featureValue("decoder")->multiArrayValue();
                auto logits = [&] {
                    if (strides.empty()) {
                        return MLMultiArray::make(shape, type);
                    }
                    // Counts the gaps as well as the 4 x 17 logits. With strides {156, 39, 1, 2},
                    // row r and class v lie at 39r + 2v, so the last logit is at 117 + 32 = 149.
                    const auto elements = platform::ml::storageElementCount(shape, strides);
                    // Allocated as floats for both types, which is more than float16 needs but
                    // lets one deleter match the allocation.
                    auto* storage = new float[static_cast<std::size_t>(elements)];
                    auto array = MLMultiArray::wrapping(
                        storage, shape, type, strides,
                        [](void* data) { delete[] static_cast<float*>(data); });
                    // 9 is above the winning 1, so a reader that ignored the strides and landed in
                    // a gap would pick a wrong token instead of passing by luck.
                    for (std::int64_t i = 0; i < elements; ++i) {
                        // Half-precision elements are two bytes wide, so they must be written
                        // through the array's own type; writing floats would spread each value
                        // over two elements.
                        if (type == MLMultiArrayDataType::float16) {
                            array->data<platform::dsp::HalfBits>()[i] =
                                platform::dsp::floatToHalf(9.0f);
                        } else {
                            storage[i] = 9.0f;
                        }
                    }
                    return array;
                }();
                // Zero rows are answered too, as the model cannot tell where the window ends;
                // leaving them unread is up to the decoder.
                for (std::int64_t row = 0; row < k; ++row) {
                    // The script's query is rebuilt from the tensors: frame and frame count from
                    // the row's first two features, last token and step count from the decoder
                    // output's first two. A wrongly copied row thus shows up as a wrong answer.
                    const ml::JointQuery query{
                        .frame = static_cast<int>(batch->value(MLShape{0, row, 0})),
                        .validFrames = static_cast<int>(batch->value(MLShape{0, row, 1})),
                        .lastToken = static_cast<int>(decoder->value(0)),
                        .predictionSteps = static_cast<int>(decoder->value(1))};
                    const int token = script(query).token;
                    for (std::int64_t v = 0; v < classes; ++v) {
                        // Overwrites the 9 of every logit, so only the gaps between them keep it.
                        logits->setValue(MLShape{0, row, 0, v}, v == token ? 1.0 : 0.0);
                    }
                }
                return MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(logits)}};
            }};
}

// Strides are in elements, for the dimensions [1, k, 1, V]; empty means contiguous.
struct LogitsLayoutCase {
    const char* name;
    MLMultiArrayDataType type;
    MLShape strides;
};

TEST_F(NemotronBlankWindowDecoderTest, LogitsInHalfPrecisionOrWithStridesGiveTheSameTokens) {
    constexpr std::int64_t k = 4;
    constexpr std::int64_t classes = blank + 1;
    // With K 4 and 17 classes the padded layouts use strides {156, 39, 1, 2}: every second element
    // is a gap, and five more end each row. The vocabulary-major one, {68, 1, 1, 4}, has no gaps
    // but puts the rows of one class side by side, so reading a row as 17 neighbours would mix
    // frames.
    const LogitsLayoutCase cases[] = {
        {"float32", MLMultiArrayDataType::float32, {}},
        {"float16", MLMultiArrayDataType::float16, {}},
        {"padded frames and vocabulary",
         MLMultiArrayDataType::float32,
         {k * (2 * classes + 5), 2 * classes + 5, 1, 2}},
        {"vocabulary-major", MLMultiArrayDataType::float32, {k * classes, 1, 1, k}},
        {"float16 padded",
         MLMultiArrayDataType::float16,
         {k * (2 * classes + 5), 2 * classes + 5, 1, 2}},
    };
    for (const LogitsLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        harness.load(variant(harness, {"decoder_joint"}, speech(), c.name, k));
        // Swapped in after loading, so K and the drain model stay those of the variant. The
        // options held for the replaced model are dropped with it, so that none of them is applied
        // to this one.
        harness.context.models.jointNoEncProjBatched = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), std::string("layout ") + c.name,
            layoutJoint(k, c.type, c.strides, speech()));
        harness.context.options.jointNoEncProjBatched.reset();
        speculate(harness, chunkOf(7));
        // The count of 14 and both ends are checked: the tag from frame 0, and the 4 of frame 5,
        // which comes only after all windows and drains before it went right.
        EXPECT_EQ(harness.stream.accumulatedTokenIds.size(), 14u);
        EXPECT_EQ(harness.stream.accumulatedTokenIds.front(), ml::frTag);
        EXPECT_EQ(harness.stream.accumulatedTokenIds.back(), 4);
    }
    // The scripted variant's own half-precision logits.
    Harness half;
    half.load(variant(half, {"decoder_joint"}, speech(), "half", k, {}, true));
    speculate(half, chunkOf(7));
    EXPECT_EQ(half.stream.accumulatedTokenIds.size(), 14u);
}

TEST_F(NemotronBlankWindowDecoderTest, TheBatchIsKeptAcrossChunksAndMadeAgainForAnotherK) {
    Harness harness;
    harness.load(variant(harness, {"decoder_joint"}, hitsOn({}), "kept", 4));
    // Six frames with K 4 make a window of 0 to 3 and one of 4 and 5.
    speculate(harness, chunkOf(6));
    // Keeping a reference holds the array alive, so a newly made one could not have the same
    // address and pass the comparison below.
    const auto batch = harness.context.stepBuffers.encProjBatchReusable;
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->shape(), (MLShape{1, 4, 640}));
    // The last window's rows past its two frames are zero.
    EXPECT_EQ(batch->value(MLShape{0, 1, 1}), 6);
    // The first window had put frame 2 in this row, so the second must clear it; stale rows would
    // otherwise go into the model as real frames.
    EXPECT_EQ(batch->value(MLShape{0, 2, 1}), 0);
    speculate(harness, chunkOf(6));
    EXPECT_EQ(harness.context.stepBuffers.encProjBatchReusable, batch);
    // A reload that declares another width.
    harness.context.models.jointNoEncProjBatchedK = 2;
    harness.context.models.jointNoEncProjBatched = testsupport::parakeet::loadProgrammaticModel(
        folder.path(), "two rows", layoutJoint(2, MLMultiArrayDataType::float32, {}, hitsOn({})));
    harness.context.options.jointNoEncProjBatched.reset();
    const auto counters = speculate(harness, chunkOf(6));
    // Six frames at two a window.
    EXPECT_EQ(counters.specWindowsAllBlank, 3);
    EXPECT_EQ(harness.context.stepBuffers.encProjBatchReusable->shape(), (MLShape{1, 2, 640}));
}

// The batched joint answering logits of `shape`.
platform::ml::ProgrammaticModel shapedJoint(MLShape shape) {
    using testsupport::parakeet::floatArray;
    // Takes the same four-row input as the scripted joint, so that only the shape of its answer is
    // out of line.
    return {
        platform::ml::MLModelDescription::withFeatures(
            {floatArray("encoder_proj", {1, 4, 640}), floatArray("decoder", {1, 640, 1})},
            {floatArray("logits", shape)}),
        [shape](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(MLMultiArray::make(
                                                      shape, MLMultiArrayDataType::float32))}};
        }};
}

// One defect per case, put either in the models or in the chunk, with the start of the message it
// must give.
struct RefusalCase {
    const char* name;
    std::map<std::string, std::set<std::string>> omitted;
    // Logits of this shape from a joint of our own; none keeps the scripted one.
    MLShape logitsShape;
    NemotronFrameDecoder::EncoderFrames frames;
    std::string message;
};

TEST_F(NemotronBlankWindowDecoderTest, WhatCannotBeDecodedIsRefusedNamingIt) {
    // Each chunk claims five frames, one more than K, so the first window is a full one. That is
    // why logits holding 2 frames fall short of the window's 4.
    const RefusalCase cases[] = {
        {"window decoder state",
         {{"decoder", {"h_out"}}},
         {},
         chunkOf(5),
         "Speculative decoder failed"},
        {"window decoder output",
         {{"decoder", {"decoder_out"}}},
         {},
         chunkOf(5),
         "Speculative decoder failed"},
        {"batched logits missing",
         {{"joint_noencproj_batched", {"logits"}}},
         {},
         chunkOf(5),
         "Speculative joint_noencproj_batched failed"},
        {"batched logits of three dimensions",
         {},
         {1, 4, blank + 1},
         chunkOf(5),
         "Model output logits has the shape [1, 4, 17]"},
        {"batched logits of too few frames",
         {},
         {1, 2, 1, blank + 1},
         chunkOf(5),
         "Model output logits holds 2 frames, fewer than the window's 4"},
        {"drain logits missing",
         {{"decoder_joint", {"logits"}}},
         {},
         chunkOf(5),
         "Drain B1 failed"},
        {"no projected frames",
         {},
         {},
         {.encoded = encoded(8, 5), .numEncoderFrames = 5},
         "Missing model output: encoder_proj"},
        {"projected frames too few",
         {},
         {},
         {.encoded = encoded(8, 5), .encoderProj = projected(4), .numEncoderFrames = 5},
         "encoder_proj has the shape [1, 4, 640]"},
        {"encoded too few",
         {},
         {},
         {.encoded = encoded(8, 4), .encoderProj = projected(5), .numEncoderFrames = 5},
         "encoded has the shape [1, 8, 4]"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        // The hit on frame 0 makes the first window lead straight to a drain, without which the
        // missing drain logits would go unnoticed.
        harness.load(variant(harness, {"decoder_joint"}, hitsOn({0}), c.name, 4, c.omitted));
        if (!c.logitsShape.empty()) {
            harness.context.models.jointNoEncProjBatched =
                testsupport::parakeet::loadProgrammaticModel(
                    folder.path(), std::string("shaped ") + c.name, shapedJoint(c.logitsShape));
            harness.context.options.jointNoEncProjBatched.reset();
        }
        try {
            speculate(harness, c.frames);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "decoded what it cannot";
        } catch (const ASRError& error) {
            // Only the start is compared, which allows further detail after the named part.
            EXPECT_TRUE(
                std::string(error.what()).starts_with("ASR processing failed: " + c.message))
                << error.what();
        }
    }
    // Without the window models the decoding cannot start.
    Harness bare;
    bare.load(variant(bare, {"decoder_joint"}, hitsOn({}), "bare"));
    // Removed after loading, so the decoder itself has to notice. The unchanged log shows that it
    // does so before it calls any model.
    bare.context.models.jointNoEncProjBatched.reset();
    EXPECT_THROW(speculate(bare, chunkOf(3)), ASRError);
    EXPECT_EQ(bare.log->calls().size(), bare.callsBefore);
}

}  // namespace
}  // namespace sonavex::tests
