// Tessaro's own work around models that cost nothing.
//
// One chunk of the largest bucket (512 ids of 4 frames each: 2,048 frames, 21.8 s of audio) for
// the micro variant (C = 192) through an encoder and a synthesizer that answer with ready-made
// arrays: the synthesizer's time (the inputs, frame counts, 393,216 noise values drawn into the
// latent, the output read, cut, faded and clamped) as a share of the chunk's audio, aim under
// 1 %; and the allocations of every chunk, aim the same at the hundredth as at the second.
//
// The manager's peak memory for English text of 1, 10 and 100 kB, plain and wrapped in markup
// (whose tags the phonemizer hands to the G2P model token by token), with the same ready-made
// models behind the English front end of the loopback hub: the peak a request adds to the
// loaded manager over the audio it returns, aim at most 2 (the peak within twice the audio plus
// the models' state); and the same peak with the models' state over the audio with it.

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "ReadyAnswerModel.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroSynthesizer.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"
#include "Sonavex/TTS/Tessaro/TessaroManager.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t channels = 192;
constexpr std::int64_t tokens = 512;
constexpr std::int64_t frames = 2048;
constexpr double audioSeconds = static_cast<double>(frames * 256) / 24000.0;
// exp(1.2) = 3.32: four frames a token.
constexpr float fourFrames = 1.2f;

struct FreeOutput {
    std::string name;
    MLShape shape;
    float value = 0.0f;
};

// Registers a model that answers every prediction with the same ready-made float32 arrays, each
// filled with its value, and writes its folder.
void writeFreeModel(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<FreeOutput>& outputs) {
    MLFeatureDictionary answer;
    for (const auto& [output, shape, value] : outputs) {
        auto array = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
        std::fill_n(array->data<float>(), array->count(), value);
        answer.emplace(output, MLFeatureValue::fromMultiArray(array));
    }
    platform::ml::registerProgrammaticModel(name, bench::readyAnswerModel(std::move(answer)));
    platform::ml::writeProgrammaticModelFolder(folder, name);
}

// The micro models under `root`: every prior value is 0 and every log duration gives four
// frames; the audio is silence.
void writeFreeTessaroModels(const std::filesystem::path& root) {
    const auto folder = root / "tessaro-v2-coreml/micro";
    writeFreeModel(folder / std::string(sonavex::ModelNames::Tessaro::encoderFile),
                   "free-tessaro-encoder",
                   {{"m_p", {1, channels, tokens}},
                    {"logs_p", {1, channels, tokens}},
                    {"logw", {1, 1, tokens}, fourFrames}});
    for (const int bucket : sonavex::TessaroConstants::frameBuckets) {
        writeFreeModel(folder / sonavex::ModelNames::Tessaro::synthesizerFile(bucket),
                       "free-tessaro-synthesizer-" + std::to_string(bucket),
                       {{"audio", {1, 1, 256 * static_cast<std::int64_t>(bucket)}}});
    }
}

