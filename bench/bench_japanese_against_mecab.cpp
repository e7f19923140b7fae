// The Japanese front end's tokenizer against MeCab's, over the same compiled dictionary
// (Debian's IPAdic in UTF-8, which MeCab's own package reads; the rows are skipped where it is
// not installed), on the same text, in the same round, on the CPU time of the thread that reads
// (the process's would count the spinning of thread pools that the engine's libraries start):
// - ours: `JapaneseTokenizer::tokenize`, the words gathered into one list with their fields;
// - MeCab: a tagger's parse, the words gathered into one list with the same fields of their
//   features.
// Text: running prose, and prose dense with numbers, in lines of about a hundred characters,
// 256 KB in all, each line read on its own by both as the front end hands it to its tokenizer
// (`JapaneseCutlet::textForPhonemizer`, numbers read out; done before the timing). Reports ours
// over MeCab per round (aim: under 1 at the median), and the share of MeCab's words that ours
// finds alike: the same bytes at the same place and the same two feature fields. The rows of the
// whole front end time ours from the line as written, its normalization (numbers read out) and
// its tokenizer together, against the same MeCab parse of the normalized line (aim: under 1 at
// the median too); the rows of the normalization time it alone, against the same parse, to show
// what the whole front end spends before its tokenizer. MeCab is a peer of the benchmark alone:
// nothing of the engine links it.

#include <benchmark/benchmark.h>
#include <mecab.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ElapsedTime.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "ThreadCpuClock.h"

