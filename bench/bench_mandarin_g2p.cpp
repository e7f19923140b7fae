// The Mandarin front end's pipeline against peers in the same round, over dictionaries of
// realistic size (20,000 single characters, a tenth of them polyphones, and 100,000 phrases of
// two to four characters) and jieba tables for every character:
// - `phonemize` of 1,000 characters of running text against the floor of its phrase probes
//   alone (the slices of min(left, L) down to 2 characters looked up at every position)
//   (aim: within 5 times);
// - the cost of each polyphone target with a g2pW model that costs nothing, against the same
//   text without a model, in microseconds (aim: under 20), and the allocations per target;
// - `parsePhrases` of a 10 MB phrase file against reading the file (aim: under 0.5 s);
// - `segment` of 100,000 characters against 10 × 10,000 characters (aim: linear, about 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinTextNormalization.h"
#include "SonavexTestSupport/MandarinPinyinDictFiles.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = bench::ProcessCpuClock;
using sonavex::MandarinG2P;
using sonavex::MandarinJiebaHmm;
using sonavex::MandarinJiebaHmmTables;
using sonavex::MandarinPinyinDict;
using testsupport::mandarin::PhraseRecord;
using testsupport::mandarin::SingleRecord;

// Linear congruential sequence: the 32-bit state wraps on overflow, which is well defined for
// unsigned arithmetic, so a given start state yields the same numbers on every run and the inputs
// stay comparable. From 7 the first state is 7 × 1664525 + 1013904223 = 1025555898. `range` must
// not be zero, as it is a divisor.
struct Picker {
    std::uint32_t state = 7;
    std::size_t next(std::size_t range) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a sequence repeat after short periods, so eight are dropped before
        // the remainder is taken. 1025555898 >> 8 is 4006077, and with a range of 18 that picks
        // index 15.
        return (state >> 8) % range;
    }
};

// Shared by the dictionary, the emission rows, the running text and the model's vocabulary, so a
// character drawn anywhere is known to all of them. The last one is 0x4E00 + 19999 = 0x9C1F, still
// inside the CJK Unified Ideographs block.
constexpr std::size_t kSingleCount = 20'000;
constexpr std::size_t kPhraseCount = 100'000;

const std::vector<std::string> kReadings = {"zhōng", "guó",  "rén", "mín", "yín", "háng",
                                            "shì",   "qìng", "dà",  "xué", "hǎo", "nǐ",
                                            "wǒ",    "bù",   "yī",  "ér",  "le",  "de"};

std::string poolCharacter(std::size_t index) {
    return platform::text::utf8(static_cast<char32_t>(0x4E00 + index));
}

// Every tenth character has two readings.
std::vector<SingleRecord> singleRecords(Picker& picker) {
    std::vector<SingleRecord> records;
    for (std::size_t index = 0; index < kSingleCount; ++index) {
        std::vector<std::string> readings = {kReadings[picker.next(kReadings.size())]};
        // `freeG2pwModel` uses the same `index % 10` test for its catalog, so the characters with
        // two readings here are the ones the model has labels for. Change both together.
        if (index % 10 == 0) {
            readings.push_back(kReadings[picker.next(kReadings.size())]);
        }
        records.emplace_back(static_cast<char32_t>(0x4E00 + index), std::move(readings));
    }
    return records;
}

