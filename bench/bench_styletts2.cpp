// The StyleTTS2 synthesizer's own work and its reference mel front end.
//
// 256 ids (1,536 frames, 19.7 s of audio) through the eight stages around stage models that
// answer every prediction with ready-made outputs of the real models' sizes and element types:
// the call's time as a share of the audio it returns (aim under 1 %; the stand-ins' own input
// checks count against the synthesizer), and the allocations of the twentieth call against the
// first (aim 1, flat).
//
// The mel extractor over 10 s of reference audio (801 frames) against its floor measured in the
// same run: the batched 2,048-point transforms of the same frames alone; aim within 2 times.

#include "BareTransforms.h"
#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "ReadyAnswerModel.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Preprocess/StyleTTS2MelExtractor.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Synthesizer.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// This count has to agree with the t256 model variants, the ids passed to the synthesizer and
// every output shape below. It yields 256 * 6 = 1,536 frames and 1,536 * 300 = 460,800 samples.
constexpr std::int64_t benchTokens = 256;
// The duration output must raise exactly this many slots per token, because the pitch, source and
// waveform sizes are derived from the same number. Changing one without the other gives stage
// outputs that disagree on length.
constexpr std::int64_t framesPerToken = 6;
constexpr std::int64_t benchFrames = benchTokens * framesPerToken;
constexpr std::int64_t benchSamples = benchFrames * 300;
constexpr auto f16 = MLMultiArrayDataType::float16;
constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr auto i32 = MLMultiArrayDataType::int32;

// An output listed without a type is half precision; full-precision ones have to say f32. The name
// is a bare pointer, so it must point at a string that outlives the setup, as the literals below
// do.
struct FreeOutput {
    const char* name;
    MLShape shape;
    MLMultiArrayDataType type = f16;
};

// The eight default models and the 256-token bucket as programmatic folders that hand back the
// same ready-made outputs on every prediction.
class FreeStyleTTS2Models {
  public:
    // Registers each model and writes its folder under the given root, so the constructor has to
    // finish before a store over that root is loaded.
    explicit FreeStyleTTS2Models(const std::filesystem::path& folder) : folder_(folder) {
        add("text_encoder_fp16", {{"tokens", i32}, {"input_lengths", i32}, {"text_mask", f32}},
            {{"t_en", {1, 512, benchTokens}}});
        // One list serves both the plain and the t256 variant, so the shapes stay the same
        // whichever of the two answers for 256 tokens.
        const std::vector<FreeOutput> bert = {{"bert_dur", {1, benchTokens, 768}},
                                              {"d_en", {1, 768, benchTokens}}};
        add("bert_fp16", {{"tokens", i32}, {"attention_mask", i32}}, bert);
        add("bert_fp16_t256", {{"tokens", i32}, {"attention_mask", i32}}, bert);
        add("ref_encoder_fp16", {{"mel", f32}}, {{"ref_s", {1, 256}}});
        const std::vector<std::pair<const char*, MLMultiArrayDataType>> samplerInputs = {
            {"noise_init", f32}, {"noise", f32}, {"embedding", f32}, {"features", f32}};
        add("fused_diffusion_sampler_fp16", samplerInputs, {{"s_pred", {1, 256}}});
        add("fused_diffusion_sampler_fp16_t256", samplerInputs, {{"s_pred", {1, 256}}});
        add("duration_predictor_fp16", {{"d_en", f32}, {"s", f32}, {"text_mask", f32}},
            {{"d", {1, benchTokens, 640}}, {"duration", {1, benchTokens, 50}, f32}},
            [](const char* name, MLMultiArray& array) {
                // The fill runs for both outputs of this model. Only "duration" is 32-bit; writing
                // floats over the half-precision "d" would run past its storage, so any other name
                // is left alone.
                if (std::string(name) != "duration") {
                    return;
                }
                float* logits = array.data<float>();
                for (std::int64_t i = 0; i < array.count(); ++i) {
                    // The last axis has 50 slots, so i % 50 is the slot within one token. Slots 0
                    // to 5 get 30 and slots 6 to 49 get -30; a sigmoid turns these into almost 1
                    // and almost 0, so a token's slots add up to 6 frames.
                    logits[i] = i % 50 < framesPerToken ? 30.0F : -30.0F;
                }
            });
        // Pitch and energy carry two values per frame, 3,072 in all, while the source signal has
        // one value per audio sample, 460,800.
        add("fused_f0n_har_source", {{"en", f32}, {"s", f32}},
            {{"F0_pred", {1, 2 * benchFrames}, f32},
             {"N_pred", {1, 2 * benchFrames}, f32},
             {"har_source", {1, 1, benchSamples}, f32}});
        add("decoder_pre_fp16", {{"asr", f32}, {"f0_pred", f32}, {"n_pred", f32}, {"ref", f32}},
            {{"x_pre", {1, 512, 2 * benchFrames}}});
        add("decoder_upsample_fp16", {{"x_pre", f32}, {"ref", f32}, {"har_source", f32}},
            {{"waveform", {1, 1, benchSamples}, f32}});
    }
    // Registrations are held outside this object, so they are withdrawn by name here. The folders
    // are left to whoever owns the root directory.
    ~FreeStyleTTS2Models() {
        for (const auto& name : registered_) {
            platform::ml::unregisterProgrammaticModel(name);
        }
    }

