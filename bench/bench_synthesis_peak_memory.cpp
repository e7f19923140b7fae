// The peak memory of a long text through every chunking synthesizer's door, one row each:
// Kokoro, Tessaro (plain text and text in markup, whose tags its phonemizer hands to the G2P
// model token by token), Corvina, StyleTTS2, Supertonic-3, LuxTTS and Pocket, for 1, 10 and
// 100 kB of text, around models that cost nothing or next to it (each answers at a speaking
// pace, so that the audio grows with the text as real speech does).
//
// Each round's peak is what a request adds to the loaded manager, which has already spoken the
// same text once (so that buckets and answers made on first use are there): over the audio the
// request returns (the peak within twice the audio plus the models' state is at most 2); the
// same less its peer, the peak of a request of about one chunk (the working memory of the models'
// pass, which a long request needs once whatever its length), over the audio, aim at most 2;
// and the peak with the models' state over the audio with it.

#include "FreeKokoroRepository.h"
#include "FreeLuxTtsModels.h"
#include "FreePocketPack.h"
#include "FreeTessaroModels.h"
#include "PeakMemory.h"
#include "RoundSpread.h"
#include "SpeechLikeAudio.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/TTS/Corvina/CorvinaManager.h"
#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsManager.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Manager.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3Config.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Manager.h"
#include "Sonavex/TTS/Tessaro/TessaroManager.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "SonavexTestSupport/ScriptedCorvinaModels.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedStyleTTS2Models.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using sonavex::SpeechSynthesisRequest;
using sonavex::SpeechSynthesizer;
using Input = SpeechSynthesisRequest::Input;

// Words of nine letters and a blank until the text holds `bytes`, a full stop after every
// tenth word.
std::string letterWords(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 10);
    for (std::size_t word = 0; text.size() < bytes; ++word) {
        text += std::string(9, static_cast<char>('a' + word % 26));
        text += word % 10 == 9 ? ". " : " ";
    }
    return text;
}

// One synthesizer over its free models, as a row of the benchmark sees it.
class PeakRig {
  public:
    virtual ~PeakRig() = default;
    virtual SpeechSynthesizer& synthesizer() = 0;
    virtual SpeechSynthesisRequest request(std::string text) const = 0;
    // Text of at least `bytes` the family speaks; in markup when asked and the family reads it.
    virtual std::string text(std::size_t bytes, bool markup) const = 0;
    // The bytes of such text that make about one full chunk.
    virtual std::size_t oneChunkBytes() const = 0;
};

// ---- Kokoro: the Japanese variant over its free stages, about 2,000 samples a phoneme.

class KokoroRig : public PeakRig {
  public:
    KokoroRig() { ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1); }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override { return {.text = text}; }
    std::string text(std::size_t bytes, bool) const override {
        return bench::kokoro::phonemeText(bytes);
    }

    std::size_t oneChunkBytes() const override { return 500; }

  private:
    bench::kokoro::FreeRepository repository_{std::nullopt};
    sonavex::RovizeRudManager manager_ = bench::kokoro::japaneseManager(repository_);
};

// ---- Tessaro: English text through the lexicon of a loopback hub, 2,048 samples a symbol.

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
std::string tessaroLexicon() {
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
class TessaroRig : public PeakRig {
  public:
    TessaroRig() {
        ::unsetenv("CI");
        ::setenv("REGISTRY_URL", hub_.baseURL().c_str(), 1);
        const auto repository = served_.path() / "Brintel/kokoro-82m-coreml";
        testsupport::g2p::writeEnglishG2PWords(repository, {{"zap", {{"z", "æ", "p"}}}});
        platform::files::writeAtomically(repository / "us_lexicon_cache.json", tessaroLexicon());
        bench::tessaro::writeFreeTessaroModels(models_.path());
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text, .seed = 1};
    }
    std::string text(std::size_t bytes, bool markup) const override {
        return englishText(bytes, markup);
    }

    std::size_t oneChunkBytes() const override { return 150; }

  private:
    testsupport::TemporaryDirectory home_;
    testsupport::TemporaryDirectory served_;
    testsupport::TemporaryDirectory models_;
    const platform::system::ScopedStandardFoldersOverride folders_{home_.path()};
    testsupport::LoopbackHub hub_{served_.path()};
    sonavex::TessaroManager manager_{sonavex::TessaroVariant::micro, models_.path(),
                                     ml::MLComputeUnits::cpuOnly};
};

