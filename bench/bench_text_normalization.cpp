// The text layer's normalisation against ICU's alone, in the same round, on 1 MB of prose in
// Spanish (Latin letters, some accented) and in Japanese (kana and ideographs):
// `canonicalComposition` against ICU's NFC of the same bytes, and `compatibilityComposition`
// against ICU's NFKC, each into a string sized from its input as ours is (aim: within 1.05
// times at the median). Ours looks at the bytes once before ICU sees them, for ill-formed UTF-8,
// for a run of marks the stream-safe bound would break and for text already in the form; on
// prose that look must cost no more than the normalising it spares.
// And the same on text the form changes, where ICU has work to do (the same aim): the Spanish
// prose decomposed (each accent a mark after its letter), Japanese prose with words in
// half-width katakana and full-width Latin letters, and half-width katakana alone.
// CPU time: the machine is shared, and a wait for a core must not count on either side.
// Nanoseconds per byte of ours beside.

#include <benchmark/benchmark.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/Text/Normalization.h"
#include "ProcessCpuClock.h"
#include "RoundSpread.h"
#include "SizeLinearity.h"

namespace {

const std::vector<std::string> spanishProse = {
    "La",     "mañana", "era",      "tranquila", "y",       "el",       "panadero", "abrió",
    "su",     "tienda", "antes",    "que",       "nadie",   "en",       "la",       "calle;",
    "barrió", "el",     "suelo,",   "encendió",  "el",      "horno",    "y",        "esperó",
    "a",      "los",    "primeros", "clientes.", "¿Cuándo", "llegarán", "los",      "niños?"};

const std::vector<std::string> japaneseProse = {"朝は静かで、",
                                                "パン屋は通りの誰よりも先に店を開けました。",
                                                "床を掃き、",
                                                "かまどに火を入れ、",
                                                "最初のお客さんを待ちました。",
                                                "がっこうへ行きました。"};

// Japanese as typed on older systems and in forms: half-width katakana, full-width letters.
const std::vector<std::string> japaneseProseWithHalfAndFullWidth = {
    "朝は静かで、",
    "ﾊﾟﾝ屋は通りの誰よりも先に店を開けました。",
    "ＮＨＫのﾆｭｰｽによると、",
    "かまどに火を入れ、",
    "最初のお客さんを待ちました。",
    "ｺｰﾋｰとﾄｰｽﾄを注文しました。",
    "がっこうへ行きました。"};

const std::vector<std::string> halfWidthKatakana = {"ﾃﾞｨｽﾌﾟﾚｲ", "ｺﾝﾋﾟｭｰﾀｰ", "ﾊﾞｽ", "ｶﾞｿﾘﾝ",
                                                    "ｷｰﾎﾞｰﾄﾞ",  "ｿﾌﾄｳｪｱ",   "ﾒｰﾙ"};

// The Spanish prose with every accented letter decomposed into its letter and a mark.
const std::vector<std::string>& spanishProseDecomposed() {
    static const std::vector<std::string> decomposed = [] {
        std::vector<std::string> words;
        for (const std::string& word : spanishProse) {
            words.push_back(platform::text::canonicalDecomposition(word));
        }
        return words;
    }();
    return decomposed;
}

using OurNormalization = std::string (*)(std::string_view);
using IcuNormalizer = const icu::Normalizer2* (*)(UErrorCode&);

// ICU's normalisation of well-formed text alone, into a string sized from the text.
std::string icuAlone(const icu::Normalizer2& normalizer, const std::string& text) {
    std::string normalized;
    icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                             sink, nullptr, status);
    return normalized;
}

void reportAgainstIcu(benchmark::State& state, const std::vector<std::string>& prose,
                      const char* separator, OurNormalization ours, IcuNormalizer getter) {
    const std::string text = bench::piecesUpTo(prose, separator, 1 << 20);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& normalizer = *getter(status);
    if (ours(text) != icuAlone(normalizer, text)) {
        state.SkipWithError("the two normalisations differ");
        return;
    }
    // Each side is called once more just before it is timed: a string the allocator has just
    // taken back is given again without fresh pages, so that no side pays for the pages another
    // side's buffers gave back to the system.
    const auto timed = [&text](const auto& normalize) {
        benchmark::DoNotOptimize(normalize(text));
        const auto start = bench::ProcessCpuClock::now();
        benchmark::DoNotOptimize(normalize(text));
        return bench::secondsSince(start);
    };
    std::vector<double> overIcu;
    std::vector<double> nanosecondsPerByte;
    for (auto _ : state) {
        const double ourTime = timed(ours);
        const double icuTime = timed([&normalizer](const std::string& unchanged) {
            return icuAlone(normalizer, unchanged);
        });
        overIcu.push_back(ourTime / icuTime);
        nanosecondsPerByte.push_back(ourTime / static_cast<double>(text.size()) * 1e9);
    }
    bench::reportSpread(state, "over_icu", overIcu);
    bench::reportSpread(state, "ns_per_byte", nanosecondsPerByte);
}

void BM_SpanishCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, spanishProse, " ", &platform::text::canonicalComposition,
                     &icu::Normalizer2::getNFCInstance);
}
BENCHMARK(BM_SpanishCompositionAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_SpanishCompatibilityCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, spanishProse, " ", &platform::text::compatibilityComposition,
                     &icu::Normalizer2::getNFKCInstance);
}
BENCHMARK(BM_SpanishCompatibilityCompositionAgainstIcu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_JapaneseCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, japaneseProse, "", &platform::text::canonicalComposition,
                     &icu::Normalizer2::getNFCInstance);
}
BENCHMARK(BM_JapaneseCompositionAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_JapaneseCompatibilityCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, japaneseProse, "", &platform::text::compatibilityComposition,
                     &icu::Normalizer2::getNFKCInstance);
}
BENCHMARK(BM_JapaneseCompatibilityCompositionAgainstIcu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_DecomposedSpanishCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, spanishProseDecomposed(), " ", &platform::text::canonicalComposition,
                     &icu::Normalizer2::getNFCInstance);
}
BENCHMARK(BM_DecomposedSpanishCompositionAgainstIcu)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_DecomposedSpanishCompatibilityCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, spanishProseDecomposed(), " ",
                     &platform::text::compatibilityComposition, &icu::Normalizer2::getNFKCInstance);
}
BENCHMARK(BM_DecomposedSpanishCompatibilityCompositionAgainstIcu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_HalfAndFullWidthJapaneseCompatibilityCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, japaneseProseWithHalfAndFullWidth, "",
                     &platform::text::compatibilityComposition, &icu::Normalizer2::getNFKCInstance);
}
BENCHMARK(BM_HalfAndFullWidthJapaneseCompatibilityCompositionAgainstIcu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

void BM_HalfWidthKatakanaCompatibilityCompositionAgainstIcu(benchmark::State& state) {
    reportAgainstIcu(state, halfWidthKatakana, "", &platform::text::compatibilityComposition,
                     &icu::Normalizer2::getNFKCInstance);
}
BENCHMARK(BM_HalfWidthKatakanaCompatibilityCompositionAgainstIcu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
