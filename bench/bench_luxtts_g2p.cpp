// The LuxTTS English front end over a lexicon of 140,000 words, each against a floor measured in
// the same round:
// - phonemizing 1,000 words of ordinary text (clauses of ten to fifteen words) against looking
//   the same words up alone, after one phonemizing that warms the process. Aim: within 20
//   times.
// - loading the lexicon and its table against inflating the lexicon alone. Aim: within 4 times.
// - normalizing 10 KB, 100 KB and 1 MB of text, one run of digits and prose with numbers, money,
//   percentages, ordinals, fractions, abbreviations and words beyond ASCII: milliseconds per MB
//   at each size and the ratios of neighbouring sizes per MB. Aim: about 1 (time linear in the
//   length), and 1 MB of digits in under a second.
// - normalizing 100 KB of English prose in ASCII alone against the same prose with one character
//   beyond ASCII in its middle ("…", "é" or "—") or one "..." (which the reader makes "…"): the
//   second's time over the first's in each round, in CPU time (aim: within 1.2 at the median; a
//   character beyond ASCII costs where it stands, not over the whole text).
// - `textForPhonemizer` of number-dense text and of running prose of 10 KB, 100 KB and 1 MB: the
//   cost per byte at 100 KB and at 1 MB over that at 10 KB, and a fresh process's first 1 MB
//   call over the 10 KB call (aim: within 1.3 at the median), with their page faults.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "EnglishProse.h"
#include "Platform/Coding/RawDeflate.h"
#include "Platform/Files/FileManager.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int lexiconWords = 140'000;

struct LuxFrontEndFixture {
    testsupport::TemporaryDirectory folder;
    std::vector<std::string> words;

    LuxFrontEndFixture() {
        const std::vector<std::string> phones = {"k",  "ˈæ", "t", "d", "ˈɔ", "ɡ", "ə", "ɹ", "s",
                                                 "ˌɪ", "n",  "l", "m", "ˈi", "p", "ʊ", "z", "ð"};
        std::uint64_t state = 7;
        const auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::uint32_t>(state >> 33);
        };
        std::string lexicon;
        for (int i = 0; i < lexiconWords; ++i) {
            std::string word;
            for (std::uint32_t n = 3 + next() % 7; n > 0; --n) {
                word += static_cast<char>('a' + next() % 26);
            }
            std::string pronunciation;
            for (std::uint32_t n = 3 + next() % 6; n > 0; --n) {
                pronunciation += phones[next() % phones.size()];
            }
            // One word in four has the reduced and vowel-linking forms function words have.
            lexicon += word + "\t" + pronunciation +
                       (i % 4 == 0 ? "\t\t" + pronunciation + "ə\t" + pronunciation + "ɹ" : "") +
                       "\n";
            words.push_back(std::move(word));
        }
        folder.write("lexicon.zz", platform::coding::rawDeflated(lexicon));
        folder.write("aux.json",
                     R"({"phrases": {"of course": {"mid": "əv kˈɔɹs"}}, "homographs": {},
                         "flag_set": {"verbf": ["to"], "pause": ["and"]}, "letters": {}})");
    }

    sonavex::LuxTtsG2p load() const {
        return sonavex::LuxTtsG2p(folder.path() / "lexicon.zz", folder.path() / "aux.json");
    }
};

const LuxFrontEndFixture& luxFrontEnd() {
    static const LuxFrontEndFixture fixture;
    return fixture;
}

void BM_PhonemizeAgainstLookup(benchmark::State& state) {
    const LuxFrontEndFixture& fixture = luxFrontEnd();
    const sonavex::LuxTtsG2p g2p = fixture.load();
    std::vector<std::string> picked;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        picked.push_back(fixture.words[static_cast<std::size_t>(i) * 131 % fixture.words.size()]);
        text += picked.back() + (i % 13 == 12 ? ", " : i % 29 == 28 ? ". " : " ");
    }
    // The process's one-time costs (its first use of the Unicode tables, symbols bound on
    // first call) belong to no round.
    benchmark::DoNotOptimize(g2p.phonemize(text));
    std::vector<double> ratios;
    std::vector<double> phonemizeMilliseconds;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(g2p.phonemize(text));
        const double phonemize = bench::secondsSince(start);

        start = Clock::now();
        for (const std::string& word : picked) {
            benchmark::DoNotOptimize(g2p.lookup(word));
        }
        const double lookup = bench::secondsSince(start);

        ratios.push_back(phonemize / lookup);
        phonemizeMilliseconds.push_back(phonemize * 1e3);
    }
    bench::reportSpread(state, "phonemize_over_lookup", ratios);
    bench::reportSpread(state, "phonemize_ms", phonemizeMilliseconds);
}
BENCHMARK(BM_PhonemizeAgainstLookup)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_LexiconLoadAgainstInflate(benchmark::State& state) {
    const LuxFrontEndFixture& fixture = luxFrontEnd();
    std::vector<double> ratios;
    std::vector<double> loadMilliseconds;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(fixture.load().entries().size());
        const double load = bench::secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(platform::coding::rawInflated(
            platform::files::readContents(fixture.folder.path() / "lexicon.zz")));
        const double inflate = bench::secondsSince(start);

        ratios.push_back(load / inflate);
        loadMilliseconds.push_back(load * 1e3);
    }
    bench::reportSpread(state, "load_over_inflate", ratios);
    bench::reportSpread(state, "load_ms", loadMilliseconds);
}
BENCHMARK(BM_LexiconLoadAgainstInflate)->Unit(benchmark::kMillisecond)->Iterations(7);

// The pattern repeated and cut to `bytes`.
std::string repeatedTo(std::string_view pattern, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + pattern.size());
    while (text.size() < bytes) {
        text += pattern;
    }
    text.resize(bytes);
    return text;
}