// ---- Corvina: phonemes of its stand-ins, two frames of 600 samples a phoneme.

class CorvinaRig : public PeakRig {
  public:
    CorvinaRig() {
        ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
        const fs::path folder = work_.path() / "models/corvina-8m-coreml/int8";
        std::string vocabulary = "{\" \": 27";
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            vocabulary +=
                ", \"" + std::string(1, letter) + "\": " + std::to_string(letter - 'a' + 1);
        }
        fs::create_directories(folder);
        platform::files::writeAtomically(folder / "vocab.json", vocabulary + "}");
        testsupport::corvina::writeCorvinaModels(folder, {});
        const fs::path kokoro = platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
        testsupport::g2p::writeEnglishG2PWords(kokoro, {});
        platform::files::writeAtomically(kokoro / "us_lexicon_cache.json",
                                         R"({"lower": {"a": ["a"]}, "caseSensitive": {}})");
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text, .input = Input::phonemes, .seed = 5};
    }
    std::string text(std::size_t bytes, bool) const override { return letterWords(bytes); }

    std::size_t oneChunkBytes() const override { return 500; }

  private:
    testsupport::TemporaryDirectory home_;
    testsupport::TemporaryDirectory work_;
    const platform::system::ScopedStandardFoldersOverride folders_{home_.path()};
    sonavex::CorvinaManager manager_{sonavex::CorvinaVariant::int8, work_.path() / "models",
                                     ml::MLComputeUnits::cpuOnly};
};

// ---- StyleTTS2: English text through the lexicon of a loopback hub, 600 samples a phoneme.

class StyleTTS2Rig : public PeakRig {
  public:
    StyleTTS2Rig() {
        ::unsetenv("CI");
        ::setenv("REGISTRY_URL", hub_.baseURL().c_str(), 1);
        const auto repository = served_.path() / "Brintel/kokoro-82m-coreml";
        testsupport::g2p::writeEnglishG2PWords(repository, {});
        platform::files::writeAtomically(
            repository / "us_lexicon_cache.json",
            R"({"lower": {"hello": ["h", "ə", "l", "O"], "world": ["w", "ɜ", "ɹ", "l", "d"],
                          "speech": ["s", "p", "ˈ", "i", "ʧ"]}, "caseSensitive": {}})");
        audiotest::writeWAV(reference(), 24000, {audiotest::sine(220, 24000, 12000, 0.25f)});
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text, .voice = {.recording = reference()}, .seed = 9};
    }
    std::string text(std::size_t bytes, bool) const override {
        std::string text;
        while (text.size() < bytes) {
            text += "hello world speech, hello world speech. ";
        }
        return text;
    }

    std::size_t oneChunkBytes() const override { return 200; }

  private:
    fs::path reference() const { return work_.path() / "reference.wav"; }

    testsupport::TemporaryDirectory home_;
    testsupport::TemporaryDirectory served_;
    testsupport::TemporaryDirectory work_;
    const platform::system::ScopedStandardFoldersOverride folders_{home_.path()};
    testsupport::LoopbackHub hub_{served_.path()};
    testsupport::styletts2::ScriptedStyleTTS2Models stages_{work_.path() / "models"};
    sonavex::StyleTTS2Manager manager_{work_.path() / "models", ml::MLComputeUnits::cpuOnly};
};

// ---- Supertonic-3: models that answer ready-made arrays, 4.45 s of audio a chunk of text.