  private:
    // The base name becomes the folder name under styletts2, while the registry gets it with a
    // prefix. The folder is written with the prefixed name, which ties the two together.
    void add(const std::string& base,
             const std::vector<std::pair<const char*, MLMultiArrayDataType>>& inputs,
             const std::vector<FreeOutput>& outputs,
             const std::function<void(const char*, MLMultiArray&)>& fill = {}) {
        std::vector<MLFeatureDescription> inputDescriptions;
        for (const auto& [name, type] : inputs) {
            inputDescriptions.push_back(MLFeatureDescription::multiArray(name, type, {}));
        }
        MLFeatureDictionary answer;
        for (const FreeOutput& output : outputs) {
            // Arrays are built and filled once during setup, so their cost stays out of the timed
            // predictions.
            auto array = MLMultiArray::make(output.shape, output.type);
            // An empty std::function tests false; calling it would throw, so models without
            // special contents skip this step.
            if (fill) {
                fill(output.name, *array);
            }
            answer.emplace(output.name, MLFeatureValue::fromMultiArray(array));
        }
        const std::string name = "free-styletts2-" + base;
        platform::ml::registerProgrammaticModel(
            name, bench::readyAnswerModel(std::move(answer), std::move(inputDescriptions)));
        registered_.push_back(name);
        platform::ml::writeProgrammaticModelFolder(folder_ / "styletts2" / (base + ".mlmodelc"),
                                                   name);
    }

    std::filesystem::path folder_;
    std::vector<std::string> registered_;
};

void BM_SynthesizeOf256Ids(benchmark::State& state) {
    // Declaration order matters: locals are destroyed in reverse, so the synthesizer and store go
    // first, then the registrations, and the directory last.
    testsupport::TemporaryDirectory root;
    FreeStyleTTS2Models models(root.path());
    auto store = std::make_shared<sonavex::StyleTTS2ModelStore>(
        root.path(), platform::ml::MLComputeUnits::cpuOnly);
    store->loadIfNeeded();
    sonavex::StyleTTS2Synthesizer synthesizer(store);
    const std::vector<std::int32_t> ids(benchTokens, 42);
    // The reference holds 80 * 200 = 16,000 values, and the 200 is passed again as the frame
    // count, so both must change together.
    const std::vector<float> mel(80 * 200, -2.0F);
    std::vector<double> ownPercents;
    long firstAllocations = 0;
    long lastAllocations = 0;
    for (auto _ : state) {
        // All twenty calls sit inside one iteration, so call 1 is the first one after loading and
        // call 20 shows the settled state.
        for (int call = 1; call <= 20; ++call) {
            const long before = bench::allocationCount.load();
            std::vector<float> samples;
            const double seconds = bench::secondsOf(
                [&] { samples = synthesizer.synthesize(ids, mel, 200, 0.3F, 0.7F, 7); });
            // The count is read before ownPercents grows, which keeps the benchmark's own
            // bookkeeping out of the figure.
            const long allocations = bench::allocationCount.load() - before;
            benchmark::DoNotOptimize(samples.data());
            firstAllocations = call == 1 ? allocations : firstAllocations;
            lastAllocations = allocations;
            // Audio length comes from the samples actually returned. For example, 48,000 samples
            // are 2 s, so a call of 0.01 s scores 0.5 percent.
            const double audioSeconds = static_cast<double>(samples.size()) / 24000.0;
            ownPercents.push_back(seconds / audioSeconds * 100.0);
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    state.counters["allocations_first"] = static_cast<double>(firstAllocations);
    state.counters["allocations_twentieth_x_first"] =
        static_cast<double>(lastAllocations) / static_cast<double>(firstAllocations);
}
// A second iteration would overwrite the first-call count with that of an already used
// synthesizer, so the number is fixed at one.
BENCHMARK(BM_SynthesizeOf256Ids)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MelExtractorAgainstBareTransforms(benchmark::State& state) {
    namespace constants = sonavex::StyleTTS2Constants;
    // Built once outside the timed rounds, so any setup in the constructor is not charged to the
    // extractor.
    const sonavex::StyleTTS2MelExtractor extractor(
        constants::melNFFT, constants::melWinLength, constants::melHopLength, constants::melNMels,
        constants::melFilterSampleRate, constants::melLogMean, constants::melLogStd,
        constants::melLogEpsilon);
    std::vector<float> audio(10 * 24000);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // The second sine restarts every 977 samples, which adds jumps to an otherwise smooth
        // signal.
        audio[i] = 0.3F * std::sin(0.07F * static_cast<float>(i)) +
                   0.05F * std::sin(1.3F * static_cast<float>(i % 977));
    }
    // 240,000 / 300 + 1 = 801 frames, the number the bare transforms must run to match the
    // extractor's work.
    const std::size_t frames = audio.size() / 300 + 1;
    // These literals have to match the transform size, window and hop given to the extractor, or
    // the ratio would compare different amounts of work.
    bench::BareTransforms floor(2048, 1200, 300);
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < 15; ++round) {
            // Floor and extractor run back to back and are divided within the round, so a slow
            // spell of the machine tends to touch both sides.
            const double floorSeconds = bench::secondsOf([&] { floor.run(audio, frames); });
            const double extractorSeconds = bench::secondsOf(
                [&] { benchmark::DoNotOptimize(extractor.compute(audio).mel.data()); });
            ratios.push_back(extractorSeconds / floorSeconds);
        }
    }
    bench::reportSpread(state, "ratio_to_bare_transforms", ratios);
}
BENCHMARK(BM_MelExtractorAgainstBareTransforms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be a global function.
BENCHMARK_MAIN();