std::vector<PhraseRecord> phraseRecords(Picker& picker, std::size_t count) {
    std::vector<PhraseRecord> records;
    records.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // `next(3)` is 0 to 2, so a phrase has 2 to 4 characters. The loop below adds one reading
        // with each character, which keeps the two halves of the record the same length.
        const std::size_t length = 2 + picker.next(3);
        PhraseRecord record;
        for (std::size_t character = 0; character < length; ++character) {
            record.first += poolCharacter(picker.next(kSingleCount));
            record.second.push_back(kReadings[picker.next(kReadings.size())]);
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Tables that make words of two characters likely, with an emission row for every character.
MandarinJiebaHmm realisticHmm(Picker& picker) {
    MandarinJiebaHmmTables::Emissions emit;
    // The picks are turned into doubles before the subtraction, so nothing wraps: the first column
    // runs from -1 to -8, the second from -2 to -9. Braces evaluate left to right, so the order of
    // the draws is fixed too.
    for (std::size_t index = 0; index < kSingleCount; ++index) {
        emit.emplace(poolCharacter(index),
                     MandarinJiebaHmmTables::Row{-1.0 - picker.next(8), -2.0 - picker.next(8),
                                                 -1.0 - picker.next(8), -1.5 - picker.next(8)});
    }
    // Log probabilities, with -1e30 for a step that must not happen. By the transitions, state 0
    // opens a word, 1 continues it, 2 closes it and 3 is a word alone. Closing at once costs -0.5,
    // while one more character costs -0.9 - 0.3 = -1.2, hence the lean towards two characters.
    return MandarinJiebaHmm(MandarinJiebaHmmTables({-0.3, -1e30, -1e30, -1.4},
                                                   {{{-1e30, -0.9, -0.5, -1e30},
                                                     {-1e30, -1.2, -0.3, -1e30},
                                                     {-0.6, -1e30, -1e30, -0.8},
                                                     {-0.7, -1e30, -1e30, -0.7}}},
                                                   std::move(emit)));
}

// The data the benchmarks share. One picker feeds the singles, the phrases and the HMM in turn, so
// reordering those steps or adding a draw changes everything generated after it.
struct RealisticMandarin {
    RealisticMandarin() {
        Picker picker;
        const auto singles = singleRecords(picker);
        phrases = phraseRecords(picker, kPhraseCount);
        // The records are written to the binary format and parsed back, so the dictionary is built
        // by the same parsers that read files. Neither argument draws from the picker, so their
        // evaluation order does not matter.
        dict = std::make_unique<MandarinPinyinDict>(
            MandarinPinyinDict::parsePhrases(testsupport::mandarin::pinyinPhrasesBytes(phrases)),
            MandarinPinyinDict::parseSingles(testsupport::mandarin::pinyinSinglesBytes(singles)));
        hmm = std::make_shared<const MandarinJiebaHmm>(realisticHmm(picker));
    }

    // Running text: phrases of the dictionary and single characters, a comma or a full stop
    // every dozen characters or so.
    std::string runningText(std::size_t characters) const {
        // A picker of its own, so the text depends on the requested length alone and not on
        // earlier calls. Two lengths share their beginning, up to the last few characters of the
        // shorter one.
        Picker picker{.state = 11};
        std::string text;
        std::size_t count = 0;
        std::size_t sinceMark = 0;
        while (count < characters) {
            // A phrase may carry the count past 12: from 11, a phrase of four gives 15. Marks
            // therefore follow 12 to 15 characters after the previous one.
            if (sinceMark >= 12) {
                text += picker.next(2) == 0 ? "，" : "。";
                count += 1;
                sinceMark = 0;
            } else if (picker.next(3) == 0) {
                const auto& key = phrases[picker.next(phrases.size())].first;
                const std::size_t length = platform::text::unicodeScalars(key).size();
                // A phrase that would overshoot gives way to one character, so the text ends at
                // exactly the requested length. At 998 of 1,000 a phrase of three would make
                // 1,001, so a single is added and the count becomes 999.
                if (count + length > characters) {
                    text += poolCharacter(picker.next(kSingleCount));
                    count += 1;
                } else {
                    text += key;
                    count += length;
                }
                sinceMark += length;
            } else {
                text += poolCharacter(picker.next(kSingleCount));
                count += 1;
                sinceMark += 1;
            }
        }
        return text;
    }

    // Kept after the dictionary is built because `runningText` draws its phrases from here, which
    // makes sure that the text contains real dictionary hits.
    std::vector<PhraseRecord> phrases;
    std::unique_ptr<MandarinPinyinDict> dict;
    std::shared_ptr<const MandarinJiebaHmm> hmm;
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// timed loops, so the construction is never measured.
const RealisticMandarin& realisticMandarin() {
    static const RealisticMandarin instance;
    return instance;
}

// The planner's phrase probes alone: at each position with two or more characters left, the
// slices of min(left, L) down to 2 characters looked up in turn.
std::size_t phraseProbes(const std::vector<std::string>& chars, const MandarinPinyinDict& dict,
                         std::string& key) {
    // The floor of 2 keeps the inner loop meaningful even for a dictionary without longer phrases.
    const std::size_t limit = std::max<std::size_t>(dict.maxPhraseCharCount(), 2);
    std::size_t hits = 0;
    // Written as `position + 1 < size` because `size() - 1` would wrap around on an empty list. It
    // also guarantees at least two characters from each position visited.
    for (std::size_t position = 0; position + 1 < chars.size(); ++position) {
        const std::size_t longest = std::min(chars.size() - position, limit);
        key.clear();
        for (std::size_t index = position; index < position + longest; ++index) {
            key += chars[index];
        }
        for (std::size_t length = longest; length >= 2; --length) {
            hits += dict.phrases().contains(std::string_view(key));
            // Cuts the last character off by its byte length, so the key is joined once per
            // position and then shortened in place. From position 5 with four characters left to
            // try, the probes cover 5 to 8, 5 to 7 and 5 to 6. The sum of the hits is returned so
            // that the lookups have a result the caller can keep alive.
            key.resize(key.size() - chars[position + length - 1].size());
        }
    }
    return hits;
}

// Each call makes a new engine over the shared data. Leaving the model out gives the plain engine
// that the model's cost is measured against.
MandarinG2P realisticG2P(std::shared_ptr<sonavex::MandarinG2pwModel> model = nullptr) {
    const auto& mandarin = realisticMandarin();
    return MandarinG2P(*mandarin.dict, mandarin.hmm, std::move(model));
}

void BM_PhonemizeAgainstPhraseProbes(benchmark::State& state) {
    const auto& mandarin = realisticMandarin();
    const MandarinG2P g2p = realisticG2P();
    const std::string text = mandarin.runningText(1000);
    // Split before the timing, so the peer pays for joining keys and looking them up, while
    // `phonemize` starts from the raw text.
    const auto chars = platform::text::graphemeClusters(text);
    const std::size_t calls = 50;
    // Declared outside the loops so its buffer is reused, and the peer does not allocate a key for
    // every position.
    std::string key;
    std::vector<double> ratios;
    std::vector<double> microseconds;
    for (auto _ : state) {
        auto start = Clock::now();
        for (std::size_t call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(g2p.phonemize(text));
        }
        const double phonemizing = bench::secondsSince(start);
        start = Clock::now();
        for (std::size_t call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(phraseProbes(chars, *mandarin.dict, key));
        }
        const double probing = bench::secondsSince(start);
        // Both sides ran the same number of calls in this round, so the call count cancels out,
        // and a slow spell of the machine tends to affect both.
        ratios.push_back(phonemizing / probing);
        microseconds.push_back(phonemizing * 1e6 / calls);
    }
    bench::reportSpread(state, "phonemize_over_probes", ratios);
    bench::reportSpread(state, "phonemize_microseconds", microseconds);
}
BENCHMARK(BM_PhonemizeAgainstPhraseProbes)->Unit(benchmark::kMillisecond)->Iterations(9);

// A g2pW model that answers at once with the same logits, counting its predictions.
std::shared_ptr<sonavex::MandarinG2pwModel> freeG2pwModel(
    const std::filesystem::path& folder, std::shared_ptr<std::atomic<long>> calls) {
    using platform::ml::MLFeatureDescription;
    using platform::ml::MLMultiArrayDataType;
    constexpr auto i32 = MLMultiArrayDataType::int32;
    // Both the width of the logits and the modulus for the catalog's labels. Every tenth index
    // modulo 200 gives 20 numbers, and two initials make 40 different labels, well within the 200
    // logits.
    constexpr std::int64_t labels = 200;
    auto logits = platform::ml::MLMultiArray::make({1, labels}, MLMultiArrayDataType::float32);
    auto model = testsupport::parakeet::loadProgrammaticModel(
        folder, "bench-free-g2pw",
        {platform::ml::MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("input_ids", i32, {1, 512}),
              MLFeatureDescription::multiArray("attention_mask", i32, {1, 512}),
              MLFeatureDescription::multiArray("token_type_ids", i32, {1, 512}),
              MLFeatureDescription::multiArray("target_position", i32, {1})},
             {MLFeatureDescription::multiArray("logits", MLMultiArrayDataType::float32,
                                               {1, labels})}),
         [logits, calls](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
             // The count is the number of polyphone targets, which `BM_PolyphoneCostPerTarget`
             // divides by.
             calls->fetch_add(1);
             return platform::ml::MLFeatureDictionary{
                 {"logits", platform::ml::MLFeatureValue::fromMultiArray(logits)}};
         }});

    sonavex::MandarinBertTokenizer::Vocabulary vocab = {
        {"[PAD]", 0}, {"[UNK]", 100}, {"[CLS]", 101}, {"[SEP]", 102}};
    std::string catalog;
    for (std::size_t index = 0; index < kSingleCount; ++index) {
        // The size is read before the insertion, so ids rise from 4 + 200 = 204 without repeating
        // and stay clear of the special tokens, the highest of which is 102.
        vocab.emplace(poolCharacter(index), static_cast<std::int32_t>(vocab.size() + 200));
        if (index % 10 == 0) {
            // Two lines per character, because a character needs more than one reading to be a
            // polyphone.
            catalog += poolCharacter(index) + " ㄏ" + std::to_string(index % labels) + "\n";
            catalog += poolCharacter(index) + " ㄒ" + std::to_string(index % labels) + "\n";
        }
    }
    // The 512 must equal the length of the inputs declared in the model description above.
    return std::make_shared<sonavex::MandarinG2pwModel>(
        std::move(model), sonavex::MandarinBertTokenizer(std::move(vocab)),
        sonavex::MandarinPolyphoneCatalog(catalog), 512);
}

void BM_PolyphoneCostPerTarget(benchmark::State& state) {
    // Declared before the engines so that it is destroyed after them, and the model's folder
    // outlives the model.
    const testsupport::TemporaryDirectory folder;
    auto predictions = std::make_shared<std::atomic<long>>(0);
    const MandarinG2P plain = realisticG2P();
    const MandarinG2P withModel = realisticG2P(freeG2pwModel(folder.path(), predictions));
    // Even taken as one piece, 500 characters with [CLS] and [SEP] make 502 tokens, which fits the
    // model's 512.
    const std::string text = realisticMandarin().runningText(500);
    const std::size_t calls = 20;
    std::vector<double> microsecondsPerTarget;
    std::vector<double> allocationsPerTarget;
    std::vector<double> targetsPerCall;
    for (auto _ : state) {
        // The allocation counter is read outside the timed span on both sides, before the clock
        // starts and after it stops.
        long allocations = bench::allocationCount.load();
        auto start = Clock::now();
        for (std::size_t call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(plain.phonemize(text));
        }
        const double without = bench::secondsSince(start);
        const long allocationsWithout = bench::allocationCount.load() - allocations;

        const long predictionsBefore = predictions->load();
        allocations = bench::allocationCount.load();
        start = Clock::now();
        for (std::size_t call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(withModel.phonemize(text));
        }
        const double with = bench::secondsSince(start);
        const long allocationsWith = bench::allocationCount.load() - allocations;
        const auto targets = static_cast<double>(predictions->load() - predictionsBefore);
        // The two engines differ in the model alone, so the difference is the cost of the
        // polyphone work. If the model adds 6 ms over 600 predictions, that is 6,000 / 600 = 10
        // microseconds per target.
        microsecondsPerTarget.push_back((with - without) * 1e6 / targets);
        allocationsPerTarget.push_back(static_cast<double>(allocationsWith - allocationsWithout) /
                                       targets);
        targetsPerCall.push_back(targets / calls);
    }
    bench::reportSpread(state, "microseconds_per_target", microsecondsPerTarget);
    bench::reportSpread(state, "allocations_per_target", allocationsPerTarget);
    bench::reportSpread(state, "targets_per_call", targetsPerCall);
}
BENCHMARK(BM_PolyphoneCostPerTarget)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_ParseTenMegabytePhraseFile(benchmark::State& state) {
    Picker picker{.state = 3};
    std::string bytes;
    // The picker carries on from batch to batch, so the batches differ. They are simply joined,
    // which relies on the format being records back to back. The last batch may take the file
    // somewhat past 10 MB.
    while (bytes.size() < 10'000'000) {
        bytes += testsupport::mandarin::pinyinPhrasesBytes(phraseRecords(picker, 10'000));
    }
    const testsupport::TemporaryDirectory folder;
    const auto file = folder.write("pinyin_phrases.bin", bytes);
    std::vector<double> ratios;
    std::vector<double> seconds;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto contents = platform::files::readContents(file);
        benchmark::DoNotOptimize(contents.data());
        const double reading = bench::secondsSince(start);
        start = Clock::now();
        // Reads the file again, so the loading time covers reading and parsing together and
        // `load_over_read` starts from about 1. The read above has already brought the file into
        // the page cache, so neither side should be waiting for the disk.
        const auto phrases = MandarinPinyinDict::parsePhrases(platform::files::readContents(file));
        benchmark::DoNotOptimize(phrases.size());
        const double loading = bench::secondsSince(start);
        ratios.push_back(loading / reading);
        seconds.push_back(loading);
    }
    bench::reportSpread(state, "load_over_read", ratios);
    bench::reportSpread(state, "load_seconds", seconds);
}
BENCHMARK(BM_ParseTenMegabytePhraseFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// `segment` takes characters that are already normalized and split, so both steps are done here,
// ahead of the timing.
std::vector<std::string> normalizedCharacters(std::size_t count) {
    return platform::text::graphemeClusters(
        sonavex::MandarinTextNormalization::normalizeText(realisticMandarin().runningText(count)));
}

void BM_SegmentationIsLinear(benchmark::State& state) {
    const MandarinG2P g2p = realisticG2P();
    const auto shortText = normalizedCharacters(10'000);
    const auto longText = normalizedCharacters(100'000);
    std::vector<double> ratios;
    std::vector<double> microsecondsPerCharacter;
    for (auto _ : state) {
        auto start = Clock::now();
        // Ten calls on the short text cover as many characters as one on the long text. Linear
        // work gives a ratio near 1, while quadratic work would give 100,000² / (10 × 10,000²) =
        // 10.
        for (int call = 0; call < 10; ++call) {
            benchmark::DoNotOptimize(g2p.segment(shortText).segments.size());
        }
        const double shortTime = bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(g2p.segment(longText).segments.size());
        const double longTime = bench::secondsSince(start);
        ratios.push_back(longTime / shortTime);
        // Divides by the actual number of clusters, since normalization may change the length that
        // was asked for.
        microsecondsPerCharacter.push_back(longTime * 1e6 / static_cast<double>(longText.size()));
    }
    bench::reportSpread(state, "long_over_ten_short", ratios);
    bench::reportSpread(state, "microseconds_per_character", microsecondsPerCharacter);
}
BENCHMARK(BM_SegmentationIsLinear)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
