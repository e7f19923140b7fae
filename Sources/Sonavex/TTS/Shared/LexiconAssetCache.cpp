/*
 * Reads the lexicon file into two immutable tables and hands them out by shared pointer.
 * ensureLoaded and lexicons both run on executor_, which guards the tables and isLoaded_; load
 * touches them too and is called only from inside that block. A load swaps in new tables, so
 * Lexicons taken earlier keep the old ones. Before the first successful load, lexicons gives empty
 * tables.
 */
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"

#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Shared/LexiconCacheReader.h"
#include "Sonavex/TTS/TTSError.h"

namespace sonavex {

namespace {

const AppLogger& logger() {
    static const AppLogger instance("LexiconAssetCache");
    return instance;
}

constexpr const char* lexiconFileName = "us_lexicon_cache.json";

}  // namespace

// Empty tables, not null pointers, so that lexicons can be read before a load.
LexiconAssetCache::LexiconAssetCache()
    : wordToPhonemes_(std::make_shared<const PronunciationLexicon>()),
      caseSensitiveWordToPhonemes_(std::make_shared<const PronunciationLexicon>()) {}

void LexiconAssetCache::ensureLoaded(const std::filesystem::path& kokoroDirectory,
                                     const PhonemeTokenSet& allowedTokens) {
    executor_.isolated([&] {
        // load accepts an empty case-sensitive table, so the flag alone does not end the call
        // here.
        if (isLoaded_ && !caseSensitiveWordToPhonemes_->empty()) {
            return;
        }
        const auto file = kokoroDirectory / lexiconFileName;
        if (!platform::files::fileExists(file)) {
            throw TTSError::processingFailed(
                "Missing lexicon cache (expected us_lexicon_cache.json)");
        }
        try {
            load(file, allowedTokens);
        } catch (const TTSError&) {
            // load throws its own TTSError before it assigns a table, so there is nothing to
            // reset.
            throw;
        } catch (const std::exception& error) {
            // The failure may come between the two assignments in load, for instance when memory
            // runs out, so both tables and the flag are reset together.
            wordToPhonemes_ = std::make_shared<const PronunciationLexicon>();
            caseSensitiveWordToPhonemes_ = std::make_shared<const PronunciationLexicon>();
            isLoaded_ = false;
            throw TTSError::processingFailed(std::string("Failed to load lexicon cache: ") +
                                             error.what());
        }
    });
}

void LexiconAssetCache::load(const std::filesystem::path& file,
                             const PhonemeTokenSet& allowedTokens) {
    auto tables = readLexiconCache(platform::files::readContents(file), allowedTokens);
    if (tables.lower.empty()) {
        throw TTSError::processingFailed(
            "us_lexicon_cache.json had no entries within the allowed token set");
    }
    // Counted before the move below empties the source.
    const std::size_t entries = tables.lower.size();
    wordToPhonemes_ = std::make_shared<const PronunciationLexicon>(std::move(tables.lower));
    caseSensitiveWordToPhonemes_ =
        std::make_shared<const PronunciationLexicon>(std::move(tables.caseSensitive));
    isLoaded_ = true;
    logger().info("Loaded lexicon cache: " + std::to_string(entries) + " entries");
}

LexiconAssetCache::Lexicons LexiconAssetCache::lexicons() {
    return executor_.isolated([&] {
        return Lexicons{wordToPhonemes_, caseSensitiveWordToPhonemes_};
    });
}

}  // namespace sonavex
