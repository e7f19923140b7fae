/*
 * Builds the Mandarin, Japanese and French front ends and the Spanish lexicon on first request,
 * and keeps each until reset. The object runs under its store's executor and gives it up while
 * files are fetched and parsed, so other calls can change the kept state in between; results are
 * stored only once control is back. Mandarin, Japanese and French throw when their required parts
 * can't be had or the store is of another variant. The Spanish lexicon and two of the Mandarin
 * parts are optional, and their failure is logged and worked around.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudFrontEnds.h"

#include <chrono>
#include <exception>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLModel.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmmTables.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPolyphoneCatalog.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace fs = std::filesystem;
namespace downloader = RovizeRudResourceDownloader;

namespace {

// How long a missing Spanish lexicon is not asked for again.
constexpr std::chrono::seconds spanishLexiconBackOff{300};
// The tokens the g2pW model reads at most: the text's first 510 characters and the two marks.
constexpr int g2pwMaxLength = 512;

}  // namespace

// What the Mandarin front end is built from, read with the store given up.
struct RovizeRudFrontEnds::MandarinParts {
    // The dictionary is required; the two pointers below are null when their part could not be
    // had.
    MandarinPinyinDict dict;
    std::shared_ptr<const MandarinJiebaHmm> jiebaHmm;
    std::shared_ptr<MandarinG2pwModel> g2pw;
};

RovizeRudFrontEnds::RovizeRudFrontEnds(platform::concurrency::ActorExecutor& store,
                                       AppLogger logger, RovizeRudVariant variant,
                                       std::optional<fs::path> directory)
    : store_(store),
      logger_(std::move(logger)),
      variant_(variant),
      directory_(std::move(directory)) {}

MandarinG2P RovizeRudFrontEnds::mandarin(const std::optional<fs::path>& repoDirectory) {
    // A kept front end is returned before the variant and the folder are looked at, so both matter
    // only for the first build.
    if (mandarinG2P_) {
        return *mandarinG2P_;
    }
    if (variant_ != RovizeRudVariant::mandarin) {
        throw RovizeRudError::inputProcessingFailed(
            "Mandarin G2P requested on a non-mandarin store");
    }
    if (!repoDirectory) {
        throw RovizeRudError::modelNotLoaded("Mandarin G2P (repo not initialized)");
    }
    // Copied because the argument is a reference, and what it refers to may change while the store
    // is given up.
    const fs::path repo = *repoDirectory;
    MandarinParts parts = store_.suspendIsolation([&] { return loadMandarinParts(repo); });
    // The optional parts give nothing when the caller is cancelled while they are fetched; a
    // front end kept without them would stay without them until cleanup().
    platform::concurrency::checkCancellation();

    // The counts and flags for the log line are taken now, because the build below moves the parts
    // away.
    const std::size_t phrases = parts.dict.phrases().size();
    const std::size_t singles = parts.dict.singles().size();
    const bool hasJieba = parts.jiebaHmm != nullptr;
    const bool hasG2pw = parts.g2pw != nullptr;
    MandarinG2P frontEnd(std::move(parts.dict), std::move(parts.jiebaHmm), std::move(parts.g2pw));
    // Read after the build: a lexicon set meanwhile is the one that counts.
    frontEnd.setCustomLexicon(mandarinCustomLexicon_);
    // A copy is kept and the built one is returned. When two requests build at once, the later one
    // to finish replaces the other's.
    mandarinG2P_ = frontEnd;
    logger_.info("Loaded Mandarin G2P (phrases=" + std::to_string(phrases) + ", singles=" +
                 std::to_string(singles) + ", jieba=" + (hasJieba ? "true" : "false") +
                 ", g2pw=" + (hasG2pw ? "on" : "off") + ")");
    return frontEnd;
}

RovizeRudFrontEnds::MandarinParts RovizeRudFrontEnds::loadMandarinParts(
    const fs::path& repoDirectory) const {
    // Failure to fetch or load the dictionary is not caught here and ends the request, whereas the
    // two loaders after it turn a failed load into null. All of this runs with the store given up,
    // so it touches no kept state.
    const fs::path folder = downloader::ensureMandarinG2P(repoDirectory);
    MandarinPinyinDict dict =
        MandarinPinyinDict::load(folder / "pinyin_single.bin", folder / "pinyin_phrases.bin");
    auto jiebaHmm = loadJiebaHmmIfAvailable(repoDirectory);
    auto g2pw = loadG2pwIfAvailable(repoDirectory);
    return {std::move(dict), std::move(jiebaHmm), std::move(g2pw)};
}

std::shared_ptr<const MandarinJiebaHmm> RovizeRudFrontEnds::loadJiebaHmmIfAvailable(
    const fs::path& repoDirectory) const {
    // No folder means the tables could not be had: the result is null without a log line from
    // here. Only a failure to load what was fetched is logged below.
    const std::optional<fs::path> folder = downloader::ensureMandarinJiebaHmm(repoDirectory);
    if (!folder) {
        return nullptr;
    }
    try {
        MandarinJiebaHmmTables tables = MandarinJiebaHmmTables::load(*folder);
        // Read before the tables are moved into the model.
        const std::size_t characters = tables.emit.size();
        auto hmm = std::make_shared<const MandarinJiebaHmm>(std::move(tables));
        logger_.info("Loaded jieba HMM tables (emit chars=" + std::to_string(characters) + ")");
        return hmm;
    } catch (const std::exception& error) {
        logger_.warning(std::string("Jieba HMM tables failed to parse (") + error.what() +
                        "); HMM segmentation disabled.");
        return nullptr;
    }
}

std::shared_ptr<MandarinG2pwModel> RovizeRudFrontEnds::loadG2pwIfAvailable(
    const fs::path& repoDirectory) const {
    const std::optional<fs::path> folder = downloader::ensureMandarinG2pw(repoDirectory);
    if (!folder) {
        return nullptr;
    }
    // The tokenizer, the polyphone catalog and the model are needed together: if one of them fails
    // to load, the whole part is null and Mandarin runs without it.
    try {
        MandarinBertTokenizer tokenizer = MandarinBertTokenizer::load(*folder / "vocab.txt");
        MandarinPolyphoneCatalog catalog =
            MandarinPolyphoneCatalog::load(*folder / "POLYPHONIC_CHARS.txt");
        // The polyphone model has its own processors, whatever the store's stage units are.
        platform::ml::MLModelConfiguration configuration;
        configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
        auto model = platform::ml::MLModel::load(*folder / "g2pw.mlmodelc", configuration);
        return std::make_shared<MandarinG2pwModel>(std::move(model), std::move(tokenizer),
                                                   std::move(catalog), g2pwMaxLength);
    } catch (const std::exception& error) {
        logger_.info(std::string("g2pW load failed (") + error.what() +
                     ") \u2014 Mandarin G2P will run dict-only");
        return nullptr;
    }
}

std::shared_ptr<JapaneseG2P> RovizeRudFrontEnds::japanese(
    const std::optional<fs::path>& repoDirectory) {
    if (japaneseG2P_) {
        return japaneseG2P_;
    }
    if (variant_ != RovizeRudVariant::japanese) {
        throw RovizeRudError::inputProcessingFailed(
            "Japanese G2P requested on a non-japanese store");
    }
    // The store's folder may change while it is given up: read it first.
    const std::optional<fs::path> loadedRepo = repoDirectory;
    auto frontEnd = store_.suspendIsolation([&] {
        // Without a loaded repository folder, the path is derived from the variant and the
        // configured directory, so unlike Mandarin this doesn't need the store to be initialized
        // first.
        const fs::path repo =
            loadedRepo ? *loadedRepo : downloader::repositoryDirectory(variant_, directory_);
        // Built inside the suspension too, so neither the fetching nor the construction holds up
        // other calls on the store.
        return std::make_shared<JapaneseG2P>(downloader::ensureJapaneseG2P(repo));
    });
    japaneseG2P_ = frontEnd;
    logger_.info("Loaded Japanese G2P (MeCab + Cutlet)");
    return frontEnd;
}

std::shared_ptr<FrenchG2P> RovizeRudFrontEnds::french() {
    if (frenchG2P_) {
        return frenchG2P_;
    }
    if (variant_ != RovizeRudVariant::french) {
        throw RovizeRudError::inputProcessingFailed("French G2P requested on a non-french store");
    }
    RovizeRudLexicon lexicon = store_.suspendIsolation([] {
        return RovizeRudLexicon(
            downloader::ensureLexiconCache("fr_lexicon_cache.json", std::nullopt));
    });
    // Counted before the lexicon is moved into the front end, for the log line.
    const std::size_t entries = lexicon.lower().size();
    // The front end gets frenchFallback as a plain function; being static, it needs nothing of
    // this object and can't outlive something it refers to.
    auto frontEnd = std::make_shared<FrenchG2P>(std::move(lexicon), frenchFallback);
    frenchG2P_ = frontEnd;
    logger_.info("Loaded French G2P (" + std::to_string(entries) + " lexicon entries)");
    return frontEnd;
}

std::optional<std::string> RovizeRudFrontEnds::frenchFallback(const std::string& word) {
    // Asked for on each fallback call, before the shared model is used, so the model's files are
    // fetched only once a word needs them.
    downloader::ensureMultilingualG2PAssets(std::nullopt);
    const auto pieces =
        MultilingualG2PModel::shared().phonemize(word, MultilingualG2PLanguage::french);
    // No answer from the model stays distinct from an empty one: nothing is returned here, while
    // an empty list of pieces gives an empty string below.
    if (!pieces) {
        return std::nullopt;
    }
    std::string joined;
    // The pieces are joined with no separator, so "b" and "a" give "ba".
    for (const std::string& piece : *pieces) {
        joined += piece;
    }
    return joined;
}

std::shared_ptr<const RovizeRudLexicon> RovizeRudFrontEnds::spanishLexicon() {
    // One empty lexicon, created on the first call and shared by every request that has to go
    // without, so callers never get a null pointer.
    static const auto emptyLexicon =
        std::make_shared<const RovizeRudLexicon>(RovizeRudLexicon::empty());
    if (spanishLexiconCache_) {
        return spanishLexiconCache_;
    }
    // During the back-off the empty lexicon is returned at once, with no download attempt and no
    // further warning. Once the time is reached, the next request tries again.
    if (spanishLexiconRetryAfter_ && platform::time::now() < *spanishLexiconRetryAfter_) {
        return emptyLexicon;
    }
    try {
        auto lexicon = store_.suspendIsolation([] {
            return std::make_shared<const RovizeRudLexicon>(
                downloader::ensureLexiconCache("es_lexicon_cache.json", std::nullopt));
        });
        // Stored only on success. The empty lexicon is never put in the cache, since that would
        // end the retries until reset.
        spanishLexiconCache_ = lexicon;
        logger_.info("Loaded Spanish lexicon (" + std::to_string(lexicon->lower().size()) +
                     " exceptions)");
        return lexicon;
    } catch (const std::exception& error) {
        // A request cancelled while the lexicon was fetched says nothing about the lexicon:
        // backing off would cost every later request its exceptions for five minutes.
        if (platform::concurrency::isCurrentTaskCancelled()) {
            return emptyLexicon;
        }
        logger_.warning(std::string("Spanish lexicon unavailable (") + error.what() +
                        "); using spelling rules only");
        // Counted from the failure, not from the start of the request: one that fails at second
        // 1000 keeps requests from fetching until second 1300.
        spanishLexiconRetryAfter_ = platform::time::now() + spanishLexiconBackOff;
        return emptyLexicon;
    }
}

void RovizeRudFrontEnds::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
    // Kept here as well as in the front end, so that one built later, or being built now, picks it
    // up in mandarin().
    mandarinCustomLexicon_ = std::move(lexicon);
    if (mandarinG2P_) {
        mandarinG2P_->setCustomLexicon(mandarinCustomLexicon_);
    }
}

// Drops what was built, so the next request for each language loads it again, and clears the
// Spanish back-off so that a fetch may be tried at once. The custom Mandarin lexicon stays and is
// applied to the next Mandarin front end.
void RovizeRudFrontEnds::reset() {
    mandarinG2P_.reset();
    japaneseG2P_.reset();
    frenchG2P_.reset();
    spanishLexiconCache_.reset();
    spanishLexiconRetryAfter_.reset();
}

}  // namespace sonavex