// Each size is normalized as many times as make 1 MB, timed in process CPU time (the machine may
// be shared): milliseconds per MB at each size, and each size's figure over the next smaller
// one's, which stays near 1 while the time is linear in the length.
void BM_NormalizePerMegabyte(benchmark::State& state) {
    const bool digits = state.range(0) == 0;
    const std::string_view pattern = digits ? "1234567890"
                                            : "Dr. M\u00fcller paid $1,234.56 on the 21st, 3.5% of "
                                              "\u00a32,000 \u201cin 1905\u201d; "
                                              "3/4 of them, 10,000,000 and \uff13 more... ";
    constexpr std::array<std::size_t, 3> sizes = {10 << 10, 100 << 10, 1 << 20};
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        texts[i] = repeatedTo(pattern, sizes[i]);
        // The process's one-time costs (compiling the expressions, first touches of memory)
        // belong to no round.
        benchmark::DoNotOptimize(sonavex::LuxTtsEnglishNormalizer::normalize(texts[i]));
    }
    const auto msPerMegabyte = [](const std::string& text) {
        const std::size_t repeats = (1 << 20) / text.size();
        const auto start = bench::ProcessCpuClock::now();
        for (std::size_t i = 0; i < repeats; ++i) {
            benchmark::DoNotOptimize(sonavex::LuxTtsEnglishNormalizer::normalize(text));
        }
        const double seconds = (bench::ProcessCpuClock::now() - start).count();
        return seconds * 1000 / (static_cast<double>(repeats * text.size()) / (1 << 20));
    };
    std::array<std::vector<double>, 3> perMegabyte;
    std::vector<double> hundredOverTen;
    std::vector<double> megabyteOverHundred;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            perMegabyte[i].push_back(msPerMegabyte(texts[i]));
        }
        hundredOverTen.push_back(perMegabyte[1].back() / perMegabyte[0].back());
        megabyteOverHundred.push_back(perMegabyte[2].back() / perMegabyte[1].back());
    }
    bench::reportSpread(state, "ms_per_MB_at_10KB", perMegabyte[0]);
    bench::reportSpread(state, "ms_per_MB_at_100KB", perMegabyte[1]);
    bench::reportSpread(state, "ms_per_MB_at_1MB", perMegabyte[2]);
    bench::reportSpread(state, "100KB_over_10KB_per_MB", hundredOverTen);
    bench::reportSpread(state, "1MB_over_100KB_per_MB", megabyteOverHundred);
    state.SetLabel(digits ? "one run of digits" : "prose with numbers");
}
BENCHMARK(BM_NormalizePerMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The characters put once in the middle of the prose, by the benchmark's argument.
constexpr std::array<std::string_view, 4> charactersBeyondAscii = {"\u2026", "\u00e9", "\u2014",
                                                                   "..."};

void BM_OneCharacterBeyondAsciiAgainstAscii(benchmark::State& state) {
    const std::string ascii = bench::piecesUpTo(bench::englishProseSentences(), " ", 100 << 10);
    const std::string_view character =
        charactersBeyondAscii[static_cast<std::size_t>(state.range(0))];
    std::string withCharacter = ascii;
    withCharacter.insert(withCharacter.find(' ', ascii.size() / 2), character);
    // The one-time costs (tables built on first use) belong to no round.
    benchmark::DoNotOptimize(sonavex::LuxTtsEnglishNormalizer::normalize(withCharacter));
    const auto timed = [](const std::string& text) {
        const auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(sonavex::LuxTtsEnglishNormalizer::normalize(text));
        return bench::secondsSince(start);
    };
    std::vector<double> ratios;
    std::vector<double> asciiNanosecondsPerByte;
    for (auto _ : state) {
        const double asciiTime = timed(ascii);
        ratios.push_back(timed(withCharacter) / asciiTime);
        asciiNanosecondsPerByte.push_back(asciiTime / static_cast<double>(ascii.size()) * 1e9);
    }
    bench::reportSpread(state, "over_ascii", ratios);
    bench::reportSpread(state, "ascii_ns_per_byte", asciiNanosecondsPerByte);
    state.SetLabel(std::string("one ") + std::string(character));
}
BENCHMARK(BM_OneCharacterBeyondAsciiAgainstAscii)
    ->DenseRange(0, charactersBeyondAscii.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(31);

const std::vector<std::string> numberDensePieces = {
    "The",    "jacket", "is",        "50%",    "off;", "tickets", "cost",     "$12.50",
    "or",     "€5",     "and",       "£3.20,", "it",   "was",     "-5",       "degrees",
    "at",     "9:00",   "and",       "−3.5",   "by",   "10:05.",  "Add",      "1½",
    "cups",   "and",    "¾",         "cup;",   "pi",   "is",      "3.14159,", "1 000",
    "people", "paid",   "$1,000.50", "in",     "1999", "on",      "the",      "21st,",
    "0.75%",  "of",     "1,250,000", "or",     ".5",   "of",      "１２."};

void BM_TextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::LuxTtsG2p::textForPhonemizer(text); },
        numberDensePieces, " ");
}
BENCHMARK(BM_TextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

void BM_ProseTextForPhonemizerSizeLinearity(benchmark::State& state) {
    bench::reportSizeLinearity(
        state, __func__,
        [](std::string_view text) { return sonavex::LuxTtsG2p::textForPhonemizer(text); },
        bench::englishProseSentences(), " ");
}
BENCHMARK(BM_ProseTextForPhonemizerSizeLinearity)->Apply(bench::sizeLinearityRounds);

}  // namespace

BENCHMARK_MAIN();