namespace {

const std::filesystem::path debianDictionary = "/var/lib/mecab/dic/ipadic-utf8";

// Running prose: narration and dialogue in kanji and kana, with katakana loanwords, names and
// the punctuation between clauses.
const std::vector<std::string> proseSentences = {
    "朝の町はまだ静かで、パン屋の主人だけが店の前を掃いていた。",
    "彼女は窓を開けて、川の向こうに見える山をしばらく眺めていた。",
    "「今日は雨が降らないと思うよ」と隣の人に言ったが、彼はもう傘を持っていた。",
    "駅前の広場には子供たちが集まり、鳩を追いかけて走り回っている。",
    "図書館で昨夜何があったのか、誰もはっきりとは知らなかった。",
    "田中さんは閉館時間のあとに本棚の間で明かりが動くのを見たと言い張った。",
    "週末だけ働いている学生は肩をすくめて、読書室の電気を消し忘れたのは自分だと認めた。",
    "昼になると市場は人でいっぱいになり、果物を売る声があちこちから聞こえてきた。",
    "コーヒーを飲みながら、私たちは新しいプロジェクトの計画について話し合った。",
    "祖母は毎年春になると庭に花を植えて、近所の人たちに分けていました。",
    "電車が遅れたので、会議には少し遅れて到着することになった。",
    "この小説は、戦後の東京で暮らす家族の物語を静かな筆致で描いている。",
    "夕方の海辺を散歩していると、遠くで船の汽笛が鳴るのが聞こえた。",
    "先生は黒板に大きな字で問題を書き、生徒たちに考える時間を与えた。",
    "インターネットの普及によって、私たちの働き方は大きく変わりつつある。",
    "山道を登り切ったとき、目の前に広がる景色に思わず息をのんだ。"};

// Prose dense with numbers: money, percentages, times, decimals, signs, grouped and full-width
// numbers.
const std::vector<std::string> numberSentences = {
    "このコートは50%引きで、切符は1,200円です。",
    "資産は1,000,000,000円に達し、外は-5度まで冷え込みました。",
    "会議は9:00に始まり、電車は10:05に出ます。",
    "円周率は約3.14で、小麦粉を1½カップ加えます。",
    "価格は$20ですが、卵を１２個買うと¥500になります。",
    "気温は−3.5度まで下がり、人口は120,000,000人を超えました。",
    "2024年3月15日に、参加者は350人、売上は4,500万円でした。",
    "第2四半期の成長率は2.7%で、前年の1.9%を上回った。"};

// Lines of about a hundred characters (300 bytes), sentences cycled, to `bytes` bytes in all.
std::vector<std::string> linesOf(const std::vector<std::string>& sentences, std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    std::string line;
    for (std::size_t index = 0; total < bytes; ++index) {
        line += sentences[index % sentences.size()];
        if (line.size() >= 300) {
            total += line.size();
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    return lines;
}

// A word as both readers give it: where it stands in the text read, its bytes and the two fields
// of its feature after the part of speech, which the front end reads.
struct ReadWord {
    std::size_t start = 0;
    std::string surface;
    std::string pron;
    std::string kana;
};

// The field of a feature after `skipped` commas, up to the next; "*" is no field, as the front
// end's reader takes it.
std::string featureField(std::string_view feature, int skipped) {
    std::size_t start = 0;
    for (int comma = 0; comma < skipped; ++comma) {
        start = feature.find(',', start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    const std::string_view field = feature.substr(start, feature.find(',', start) - start);
    return field == "*" ? std::string() : std::string(field);
}

class MecabPeer {
  public:
    explicit MecabPeer(const std::filesystem::path& dictionary)
        : model_(MeCab::createModel(("-d " + dictionary.string()).c_str())),
          tagger_(model_ ? model_->createTagger() : nullptr),
          lattice_(model_ ? model_->createLattice() : nullptr) {}

    bool ready() const { return tagger_ != nullptr && lattice_ != nullptr; }

    // The words of the line with their fields.
    std::vector<ReadWord> words(const std::string& line) {
        lattice_->set_sentence(line.c_str());
        tagger_->parse(lattice_.get());
        std::vector<ReadWord> read;
        for (const MeCab::Node* node = lattice_->bos_node(); node != nullptr; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) {
                continue;
            }
            const bool unknown = node->stat == MECAB_UNK_NODE;
            read.push_back({static_cast<std::size_t>(node->surface - line.c_str()),
                            std::string(node->surface, node->length),
                            unknown ? std::string() : featureField(node->feature, 1),
                            unknown ? std::string() : featureField(node->feature, 2)});
        }
        return read;
    }

  private:
    std::unique_ptr<MeCab::Model> model_;
    std::unique_ptr<MeCab::Tagger> tagger_;
    std::unique_ptr<MeCab::Lattice> lattice_;
};

// Ours over the text of the line, with where each word stands in it: where the word before it
// ended, or past the white space that belongs to no word.
std::vector<ReadWord> ourWords(const sonavex::JapaneseTokenizer& tokenizer, std::string_view read) {
    std::vector<ReadWord> words;
    std::size_t at = 0;
    for (sonavex::JapaneseTokenizer::Word& word : tokenizer.tokenize(read)) {
        while (at < read.size() && read.compare(at, word.surface.size(), word.surface) != 0) {
            ++at;
        }
        words.push_back({at, std::move(word.surface), std::move(word.pron), std::move(word.kana)});
        at += words.back().surface.size();
    }
    return words;
}

// The share of MeCab's words that ours finds alike.
double agreement(const sonavex::JapaneseTokenizer& tokenizer, MecabPeer& mecab,
                 const std::vector<std::string>& lines) {
    std::size_t alike = 0;
    std::size_t theirs = 0;
    for (const std::string& line : lines) {
        const std::vector<ReadWord> ours = ourWords(tokenizer, line);
        const std::vector<ReadWord> peer = mecab.words(line);
        theirs += peer.size();
        std::size_t next = 0;
        for (const ReadWord& word : peer) {
            while (next < ours.size() && ours[next].start < word.start) {
                ++next;
            }
            alike += next < ours.size() && ours[next].start == word.start &&
                             ours[next].surface == word.surface && ours[next].pron == word.pron &&
                             ours[next].kana == word.kana
                         ? 1
                         : 0;
        }
    }
    return static_cast<double>(alike) / static_cast<double>(theirs);
}

// Which of ours is timed: the tokenizer over the normalized lines, the whole front end,
// normalization and tokenizer, over the lines as written, or the normalization alone.
enum class Ours { tokenizer, wholeFrontEnd, normalization };

void reportAgainstMecab(benchmark::State& state, const std::vector<std::string>& sentences,
                        Ours timedOurs) {
    if (!std::filesystem::exists(debianDictionary / "sys.dic")) {
        state.SkipWithError("Debian's IPAdic for MeCab is not installed (mecab-ipadic-utf8)");
        return;
    }
    MecabPeer mecab(debianDictionary);
    if (!mecab.ready()) {
        state.SkipWithError("MeCab cannot read Debian's IPAdic");
        return;
    }
    const sonavex::JapaneseTokenizer tokenizer(
        std::make_shared<const sonavex::JapaneseMecabDictionary>(debianDictionary));
    const std::vector<std::string> written = linesOf(sentences, 256 << 10);
    std::vector<std::string> lines;
    for (const std::string& line : written) {
        lines.push_back(sonavex::JapaneseCutlet::textForPhonemizer(line));
    }
    const auto ours = [&] {
        std::size_t words = 0;
        if (timedOurs == Ours::normalization) {
            // Bytes rather than words: the normalized lines are not tokenized.
            for (const std::string& line : written) {
                words += sonavex::JapaneseCutlet::textForPhonemizer(line).size();
            }
            return words;
        }
        if (timedOurs == Ours::wholeFrontEnd) {
            for (const std::string& line : written) {
                words +=
                    ourWords(tokenizer, sonavex::JapaneseCutlet::textForPhonemizer(line)).size();
            }
            return words;
        }
        for (const std::string& line : lines) {
            words += ourWords(tokenizer, line).size();
        }
        return words;
    };
    const auto theirs = [&] {
        std::size_t words = 0;
        for (const std::string& line : lines) {
            words += mecab.words(line).size();
        }
        return words;
    };
    // The first calls map the dictionary's pages and grow what each keeps between calls.
    benchmark::DoNotOptimize(ours());
    benchmark::DoNotOptimize(theirs());
    std::vector<double> overMecab;
    const auto timed = [](const auto& read) {
        const auto start = bench::ThreadCpuClock::now();
        benchmark::DoNotOptimize(read());
        return bench::secondsSince(start);
    };
    // Each side goes first in every other round.
    bool oursFirst = true;
    for (auto _ : state) {
        double ourTime = 0;
        double theirTime = 0;
        if (oursFirst) {
            ourTime = timed(ours);
            theirTime = timed(theirs);
        } else {
            theirTime = timed(theirs);
            ourTime = timed(ours);
        }
        overMecab.push_back(ourTime / theirTime);
        oursFirst = !oursFirst;
    }
    bench::reportSpread(state, "over_mecab", overMecab);
    state.counters["agreement"] = agreement(tokenizer, mecab, lines);
}

void BM_ProseAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, proseSentences, Ours::tokenizer);
}
BENCHMARK(BM_ProseAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_NumberTextAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, numberSentences, Ours::tokenizer);
}
BENCHMARK(BM_NumberTextAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_WholeFrontEndProseAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, proseSentences, Ours::wholeFrontEnd);
}
BENCHMARK(BM_WholeFrontEndProseAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_WholeFrontEndNumberTextAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, numberSentences, Ours::wholeFrontEnd);
}
BENCHMARK(BM_WholeFrontEndNumberTextAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_NormalizationOfProseAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, proseSentences, Ours::normalization);
}
BENCHMARK(BM_NormalizationOfProseAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_NormalizationOfNumberTextAgainstMecab(benchmark::State& state) {
    reportAgainstMecab(state, numberSentences, Ours::normalization);
}
BENCHMARK(BM_NormalizationOfNumberTextAgainstMecab)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
