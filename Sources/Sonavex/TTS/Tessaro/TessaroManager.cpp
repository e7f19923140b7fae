#include "Sonavex/TTS/Tessaro/TessaroManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroChunkPlan.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

namespace {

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
        const TessaroChunkPlan plan(
            PhonemeChunker::chunk(ipa, TessaroConstants::maxPhonemeChunkChars,
                                  PhonemeChunker::defaultBoundaryPunctuation(), false));
        if (plan.size() == 0) {
            throw TessaroError::inputProcessingFailed("no speakable phonemes in input");
        }
        std::vector<float> audio;
        // The most samples per id any chunk made so far.
        double slowest = 0.0;
        for (std::size_t index = 0; index < plan.size(); ++index) {
            platform::concurrency::checkCancellation();
            if (!plan.isSpoken(index)) {
                continue;
            }
            const auto ids = plan.ids(index);
            // Unsigned arithmetic wraps: the seed after the largest is 0. The chunk's arrays are
            // gone once it returns; only its samples remain until they are joined.
            const auto chunkAudio = executor_.suspendIsolation([&] {
                return synthesizer.synthesize(ids, noiseScale_, speed_, noiseSeed + index);
            });
            slowest = std::max(
                slowest, static_cast<double>(chunkAudio.size()) / static_cast<double>(ids.size()));
            const std::size_t pause = plan.pauseBefore(index);
            const std::size_t joined = audio.size() + pause + chunkAudio.size();
            // The join is sized from the plan once the first spoken chunk shows how fast the
            // models speak, and sized again only when a chunk speaking slower makes the rest
            // foreseeably outgrow it: each time one copy of what is joined so far, never a
            // chain of doublings, and the earlier the cheaper.
            const std::size_t expected =
                std::max(joined, plan.expectedSamples(index + 1, joined, slowest));
            if (expected > audio.capacity()) {
                audio.reserve(expected);
            }
            audio.resize(audio.size() + pause, 0.0f);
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
