#pragma once

#include <filesystem>
#include <memory>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The US English pronunciation lexicon of the Kokoro assets ("us_lexicon_cache.json" in the
// Kokoro model folder), loaded once per cache and trimmed to the phoneme tokens the calling
// synthesizer renders. Each synthesizer owns its own cache; there is no shared instance.
//
// An actor: its calls run one at a time. A load has no suspension point, so concurrent
// ensureLoaded calls run one after the other and the later ones find the lexicon loaded.
class LexiconAssetCache {
  public:
    // Both tables as they stand, shared with the cache and never copied.
    struct Lexicons {
        std::shared_ptr<const PronunciationLexicon> wordToPhonemes;
        std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes;
    };

    // Empty and not loaded.
    LexiconAssetCache();
    LexiconAssetCache(const LexiconAssetCache&) = delete;
    LexiconAssetCache& operator=(const LexiconAssetCache&) = delete;

    // Makes sure the tables hold the file's, filtered to `allowedTokens` (see readLexiconCache).
    // Returns at once when loaded before with a non-empty case-sensitive table; otherwise the
    // file is read again with these tokens. Throws TTSError::processingFailed:
    // - "Missing lexicon cache (expected us_lexicon_cache.json)" when no file is there, and
    //   "us_lexicon_cache.json had no entries within the allowed token set" when the "lower"
    //   table has no words; both leave the tables and the loaded state as they were;
    // - "Failed to load lexicon cache: " followed by the reason when the file cannot be read or
    //   is not a lexicon of the right shape; both tables are then empty and the cache unloaded.
    void ensureLoaded(const std::filesystem::path& kokoroDirectory,
                      const PhonemeTokenSet& allowedTokens);

    // Allocates nothing.
    Lexicons lexicons();

  private:
    void load(const std::filesystem::path& file, const PhonemeTokenSet& allowedTokens);

    platform::concurrency::ActorExecutor executor_;
    std::shared_ptr<const PronunciationLexicon> wordToPhonemes_;
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes_;
    bool isLoaded_ = false;
};

}  // namespace sonavex