// A model of float32 inputs (text ids int32) that answers one ready-made output, or passes an
// input through.
ml::ProgrammaticModel freeSupertonic3Model(const std::vector<std::string>& inputs,
                                           const std::string& output,
                                           std::shared_ptr<ml::MLMultiArray> answer,
                                           const std::string& passedInput = {}) {
    std::vector<ml::MLFeatureDescription> declared;
    for (const auto& input : inputs) {
        declared.push_back(ml::MLFeatureDescription::multiArray(
            input,
            input == "text_ids" ? ml::MLMultiArrayDataType::int32
                                : ml::MLMultiArrayDataType::float32,
            {}));
    }
    return {
        ml::MLModelDescription::withFeatures(
            declared,
            {ml::MLFeatureDescription::multiArray(output, ml::MLMultiArrayDataType::float32, {})}),
        [output, answer, passedInput](const ml::MLFeatureProvider& input, ml::MLState*) {
            if (!passedInput.empty()) {
                return ml::MLFeatureDictionary{{output, *input.featureValue(passedInput)}};
            }
            return ml::MLFeatureDictionary{{output, ml::MLFeatureValue::fromMultiArray(answer)}};
        }};
}

class Supertonic3Rig : public PeakRig {
  public:
    Supertonic3Rig() {
        namespace names = sonavex::ModelNames::Supertonic3;
        constexpr std::int64_t latentFrames = 128;
        constexpr std::int64_t samplesPerFrame = 3072;
        auto duration = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
        // A chunk of at most 70 characters at some 15 a second; the vocoder's 128 frames of
        // 3,072 samples at 44,100 Hz hold it.
        *duration->data<float>() = 4.45f;
        ml::registerProgrammaticModel(
            "peak-supertonic3-duration",
            freeSupertonic3Model({"text_ids", "text_mask", "style_dp"}, "duration", duration));
        ml::registerProgrammaticModel(
            "peak-supertonic3-encoder",
            freeSupertonic3Model(
                {"text_ids", "text_mask", "style_ttl"}, "text_emb",
                ml::MLMultiArray::make({1, 256, 128}, ml::MLMultiArrayDataType::float32)));
        ml::registerProgrammaticModel(
            "peak-supertonic3-estimator",
            freeSupertonic3Model({"noisy_latent", "text_emb", "style_ttl", "latent_mask",
                                  "text_mask", "current_step", "total_step"},
                                 "denoised_latent", nullptr, "noisy_latent"));
        ml::registerProgrammaticModel(
            "peak-supertonic3-vocoder",
            freeSupertonic3Model({"latent"}, "wav",
                                 ml::MLMultiArray::make({1, latentFrames * samplesPerFrame},
                                                        ml::MLMultiArrayDataType::float32)));
        const fs::path repository = folder_.path() / "supertonic-3";
        ml::writeProgrammaticModelFolder(repository / names::textEncoderFile,
                                         "peak-supertonic3-encoder");
        ml::writeProgrammaticModelFolder(repository / names::durationPredictorFile,
                                         "peak-supertonic3-duration");
        ml::writeProgrammaticModelFolder(repository / names::vocoderFile,
                                         "peak-supertonic3-vocoder");
        ml::writeProgrammaticModelFolder(repository / names::vectorEstimatorFile("int8"),
                                         "peak-supertonic3-estimator");
        platform::files::writeAtomically(repository / names::configFile,
                                         sonavex::Supertonic3Config::defaults().encoded());
        // Each scalar up to U+11FF its own index.
        std::string indexer = "[0";
        for (int scalar = 1; scalar < 0x1200; ++scalar) {
            indexer += "," + std::to_string(scalar);
        }
        platform::files::writeAtomically(repository / names::unicodeIndexerFile, indexer + "]");
        fs::create_directories(repository / "voice_styles");
        platform::files::writeAtomically(repository / "voice_styles/M1.json",
                                         testsupport::supertonic3::supertonic3VoiceFile());
    }
    ~Supertonic3Rig() override {
        for (const char* name : {"peak-supertonic3-duration", "peak-supertonic3-encoder",
                                 "peak-supertonic3-estimator", "peak-supertonic3-vocoder"}) {
            ml::unregisterProgrammaticModel(name);
        }
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text, .voice = {.name = "M1"}, .language = "en"};
    }
    std::string text(std::size_t bytes, bool) const override { return letterWords(bytes); }

    std::size_t oneChunkBytes() const override { return 60; }

  private:
    testsupport::TemporaryDirectory folder_;
    sonavex::Supertonic3Manager manager_{
        folder_.path(), ml::MLComputeUnits::cpuOnly,
        sonavex::Supertonic3VectorEstimator::dynamic(sonavex::Supertonic3Quantization::int8),
        [] { return 0.5f; }};
};

