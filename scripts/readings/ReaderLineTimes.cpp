// Times the number readers on real lines one per call, as the front ends call them, built
// against a commit's readers as the reading program is (scripts/readings-speed.sh runs the builds
// of two commits alternately):
//   ReaderLineTimes CORPUS
// reads, for each reader, its language's number lines and prose lines (bench/RealLines.h; CORPUS
// is the folder scripts/readings/corpus.sh prints) once to warm it, then three times on the
// thread's CPU clock, and writes "reader<TAB>kind<TAB>nanoseconds per line" for each, the
// smallest of the three;
//   ReaderLineTimes CORPUS READER KIND
// reads that reader's lines of that kind (numbers or prose) once to warm it, then once more in
// countedReading alone, for callgrind's --toggle-collect=countedReading, and writes the count of
// lines.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ElapsedTime.h"
#include "RealLines.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"
#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"
#include "ThreadCpuClock.h"

namespace {

using sonavex::RomanceNumberNormalizer::Language;

struct Reader {
    std::string_view name;
    std::string_view language;
    std::function<std::string(std::string_view)> read;
};

const std::vector<Reader> readers = {
    {"shared-english", "english",
     [](std::string_view text) { return sonavex::EnglishTextNormalizer::normalize(text); }},
    {"luxtts", "english",
     [](std::string_view text) { return sonavex::LuxTtsEnglishNormalizer::normalize(text); }},
    {"spanish", "spanish",
     [](std::string_view text) {
         return sonavex::RomanceNumberNormalizer::normalize(text, Language::spanish);
     }},
    {"french", "french",
     [](std::string_view text) {
         return sonavex::RomanceNumberNormalizer::normalize(text, Language::french);
     }},
    {"mandarin", "mandarin",
     [](std::string_view text) { return sonavex::MandarinNumberNormalizer::normalize(text); }},
    {"japanese", "japanese",
     [](std::string_view text) { return sonavex::JapaneseCutlet::normalize(text); }},
};

// The sum of the readings' sizes, so that no call is left out.
std::size_t readEach(const Reader& reader, const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += reader.read(line).size();
    }
    return size;
}

[[gnu::noinline]] std::size_t countedReading(const Reader& reader,
                                             const std::vector<std::string>& lines) {
    return readEach(reader, lines);
}

const char* kindName(bench::LineKind kind) {
    return kind == bench::LineKind::numbers ? "numbers" : "prose";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s CORPUS [READER numbers|prose]\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    std::size_t sizes = 0;
    for (const Reader& reader : readers) {
        for (const bench::LineKind kind : {bench::LineKind::numbers, bench::LineKind::prose}) {
            if (argc == 4 && (reader.name != argv[2] || std::string_view(argv[3]) != kindName(kind))) {
                continue;
            }
            const std::vector<std::string> lines = bench::realLines(corpus, reader.language, kind);
            sizes += readEach(reader, lines);
            if (argc == 4) {
                sizes += countedReading(reader, lines);
                std::printf("%zu lines\n", lines.size());
                return sizes == 0 ? 1 : 0;
            }
            double fastest = 1e300;
            for (int round = 0; round < 3; ++round) {
                const auto start = bench::ThreadCpuClock::now();
                sizes += readEach(reader, lines);
                fastest = std::min(fastest, bench::secondsSince(start));
            }
            std::printf("%.*s\t%s\t%.1f\n", static_cast<int>(reader.name.size()),
                        reader.name.data(), kindName(kind),
                        fastest / static_cast<double>(lines.size()) * 1e9);
        }
    }
    if (argc == 4) {
        std::fprintf(stderr, "no reader %s with lines %s\n", argv[2], argv[3]);
        return 2;
    }
    return sizes == 0 ? 1 : 0;
}
