#include "Sonavex/TTS/Tessaro/TessaroManager.h"

#include <exception>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

namespace {

// The silence after a chunk, by its last character once spaces and tabs are trimmed.
std::size_t tessaroPauseSamples(std::string_view chunk) {
    const std::u32string scalars = platform::text::unicodeScalars(chunk);
    const auto trimmed = platform::text::trimmingScalars(scalars, platform::text::isSpaceOrTab);
    if (trimmed.empty()) {
        return 1920;
    }
    const auto characters = platform::text::graphemeClusters(platform::text::utf8(trimmed));
    const std::string& last = characters.back();
    if (last == "?")
        return 6720;
    if (last == "!")
        return 5760;
    if (last == ".")
        return 5280;
    if (last == ";")
        return 3840;
    if (last == ":")
        return 3120;
    if (last == ",")
        return 2160;
    return 1920;
}

// Every Tessaro symbol as a token the lexicon may keep.
PhonemeTokenSet tessaroAllowedTokens() {
    PhonemeTokenSet tokens;
    for (const char32_t symbol : TessaroSymbols::symbols()) {
        tokens.insert(platform::text::utf8(symbol));
    }
    return tokens;
}

}  // namespace

TessaroManager::TessaroManager(TessaroVariant variant, std::optional<fs::path> directory,
                               MLComputeUnits computeUnits, float noiseScale, float speed)
    : logger_("TessaroManager"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      noiseScale_(noiseScale),
      speed_(speed) {}

std::unique_ptr<TessaroManager> TessaroManager::downloadAndCreate(TessaroVariant variant,
                                                                  std::optional<fs::path> directory,
                                                                  MLComputeUnits computeUnits) {
    auto manager = std::make_unique<TessaroManager>(variant, std::move(directory), computeUnits);
    manager->initialize();
    return manager;
}

bool TessaroManager::isAvailable() {
    return executor_.isolated([&] { return synthesizer_.has_value(); });
}

void TessaroManager::initialize() {
    executor_.isolated([&] {
        if (synthesizer_) {
            return;
        }
        auto store = std::make_shared<TessaroModelStore>(variant_, directory_, computeUnits_);
        executor_.suspendIsolation([&] { store->loadIfNeeded(); });
        // An overlapping initialize finished first: its models serve, this store goes.
        if (synthesizer_) {
            return;
        }
        store_ = store;
        synthesizer_.emplace(std::move(store), variant_);
        setUpEnglishFrontEnd();
    });
}

void TessaroManager::setUpEnglishFrontEnd() {
    LexiconAssetCache::Lexicons lexicons;
    try {
        // The shared G2P model reads its assets from the synthesis cache only, so they are
        // fetched there even when the Tessaro models live in the caller's folder.
        lexicons = executor_.suspendIsolation([] {
            const fs::path kokoro = StyleTTS2ResourceDownloader::ensureEnglishFrontEnd();
            LexiconAssetCache cache;
            cache.ensureLoaded(kokoro, tessaroAllowedTokens());
            return cache.lexicons();
        });
    } catch (const std::exception& error) {
        logger_.warning(
            std::string("English frontend load failed (") + error.what() +
            "); text synthesis unavailable, use synthesize(ipa:). Detail: " + error.what());
        phonemizer_.emplace();
        return;
    }
    const std::size_t entries = lexicons.wordToPhonemes->size();
    phonemizer_.emplace(std::move(lexicons.wordToPhonemes),
                        std::move(lexicons.caseSensitiveWordToPhonemes));
    logger_.info("Tessaro " + std::string(toString(variant_)) + " ready \u2014 lexicon " +
                 std::to_string(entries) + " entries, compute " +
                 std::string(platform::ml::toString(computeUnits_)));
}

std::vector<float> TessaroManager::synthesize(std::string_view text, std::uint64_t noiseSeed) {
    return executor_.isolated([&] {
        if (!phonemizer_) {
            throw TessaroError::notInitialized();
        }
        const StyleTTS2Phonemizer phonemizer = *phonemizer_;
        // The phonemizer may wait on the shared G2P model: the manager is given up meanwhile.
        const std::string ipa = executor_.suspendIsolation([&] {
            try {
                return phonemizer.phonemize(text);
            } catch (const std::exception& error) {
                throw TessaroError::phonemizationFailed(error.what());
            }
        });
        return synthesizeIPA(ipa, noiseSeed);
    });
}

std::vector<float> TessaroManager::synthesizeIPA(std::string_view ipa, std::uint64_t noiseSeed) {
    return executor_.isolated([&] {
        if (!synthesizer_) {
            throw TessaroError::notInitialized();
        }
        const TessaroSynthesizer synthesizer = *synthesizer_;
        const auto chunks =
            PhonemeChunker::chunk(ipa, TessaroConstants::maxPhonemeChunkChars,
                                  PhonemeChunker::defaultBoundaryPunctuation(), false);
        if (chunks.empty()) {
            throw TessaroError::inputProcessingFailed("no speakable phonemes in input");
        }
        std::vector<float> audio;
        for (std::size_t index = 0; index < chunks.size(); ++index) {
            platform::concurrency::checkCancellation();
            const auto ids = TessaroSymbols::intersperse(TessaroSymbols::sequence(chunks[index]));
            if (ids.size() <= 1) {
                continue;
            }
            if (index > 0) {
                audio.resize(audio.size() + tessaroPauseSamples(chunks[index - 1]), 0.0f);
            }
            // Unsigned arithmetic wraps: the seed after the largest is 0.
            const auto chunkAudio = executor_.suspendIsolation([&] {
                return synthesizer.synthesize(ids, noiseScale_, speed_, noiseSeed + index);
            });
            audio.insert(audio.end(), chunkAudio.begin(), chunkAudio.end());
        }
        if (audio.empty()) {
            throw TessaroError::inputProcessingFailed("synthesis produced no audio");
        }
        return audio;
    });
}

void TessaroManager::cleanup() {
    executor_.isolated([&] {
        if (store_) {
            executor_.suspendIsolation([store = store_] { store->unload(); });
        }
        store_.reset();
        synthesizer_.reset();
        phonemizer_.reset();
    });
}

}  // namespace sonavex