// ---- LuxTTS: phonemes after a 5 s prompt of 60 tokens, spans of about 40 ids, each span's
// pass at the prompt's pace.

class LuxTtsRig : public PeakRig {
  public:
    LuxTtsRig() {
        std::string tokens = "_\t0\n \t1\n,\t2\n.\t3\n";
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            tokens += std::string(1, letter) + "\t" + std::to_string(letter - 'a' + 4) + "\n";
        }
        bench::writeFreeLuxTtsRepository(folder_.path(), tokens);
        audiotest::writeWAV(prompt(), 24000, {bench::speechLikeAudio(5, 24000)});
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text,
                .input = Input::phonemes,
                .voice = {.recording = prompt(), .transcript = letterWords(60).substr(0, 60)},
                .seed = 42};
    }
    std::string text(std::size_t bytes, bool) const override { return letterWords(bytes); }

    std::size_t oneChunkBytes() const override { return 40; }

  private:
    fs::path prompt() const { return folder_.path() / "prompt.wav"; }

    testsupport::TemporaryDirectory folder_;
    sonavex::LuxTtsManager manager_{folder_.path(), "gpu"};
};

// ---- Pocket: an English pack whose flow model ends every chunk's speech after 125 steps (10 s).

constexpr std::int64_t pocketStepsPerChunk = 125;

class PocketRig : public PeakRig {
  public:
    PocketRig() {
        ::setenv("REGISTRY_URL", hub_.baseURL().c_str(), 1);
        const fs::path repository = base_.path() / "Models/pocket-tts";
        testsupport::pocket::writePack(repository, sonavex::PocketTtsLanguage::english,
                                       {.strayFiles = false});
        const fs::path pack =
            repository / sonavex::repoSubdirectory(sonavex::PocketTtsLanguage::english);
        const auto install = [&](const char* folder, const std::string& name,
                                 ml::ProgrammaticModel model) {
            ml::registerProgrammaticModel(name, std::move(model));
            ml::writeProgrammaticModelFolder(pack / folder, name);
        };
        install("cond_prefill.mlmodelc", "peak-pocket-cond", bench::pocket::freeConditioner(6));
        install("flowlm_step.mlmodelc", "peak-pocket-flowlm",
                bench::pocket::freeEndingFlowLMStep(6, pocketStepsPerChunk));
        install("flowlm_stepv2.mlmodelc", "peak-pocket-flowlm",
                bench::pocket::freeEndingFlowLMStep(6, pocketStepsPerChunk));
        install("flow_decoder_fused.mlmodelc", "peak-pocket-flow",
                bench::pocket::freeFlowDecoder());
        install("mimi_decoder.mlmodelc", "peak-pocket-mimi",
                bench::pocket::freeMimiDecoder(std::make_shared<bench::pocket::FrameMarks>()));
    }
    SpeechSynthesizer& synthesizer() override { return manager_; }
    SpeechSynthesisRequest request(std::string text) const override {
        return {.text = text, .seed = 11};
    }
    std::string text(std::size_t bytes, bool) const override {
        std::string text;
        while (text.size() < bytes) {
            text += "A a a a a. ";
        }
        return text;
    }

    std::size_t oneChunkBytes() const override { return 33; }

  private:
    testsupport::TemporaryDirectory served_;
    testsupport::TemporaryDirectory base_;
    testsupport::LoopbackHub hub_{served_.path()};
    sonavex::PocketTtsManager manager_{"alba", sonavex::PocketTtsLanguage::english, base_.path(),
                                       sonavex::PocketTtsPrecision::fp16,
                                       sonavex::PocketTtsModelPlacement::gpu};
};

// ---- The rows.

