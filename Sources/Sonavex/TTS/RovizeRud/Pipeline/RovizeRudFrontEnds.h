#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseG2P.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"

namespace sonavex {

// The language front ends of a Kokoro model store: the Mandarin, Japanese and French front ends
// and the Spanish exception lexicon, each fetched and built on first demand and kept until
// reset(), and the user's Mandarin lexicon, which outlives reset().
//
// Owned by the store and run on it: every member is called with the store's executor held and
// gives the store up while it downloads or reads files, so other calls may enter meanwhile. Two
// first requests for one front end may both build it; the one that finishes last is kept. A
// failed build keeps nothing, except the Spanish lexicon's back-off.
class RovizeRudFrontEnds {
  public:
    // `directory` is the store's models folder (none: the default one). No file access.
    RovizeRudFrontEnds(platform::concurrency::ActorExecutor& store, AppLogger logger,
                       RovizeRudVariant variant, std::optional<std::filesystem::path> directory);
    RovizeRudFrontEnds(const RovizeRudFrontEnds&) = delete;
    RovizeRudFrontEnds& operator=(const RovizeRudFrontEnds&) = delete;

    // The Mandarin front end over the store's loaded repository folder: both pinyin
    // dictionaries required, the jieba tables and the g2pW polyphone model used when they can
    // be had, the user's lexicon applied. inputProcessingFailed("Mandarin G2P requested on a
    // non-mandarin store") for another variant, then modelNotLoaded("Mandarin G2P (repo not
    // initialized)") without a folder; the dictionaries' fetch, read and parse errors are
    // thrown. A caller cancelled during the build gets CancellationError and nothing is kept,
    // as the optional parts may have been cut short. A copy: later lexicon changes reach the
    // kept front end, not this copy.
    MandarinG2P mandarin(const std::optional<std::filesystem::path>& repoDirectory);

    // The Japanese front end. inputProcessingFailed("Japanese G2P requested on a non-japanese
    // store") for another variant. Without a loaded folder the variant's repository folder is
    // derived from the models folder, loading nothing; the cache root's, the fetch's and the
    // dictionary's errors are thrown.
    std::shared_ptr<JapaneseG2P> japanese(
        const std::optional<std::filesystem::path>& repoDirectory);

    // The French front end over "fr_lexicon_cache.json" of the default models folder, whatever
    // folder the store was given; words the lexicon lacks go to frenchFallback.
    // inputProcessingFailed("French G2P requested on a non-french store") for another variant;
    // the lexicon's fetch and parse errors are thrown.
    std::shared_ptr<FrenchG2P> french();

    // The Spanish exception lexicon from "es_lexicon_cache.json" of the default models folder.
    // When it cannot be fetched or read: a warning, the empty lexicon, and no new attempt for
    // 300 seconds of the platform clock (the empty lexicon meanwhile). A caller cancelled during
    // the fetch gets the empty lexicon without a back-off. Never throws.
    std::shared_ptr<const RovizeRudLexicon> spanishLexicon();

    // The user's Mandarin lexicon for the front end built next, and for the kept one at once.
    void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);

    // Drops every built front end, the Spanish lexicon and its back-off; keeps the user's
    // Mandarin lexicon.
    void reset();

    // A word the French lexicon lacks, read by the multilingual model. It holds no store: the
    // multilingual model files are made present in the default models folder on every call (a
    // present set costs nothing) and the pieces are joined with no separator; no reading stays
    // no reading. The fetch's and the model's errors are thrown.
    static std::optional<std::string> frenchFallback(const std::string& word);

  private:
    struct MandarinParts;

    MandarinParts loadMandarinParts(const std::filesystem::path& repoDirectory) const;
    std::shared_ptr<const MandarinJiebaHmm> loadJiebaHmmIfAvailable(
        const std::filesystem::path& repoDirectory) const;
    // The g2pW polyphone model, or nothing when its files cannot be had (the downloader says
    // why) or do not load (an info line). Never throws.
    std::shared_ptr<MandarinG2pwModel> loadG2pwIfAvailable(
        const std::filesystem::path& repoDirectory) const;

    platform::concurrency::ActorExecutor& store_;
    const AppLogger logger_;
    const RovizeRudVariant variant_;
    const std::optional<std::filesystem::path> directory_;

    std::optional<MandarinG2P> mandarinG2P_;
    std::shared_ptr<JapaneseG2P> japaneseG2P_;
    std::shared_ptr<FrenchG2P> frenchG2P_;
    std::shared_ptr<const RovizeRudLexicon> spanishLexiconCache_;
    std::optional<platform::time::Clock::TimePoint> spanishLexiconRetryAfter_;
    MandarinCustomLexicon mandarinCustomLexicon_ = MandarinCustomLexicon::empty();
};

}  // namespace sonavex