void BM_TessaroChunkOf2048Frames(benchmark::State& state) {
    testsupport::TemporaryDirectory root;
    writeFreeTessaroModels(root.path());
    auto store = std::make_shared<sonavex::TessaroModelStore>(
        sonavex::TessaroVariant::micro, root.path(), platform::ml::MLComputeUnits::cpuOnly);
    store->loadIfNeeded();
    const sonavex::TessaroSynthesizer synthesizer(store, sonavex::TessaroVariant::micro);
    const std::vector<std::int32_t> ids(tokens, 5);

    std::vector<double> ownPercents;
    long secondAllocations = 0;
    long hundredthAllocations = 0;
    for (auto _ : state) {
        for (int chunk = 1; chunk <= 100; ++chunk) {
            const long allocationsBefore = bench::allocationCount.load();
            const auto start = Clock::now();
            const auto audio = synthesizer.synthesize(ids, 0.667f, 1.0f, chunk);
            const double seconds = bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - allocationsBefore;
            benchmark::DoNotOptimize(audio.data());
            if (audio.size() != static_cast<std::size_t>(frames * 256)) {
                state.SkipWithError("the chunk is not 2048 frames long");
                return;
            }
            // The first chunk loads the bucket model.
            if (chunk > 1) {
                ownPercents.push_back(seconds / audioSeconds * 100.0);
            }
            if (chunk == 2) {
                secondAllocations = allocations;
            }
            hundredthAllocations = allocations;
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    state.counters["allocations_second"] = static_cast<double>(secondAllocations);
    state.counters["allocations_hundredth_x_second"] =
        static_cast<double>(hundredthAllocations) / static_cast<double>(secondAllocations);
}
BENCHMARK(BM_TessaroChunkOf2048Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Twenty words the lexicon holds, each as Tessaro symbols.
struct LexiconWord {
    const char* word;
    const char* phonemes;
};
constexpr LexiconWord lexiconWords[] = {
    {"the", "ðə"},        {"quick", "kwˈɪk"},  {"brown", "bɹˈaʊn"}, {"fox", "fˈɑks"},
    {"jumps", "dʒˈʌmps"}, {"over", "ˈoʊvɚ"},   {"lazy", "lˈeɪzi"},  {"dog", "dˈɔɡ"},
    {"speech", "spˈitʃ"}, {"voice", "vˈɔɪs"},  {"of", "ʌv"},        {"a", "ə"},
    {"calm", "kˈɑm"},     {"river", "ɹˈɪvɚ"},  {"under", "ˈʌndɚ"},  {"bright", "bɹˈaɪt"},
    {"sky", "skˈaɪ"},     {"today", "tədˈeɪ"}, {"long", "lˈɔŋ"},    {"thin", "θˈɪn"}};

// The lexicon file: each word's phonemes one symbol a token.
std::string benchLexicon() {
    std::string lower;
    for (const auto& [word, phonemes] : lexiconWords) {
        std::string tokens;
        for (const char32_t symbol : platform::text::unicodeScalars(phonemes)) {
            tokens += (tokens.empty() ? "\"" : ", \"") + platform::text::utf8(symbol) + "\"";
        }
        lower += (lower.empty() ? "\"" : ", \"") + std::string(word) + "\": [" + tokens + "]";
    }
    return "{\"lower\": {" + lower + "}, \"caseSensitive\": {}}";
}

// Sentences of twelve lexicon words with a comma after the sixth, until the text holds `bytes`;
// with `markup` each sentence is a paragraph element with one word in bold.
std::string englishText(std::size_t bytes, bool markup) {
    constexpr std::size_t wordCount = std::size(lexiconWords);
    std::string text;
    text.reserve(bytes + 200);
    for (std::size_t sentence = 0; text.size() < bytes; ++sentence) {
        std::string line;
        for (std::size_t index = 0; index < 12; ++index) {
            std::string word = lexiconWords[(sentence * 7 + index * 3) % wordCount].word;
            if (index == 0) {
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            if (markup && index == 5) {
                word = "<b>" + word + "</b>";
            }
            line += (index == 0 ? "" : " ") + word + (index == 5 ? "," : "");
        }
        text += markup ? "<p>" + line + ".</p>\n" : line + ". ";
    }
    return text;
}

// The manager of the free models, its English front end fetched from a loopback hub that serves
// the lexicon above and a G2P model that knows none of the words.
class FreeTessaroText {
  public:
    FreeTessaroText() {
        ::unsetenv("CI");
        ::setenv("REGISTRY_URL", hub_.baseURL().c_str(), 1);
        const auto repository = served_.path() / "Brintel/kokoro-82m-coreml";
        testsupport::g2p::writeEnglishG2PWords(repository, {{"zap", {{"z", "æ", "p"}}}});
        platform::files::writeAtomically(repository / "us_lexicon_cache.json", benchLexicon());
        writeFreeTessaroModels(models_.path());
        manager_.initialize();
    }

    sonavex::TessaroManager& manager() { return manager_; }

  private:
    testsupport::TemporaryDirectory home_;
    testsupport::TemporaryDirectory served_;
    testsupport::TemporaryDirectory models_;
    const platform::system::ScopedStandardFoldersOverride folders_{home_.path()};
    testsupport::LoopbackHub hub_{served_.path()};
    sonavex::TessaroManager manager_{sonavex::TessaroVariant::micro, models_.path(),
                                     platform::ml::MLComputeUnits::cpuOnly};
};

// What the process holds now, with what earlier work freed handed back first.
double residentMegabytes() {
    ::malloc_trim(0);
    bench::resetPeakResidentMemory();
    return bench::peakResidentMegabytes();
}

// Arguments: the text's kilobytes, and 1 for markup. Each round's peak is measured from what
// the loaded manager holds after a request of the same text, which also loaded its buckets.
void BM_TessaroPeakMemoryOfALongText(benchmark::State& state) {
    const std::string text =
        englishText(static_cast<std::size_t>(state.range(0)) * 1000, state.range(1) != 0);
    const double empty = residentMegabytes();
    FreeTessaroText free;
    benchmark::DoNotOptimize(free.manager().synthesize(text, 1));
    const double modelsMegabytes = residentMegabytes() - empty;
    double audioMegabytes = 0;
    std::vector<double> ratios;
    std::vector<double> withModelsRatios;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const double before = residentMegabytes();
            const auto audio = free.manager().synthesize(text, 1);
            const double peak = bench::peakResidentMegabytes() - before;
            audioMegabytes = static_cast<double>(audio.size() * sizeof(float)) / (1024 * 1024);
            ratios.push_back(peak / audioMegabytes);
            withModelsRatios.push_back((peak + modelsMegabytes) /
                                       (audioMegabytes + modelsMegabytes));
        }
    }
    state.counters["audio_mb"] = audioMegabytes;
    state.counters["models_mb"] = modelsMegabytes;
    bench::reportSpread(state, "peak_x_audio", ratios);
    bench::reportSpread(state, "peak_and_models_x_audio_and_models", withModelsRatios);
}
BENCHMARK(BM_TessaroPeakMemoryOfALongText)
    ->ArgNames({"kb", "markup"})
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