enum class Row { kokoro, tessaro, corvina, styleTts2, supertonic3, luxTts, pocket };

std::unique_ptr<PeakRig> makeRig(Row row) {
    switch (row) {
        case Row::kokoro:
            return std::make_unique<KokoroRig>();
        case Row::tessaro:
            return std::make_unique<TessaroRig>();
        case Row::corvina:
            return std::make_unique<CorvinaRig>();
        case Row::styleTts2:
            return std::make_unique<StyleTTS2Rig>();
        case Row::supertonic3:
            return std::make_unique<Supertonic3Rig>();
        case Row::luxTts:
            return std::make_unique<LuxTtsRig>();
        case Row::pocket:
            return std::make_unique<PocketRig>();
    }
    return nullptr;
}

// What the process holds now, with what earlier work freed handed back first.
double residentMegabytes() {
    ::malloc_trim(0);
    bench::resetPeakResidentMemory();
    return bench::peakResidentMegabytes();
}

// What one request adds to the process's peak resident memory.
double peakMegabytesOf(SpeechSynthesizer& synthesizer, const SpeechSynthesisRequest& request,
                       std::size_t& samples) {
    const double before = residentMegabytes();
    samples = synthesizer.speak(request).samples.size();
    return bench::peakResidentMegabytes() - before;
}

// Arguments: the text's kilobytes, and 1 for markup. Each round also measures its peer, a
// request of about one chunk (the models' working memory, which a long request needs once), so
// that what the join holds shows apart.
void BM_PeakMemoryOfALongText(benchmark::State& state, Row row) {
    const double empty = residentMegabytes();
    const auto rig = makeRig(row);
    SpeechSynthesizer& synthesizer = rig->synthesizer();
    const bool markup = state.range(1) != 0;
    const SpeechSynthesisRequest request =
        rig->request(rig->text(static_cast<std::size_t>(state.range(0)) * 1000, markup));
    const SpeechSynthesisRequest oneChunk = rig->request(rig->text(rig->oneChunkBytes(), markup));
    synthesizer.loadModels();
    benchmark::DoNotOptimize(synthesizer.speak(oneChunk).samples.data());
    benchmark::DoNotOptimize(synthesizer.speak(request).samples.data());
    const double modelsMegabytes = residentMegabytes() - empty;
    double audioMegabytes = 0;
    std::vector<double> ratios;
    std::vector<double> beyondChunkRatios;
    std::vector<double> withModelsRatios;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            std::size_t samples = 0;
            const double chunkPeak = peakMegabytesOf(synthesizer, oneChunk, samples);
            const double peak = peakMegabytesOf(synthesizer, request, samples);
            audioMegabytes = static_cast<double>(samples * sizeof(float)) / (1024 * 1024);
            ratios.push_back(peak / audioMegabytes);
            beyondChunkRatios.push_back((peak - chunkPeak) / audioMegabytes);
            withModelsRatios.push_back((peak + modelsMegabytes) /
                                       (audioMegabytes + modelsMegabytes));
        }
    }
    state.counters["audio_mb"] = audioMegabytes;
    state.counters["models_mb"] = modelsMegabytes;
    bench::reportSpread(state, "peak_x_audio", ratios);
    bench::reportSpread(state, "peak_beyond_one_chunk_x_audio", beyondChunkRatios);
    bench::reportSpread(state, "peak_and_models_x_audio_and_models", withModelsRatios);
}

void textSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"kb", "markup"})->Unit(benchmark::kMillisecond)->Iterations(1);
    for (const std::int64_t kilobytes : {1, 10, 100}) {
        benchmark->Args({kilobytes, 0});
    }
}

BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, kokoro, Row::kokoro)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, tessaro, Row::tessaro)
    ->Apply(textSizes)
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({100, 1});
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, corvina, Row::corvina)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, styletts2, Row::styleTts2)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, supertonic3, Row::supertonic3)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, luxtts, Row::luxTts)->Apply(textSizes);
BENCHMARK_CAPTURE(BM_PeakMemoryOfALongText, pocket, Row::pocket)->Apply(textSizes);

}  // namespace

BENCHMARK_MAIN();
