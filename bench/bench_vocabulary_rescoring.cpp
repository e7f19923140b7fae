// Vocabulary boosting after the recognizer: rescoring a 40-word, 15 s part on computed CTC
// log-probabilities (one full window, 188 frames of 1,025 classes) against 10 terms, with the
// spotter rescue, and against 100, whose cost per term and word should stay alike (aim: 100
// terms under 10 ms); and the boosting session's own cost for that part and 100 terms around
// CTC models that cost nothing (aim: under 15 ms, 1,000 times real time), against the
// rescoring inside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Coding/JSON.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::CtcKeywordSpotter;
using sonavex::CtcLogProbs;
using sonavex::CtcModels;
using sonavex::CustomVocabularyContext;
using sonavex::TokenTiming;
using sonavex::VocabularyBoostingSession;
using sonavex::VocabularyRescorer;
using Clock = std::chrono::steady_clock;

constexpr int windowSamples = 240000;
constexpr int windowFrames = 188;
constexpr int pieceCount = 1024;
constexpr int classes = pieceCount + 1;
constexpr int blankId = pieceCount;
constexpr double frameDuration = 240000.0 / windowFrames / 16000;
constexpr double partSeconds = 15.0;
constexpr int wordCount = 40;
const std::string mark = "\xE2\x96\x81";

// --- The vocabulary and the part ---

const std::vector<std::string> syllables = {"ka",  "ru",  "ben", "tes",  "zel", "da",
                                            "mor", "vin", "lo",  "quar", "sil", "pha",
                                            "dre", "nox", "tal", "ber",  "gri", "mun"};
const std::vector<std::string> everyday = {
    "so",    "we",     "talked", "about",  "the",     "release", "plan",  "and",   "then",
    "moved", "on",     "to",     "what",   "should",  "happen",  "next",  "week",  "with",
    "all",   "people", "who",    "joined", "late",    "today",   "after", "lunch", "while",
    "some",  "stayed", "home",   "again",  "because", "of",      "rain"};

// Names of two or three syllables, 100 of them, all different.
std::vector<std::string> termTexts() {
    std::vector<std::string> texts;
    std::mt19937 generator(3);
    std::uniform_int_distribution<std::size_t> syllable(0, syllables.size() - 1);
    while (texts.size() < 100) {
        std::string text;
        const int count = 2 + static_cast<int>(texts.size() % 2);
        for (int k = 0; k < count; ++k) {
            text += syllables[syllable(generator)];
        }
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    }
    return texts;
}

// A term with one letter changed, as a recognizer mishears it.
std::string misheard(std::string text) {
    text[1] = text[1] == 'e' ? 'a' : 'e';
    return text;
}

// Where the three misheard terms stand among the words, and which terms they are.
constexpr int misheardAt[] = {5, 18, 31};
std::size_t misheardTerm(int word) {
    return static_cast<std::size_t>(word / 13);
}

// The 40 words: everyday words, with the first three terms misheard among them.
std::vector<std::string> partWords(const std::vector<std::string>& terms) {
    std::vector<std::string> words;
    std::size_t next = 0;
    for (int k = 0; k < wordCount; ++k) {
        if (std::find(std::begin(misheardAt), std::end(misheardAt), k) != std::end(misheardAt)) {
            words.push_back(misheard(terms[misheardTerm(k)]));
        } else {
            words.push_back(everyday[next++ % everyday.size()]);
        }
    }
    return words;
}

// Each word 0.3 s of its 0.375 s.
double wordStart(int k) {
    return k * partSeconds / wordCount;
}
double wordEnd(int k) {
    return wordStart(k) + 0.3;
}

// A byte-pair tokenizer shaped like a speech model's: an everyday word is one piece, a name
// two or three (its syllables), anything else letters. Pieces: "<unk>", "▁", the letters,
// the words and syllables with every prefix that leads to them, then numbered fillers up to
// 1,024. The words' merges rank first, so that they are never cut into syllables.
struct Tokenizer {
    std::vector<std::string> pieces = {"<unk>", mark};
    std::vector<std::pair<std::string, std::string>> merges;

