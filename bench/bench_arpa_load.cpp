// Loading a generated ARPA bigram model of about 100 MB: throughput on one core, against the
// line reader alone over the same file (the ratio is what building the model adds to reading
// it), and the peak resident memory above the finished model. The reader keeps one 64 KiB
// chunk and the line that runs past it, never the file: the memory the load needs beyond the
// model it returns should stay near that, whatever the size of the file.
//
// The file: 200,000 unigrams of 3 to 12 letters (and a number) with back-off weights, then
// bigrams until the file holds 100 MB, the first words of 75% of them among the 20,000 most
// frequent. "grouped" lists the bigrams by their first word, as language-model tools write
// them; "shuffled" lists them in no order, the worst case for the model's tables, whose
// every insertion then lands somewhere else in a few hundred megabytes; "distinct first
// words" gives every bigram a first word of its own, as a file made to cost the most per
// byte would. "model_over_file" is the model's memory over the file's size: the tables
// should stay near the model's own text.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALineReader.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

constexpr std::size_t targetBytes = 100u * 1000u * 1000u;
constexpr std::size_t unigramCount = 200000;

class Random {
  public:
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }

  private:
    std::uint64_t state_ = 42;
};

struct GeneratedModel {
    testsupport::TemporaryDirectory directory;
    std::filesystem::path file;
    std::uintmax_t bytes = 0;
    std::size_t longestLine = 0;
};

std::string logProbability(Random& random) {
    char text[16];
    std::snprintf(text, sizeof text, "-%u.%04u", random.next() % 7, random.next() % 10000);
    return text;
}

// Writes the model line by line, without holding it.
class ModelWriter {
  public:
    explicit ModelWriter(GeneratedModel& model)
        : model_(model), stream_(model.file, std::ios::binary) {}
    ~ModelWriter() {
        stream_.close();
        model_.bytes = std::filesystem::file_size(model_.file);
    }
    void line(const std::string& text) {
        stream_ << text << '\n';
        written_ += text.size() + 1;
        model_.longestLine = std::max(model_.longestLine, text.size());
    }
    std::size_t written() const { return written_; }

  private:
    GeneratedModel& model_;
    std::ofstream stream_;
    std::size_t written_ = 0;
};

enum Layout { shuffled, grouped, distinctFirstWords, layoutCount };

void generate(GeneratedModel& generated, Layout layout) {
    generated.file = generated.directory / "bigrams.arpa";
    Random random;
    std::vector<std::string> words;
    words.reserve(unigramCount);
    for (std::size_t i = 0; i < unigramCount; ++i) {
        std::string word;
        const std::uint32_t length = 3 + random.next() % 10;
        for (std::uint32_t k = 0; k < length; ++k) {
            word += static_cast<char>('a' + random.next() % 26);
        }
        words.push_back(word + std::to_string(i));
    }

    ModelWriter writer(generated);
    // The counts are read past by the loader; an estimate does.
    for (const char* line : {"\\data\\", "ngram 1=200000", "ngram 2=2700000", "", "\\1-grams:"}) {
        writer.line(line);
    }
    for (const auto& word : words) {
        writer.line(logProbability(random) + "\t" + word + "\t" + logProbability(random));
    }
    writer.line("");
    writer.line("\\2-grams:");
    const auto bigram = [&](const std::string& first) {
        writer.line(logProbability(random) + "\t" + first + "\t" +
                    words[random.next() % unigramCount]);
    };
    if (layout == distinctFirstWords) {
        for (std::size_t first = 0; writer.written() < targetBytes; ++first) {
            bigram("first" + std::to_string(first));
        }
    } else if (layout == grouped) {
        for (std::size_t first = 0; first < unigramCount && writer.written() < targetBytes;
             ++first) {
            const std::uint32_t followers =
                first < 20000 ? 50 + random.next() % 100 : random.next() % 9;
            for (std::uint32_t k = 0; k < followers && writer.written() < targetBytes; ++k) {
                bigram(words[first]);
            }
        }
    } else {
        while (writer.written() < targetBytes) {
            bigram(random.next() % 4 != 0 ? words[random.next() % 20000]
                                          : words[random.next() % unigramCount]);
        }
    }
    writer.line("");
    writer.line("\\end\\");
}

// Written once per run and layout, into a folder that goes with the process.
const GeneratedModel& generatedModel(Layout layout) {
    static GeneratedModel models[layoutCount];
    static bool written[layoutCount] = {};
    if (!written[layout]) {
        generate(models[layout], layout);
        written[layout] = true;
    }
    return models[layout];
}

double kibibytes(std::optional<std::uint64_t> bytes) {
    return static_cast<double>(bytes.value_or(0)) / 1024.0;
}

void BM_LoadGeneratedModel(benchmark::State& state) {
    const auto& generated = generatedModel(static_cast<Layout>(state.range(0)));
    const double megabytes = static_cast<double>(generated.bytes) / 1e6;
    double loadSeconds = 0;
    double readSeconds = 0;
    double modelKiB = 0;
    double peakAboveModelKiB = 0;
    double readerPeakKiB = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        {
            // Memory freed inside the heap stays resident until it is handed back: hand it back
            // before and after, so that "before" is what the process needs without a model and
            // "after" what it needs with one, and the peak between shows what the load needed
            // beyond the model it returned.
            ::malloc_trim(0);
            const auto before = platform::system::currentResidentBytes();
            bench::resetPeakResidentMemory();
            const auto start = std::chrono::steady_clock::now();
            const auto model = sonavex::ARPALanguageModel::load(generated.file);
            loadSeconds += bench::secondsSince(start);
            ::malloc_trim(0);
            const auto after = platform::system::currentResidentBytes();
            const auto peak = platform::system::peakResidentBytes();
            modelKiB = kibibytes(after) - kibibytes(before);
            peakAboveModelKiB = std::max(peakAboveModelKiB, kibibytes(peak) - kibibytes(after));
            entries = model.unigrams.size() + model.bigrams.size();
        }

        ::malloc_trim(0);
        const auto before = platform::system::currentResidentBytes();
        bench::resetPeakResidentMemory();
        const auto start = std::chrono::steady_clock::now();
        {
            auto reader = sonavex::ARPALineReader::open(generated.file);
            std::string line;
            std::size_t lines = 0;
            while (reader->readLine(line)) {
                ++lines;
            }
            benchmark::DoNotOptimize(lines);
        }
        readSeconds += bench::secondsSince(start);
        readerPeakKiB = std::max(
            readerPeakKiB, kibibytes(platform::system::peakResidentBytes()) - kibibytes(before));
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["file_MB"] = megabytes;
    state.counters["load_MB_per_s"] = megabytes * runs / loadSeconds;
    state.counters["read_MB_per_s"] = megabytes * runs / readSeconds;
    state.counters["load_over_read"] = loadSeconds / readSeconds;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["model_MiB"] = modelKiB / 1024.0;
    state.counters["model_over_file"] = modelKiB * 1024.0 / static_cast<double>(generated.bytes);
    state.counters["peak_above_model_KiB"] = peakAboveModelKiB;
    state.counters["reader_peak_KiB"] = readerPeakKiB;
    state.counters["chunk_plus_longest_line_KiB"] =
        static_cast<double>(sonavex::ARPALineReader::chunkSize + generated.longestLine) / 1024.0;
}

BENCHMARK(BM_LoadGeneratedModel)
    ->ArgName("layout")  // 0 shuffled, 1 grouped, 2 distinct first words
    ->Arg(grouped)
    ->Arg(shuffled)
    ->Arg(distinctFirstWords)
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