    Tokenizer() {
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            pieces.emplace_back(1, letter);
        }
        for (const auto& word : everyday) {
            chain(mark, word);
        }
        for (const auto& syllable : syllables) {
            chain(mark, syllable);
            chain("", syllable);
        }
        while (pieces.size() < static_cast<std::size_t>(pieceCount)) {
            pieces.push_back(mark + "p" + std::to_string(pieces.size()));
        }
    }

    // The merges that build `start` followed by the letters one by one.
    void chain(const std::string& start, const std::string& letters) {
        std::string built = start.empty() ? std::string(1, letters[0]) : start;
        for (std::size_t i = start.empty() ? 1 : 0; i < letters.size(); ++i) {
            const std::pair<std::string, std::string> merge = {built, std::string(1, letters[i])};
            built += letters[i];
            if (std::find(merges.begin(), merges.end(), merge) == merges.end()) {
                merges.push_back(merge);
                pieces.push_back(built);
            }
        }
    }
};

void writeTokenizer(const std::filesystem::path& folder, const Tokenizer& tokenizer) {
    platform::json::Value vocab = platform::json::Value::object();
    for (std::size_t id = 0; id < tokenizer.pieces.size(); ++id) {
        vocab[tokenizer.pieces[id]] = id;
    }
    platform::json::Value merges = platform::json::Value::array();
    for (const auto& [left, right] : tokenizer.merges) {
        merges.push_back(left + " " + right);
    }
    const platform::json::Value document = {
        {"added_tokens", platform::json::Value::array()},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tokenizer.json", std::ios::binary) << document.dump();
}

// Raw logits of one window: random ones under a blank that usually wins, and every word heard
// over its time as it was spoken: as itself, but for the three misheard terms, heard as the
// terms they are.
std::vector<std::vector<float>> rawLogits(const sonavex::CtcTokenizer& tokenizer,
                                          const std::vector<std::string>& spoken) {
    std::mt19937 generator(11);
    std::normal_distribution<float> logit(0.0f, 2.0f);
    std::vector<std::vector<float>> rows(windowFrames, std::vector<float>(classes));
    for (auto& row : rows) {
        for (float& value : row) {
            value = logit(generator);
        }
        row[blankId] += 6.0f;
    }
    for (int k = 0; k < wordCount; ++k) {
        auto frame = static_cast<std::size_t>(wordStart(k) / frameDuration);
        for (const int id : tokenizer.encode(spoken[static_cast<std::size_t>(k)])) {
            rows[frame++][static_cast<std::size_t>(id)] += 12.0f;
        }
    }
    return rows;
}

// Everything a rescoring of the part needs, made once.
struct Part {
    Part() {
        writeTokenizer(folder(), Tokenizer());
        terms = termTexts();
        words = partWords(terms);
        const auto tokenizer = sonavex::CtcTokenizer::load(folder());
        std::vector<std::string> spoken = words;
        for (const int k : misheardAt) {
            spoken[static_cast<std::size_t>(k)] = terms[misheardTerm(k)];
        }
        logits = rawLogits(tokenizer, spoken);
        logProbs = CtcKeywordSpotter::applyLogSoftmax(logits, blankId, 1.0f, 0.0f);
        for (int k = 0; k < wordCount; ++k) {
            const auto& word = words[static_cast<std::size_t>(k)];
            text += (k == 0 ? "" : " ") + word;
            wordTimings.push_back({word, wordStart(k), wordEnd(k), sonavex::IndexRange{k, k + 1}});
            tokenTimings.push_back({" " + word, k, wordStart(k), wordEnd(k), 1.0f});
        }
        for (const auto& term : terms) {
            vocabulary.terms.emplace_back(term, std::nullopt, std::nullopt, std::nullopt,
                                          tokenizer.encode(term));
        }
    }

    static std::filesystem::path folder() {
        return CtcModels::defaultCacheDirectory(sonavex::CtcModelVariant::ctc110m);
    }

    CustomVocabularyContext firstTerms(std::size_t count) const {
        CustomVocabularyContext some = vocabulary;
        some.terms.resize(count);
        return some;
    }

    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride folders{root.path()};
    std::vector<std::string> terms;
    std::vector<std::string> words;
    std::string text;
    std::vector<std::vector<float>> logits;
    CtcLogProbs logProbs;
    std::vector<VocabularyRescorer::WordTiming> wordTimings;
    std::vector<TokenTiming> tokenTimings;
    CustomVocabularyContext vocabulary;
};

Part& part() {
    static Part made;
    return made;
}

// The spotter rescue's similarity floors of the recognizers that normalise their own text
// (0.3 for a word, 0.5 for a span): without floors the rescue tries every span where noise
// reaches the spotter's threshold.
VocabularyRescorer rescorerFor(const CustomVocabularyContext& vocabulary, bool rescue) {
    return VocabularyRescorer::create(
        CtcKeywordSpotter(CtcModels{}, blankId), vocabulary,
        VocabularyRescorer::Config(true, 3, 1, 2.0f, 0.3f, 0.5f, rescue), Part::folder());
}

// Whether the three misheard terms, and nothing else, were replaced.
bool replacedTheMisheardTerms(const VocabularyRescorer::RescoreOutput& output) {
    const Part& p = part();
    if (output.replacements().size() != std::size(misheardAt)) {
        return false;
    }
    for (const int k : misheardAt) {
        if (output.text().find(p.terms[misheardTerm(k)]) == std::string::npos) {
            return false;
        }
    }
    return true;
}

struct Timed {
    double seconds = 0;
    bool correct = false;
};

Timed rescoreOnce(const VocabularyRescorer& rescorer, float floor) {
    const Part& p = part();
    const auto start = Clock::now();
    const auto output = rescorer.rescoreWithConstrainedCTCTermCentric(
        p.text, p.wordTimings, p.logProbs, frameDuration, 4.5f, 0.5, floor, nullptr);
    const double seconds = bench::secondsSince(start);
    benchmark::DoNotOptimize(output.text().data());
    return {seconds, replacedTheMisheardTerms(output)};
}

// 10 terms with the spotter rescue, and without it, against 100 (whose vocabulary is too
// large for a rescue): the cost per term and word of the search should not grow with the
// vocabulary.
void BM_RescorePartAgainstTenTermsAndAHundred(benchmark::State& state) {
    const auto tenWithRescue = rescorerFor(part().firstTerms(10), true);
    const auto ten = rescorerFor(part().firstTerms(10), false);
    const auto hundred = rescorerFor(part().firstTerms(100), true);
    double rescueSeconds = 0;
    double tenSeconds = 0;
    double hundredSeconds = 0;
    bool correct = true;
    for (auto _ : state) {
        const Timed rescued = rescoreOnce(tenWithRescue, 0.50f);
        const Timed small = rescoreOnce(ten, 0.50f);
        const Timed large = rescoreOnce(hundred, 0.55f);
        rescueSeconds += rescued.seconds;
        tenSeconds += small.seconds;
        hundredSeconds += large.seconds;
        correct = correct && rescued.correct && small.correct && large.correct;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double tenPerPair = tenSeconds / iterations / (10.0 * wordCount) * 1e9;
    const double hundredPerPair = hundredSeconds / iterations / (100.0 * wordCount) * 1e9;
    state.counters["ten_terms_rescue_ms"] = rescueSeconds / iterations * 1e3;
    state.counters["ten_terms_ms"] = tenSeconds / iterations * 1e3;
    state.counters["hundred_terms_ms"] = hundredSeconds / iterations * 1e3;
    state.counters["rescue_ns_per_term_word"] =
        rescueSeconds / iterations / (10.0 * wordCount) * 1e9;
    state.counters["ten_ns_per_term_word"] = tenPerPair;
    state.counters["hundred_ns_per_term_word"] = hundredPerPair;
    state.counters["ratio_hundred_to_ten_per_term_word"] = hundredPerPair / tenPerPair;
    if (!correct) {
        state.SkipWithError("not exactly the three misheard terms were replaced");
    }
}

// --- The session around models that cost nothing ---

// The front end hands back the same features at once; the encoder the part's logits.
struct FreeCtcModels {
    FreeCtcModels() {
        auto features =
            MLMultiArray::make({1, 80, windowSamples / 160 + 1}, MLMultiArrayDataType::float32);
        auto melLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
        melLength->setValue(0, windowSamples / 160 + 1);
        auto output = MLMultiArray::make({1, windowFrames, classes}, MLMultiArrayDataType::float32);
        float* values = output->data<float>();
        for (const auto& row : part().logits) {
            values = std::copy(row.begin(), row.end(), values);
        }
        const auto array = [](const char* name, MLMultiArrayDataType type) {
            return MLFeatureDescription::multiArray(name, type, {});
        };
        models.melSpectrogram = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-ctc-mel",
            {MLModelDescription::withFeatures(
                 {MLFeatureDescription::multiArray("audio", MLMultiArrayDataType::float32,
                                                   {windowSamples}),
                  array("audio_length", MLMultiArrayDataType::int32)},
                 {array("melspectrogram_features", MLMultiArrayDataType::float32),
                  array("mel_length", MLMultiArrayDataType::int32)}),
             [features, melLength](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"melspectrogram_features", MLFeatureValue::fromMultiArray(features)},
                     {"mel_length", MLFeatureValue::fromMultiArray(melLength)}};
             }});
        models.encoder = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-ctc-encoder",
            {MLModelDescription::withFeatures(
                 {array("melspectrogram_features", MLMultiArrayDataType::float32),
                  array("mel_length", MLMultiArrayDataType::int32)},
                 {array("ctc_head_raw_output", MLMultiArrayDataType::float32)}),
             [output](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"ctc_head_raw_output", MLFeatureValue::fromMultiArray(output)}};
             }});
        const Tokenizer tokenizer;
        for (int id = 0; id < pieceCount; ++id) {
            models.vocabulary.emplace(id, tokenizer.pieces[static_cast<std::size_t>(id)]);
        }
    }

    testsupport::TemporaryDirectory folder;
    CtcModels models;
};

void BM_SessionRescoresAPartOfAHundredTerms(benchmark::State& state) {
    const Part& p = part();
    const FreeCtcModels free;
    CustomVocabularyContext vocabulary;
    for (const auto& term : p.terms) {
        vocabulary.terms.emplace_back(term);
    }
    const VocabularyBoostingSession session(vocabulary, free.models);
    const std::vector<float> samples(windowSamples, 0.01f);

    double sessionSeconds = 0;
    double rescoringSeconds = 0;
    bool correct = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto output = session.rescore(p.text, p.tokenTimings, samples);
        sessionSeconds += bench::secondsSince(start);
        correct = correct && output && replacedTheMisheardTerms(*output);
        rescoringSeconds += rescoreOnce(session.rescorer(), 0.55f).seconds;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double sessionMs = sessionSeconds / iterations * 1e3;
    state.counters["session_ms"] = sessionMs;
    state.counters["rescoring_ms"] = rescoringSeconds / iterations * 1e3;
    state.counters["ratio_session_to_rescoring"] = sessionSeconds / rescoringSeconds;
    state.counters["audio_x_realtime"] = partSeconds / (sessionMs / 1e3);
    if (!correct) {
        state.SkipWithError("not exactly the three misheard terms were replaced");
    }
}

BENCHMARK(BM_RescorePartAgainstTenTermsAndAHundred)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionRescoresAPartOfAHundredTerms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
