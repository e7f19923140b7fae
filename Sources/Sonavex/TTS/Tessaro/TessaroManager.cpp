/*
 * Holds the loaded Tessaro models and the English front end, and turns text or IPA into audio.
 * Text is first phonemized and then takes the IPA path, which splits it into chunks, speaks each
 * with the next seed and joins the results. The store, synthesizer and phonemizer are shared state
 * reached under the executor's isolation. Slow work gives that isolation up, so other calls can
 * change the state meanwhile, and the code copies what it needs beforehand or checks again
 * afterwards. Speaking needs initialize() first, and cleanup() brings the manager back to that
 * point.
 */
#include "Sonavex/TTS/Tessaro/TessaroManager.h"

#include <exception>
#include <utility>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2PhonemizerFiles.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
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

// Hands over a manager only once initialize() has returned; if the models fail to load, the
// exception passes through and the manager is destroyed. A front end that fails to load is only
// logged, so the manager returned may be limited to IPA input.
std::unique_ptr<TessaroManager> TessaroManager::downloadAndCreate(TessaroVariant variant,
                                                                  std::optional<fs::path> directory,
                                                                  MLComputeUnits computeUnits) {
    auto manager = std::make_unique<TessaroManager>(variant, std::move(directory), computeUnits);
    manager->initialize();
    return manager;
}

// Tells only whether the models are loaded: it turns true before the English front end is ready,
// and stays so when that fails to load.
bool TessaroManager::isAvailable() {
    return executor_.isolated([&] { return synthesizer_.has_value(); });
}

void TessaroManager::initialize() {
    executor_.isolated([&] {
        if (synthesizer_) {
            return;
        }
        auto store = std::make_shared<TessaroModelStore>(variant_, directory_, computeUnits_);
        // A load that throws leaves the store, synthesizer and phonemizer unset, so initialize()
        // can be called again.
        executor_.suspendIsolation([&] { store->loadIfNeeded(); });
        // An overlapping initialize finished first: its models serve, this store goes.
        if (synthesizer_) {
            return;
        }
        store_ = store;
        // `store_` has to be set before this line, since the local pointer is moved away here.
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
            const fs::path kokoro = StyleTTS2PhonemizerFiles::ensureEnglishFrontEnd();
            LexiconAssetCache cache;
            cache.ensureLoaded(kokoro, tessaroAllowedTokens());
            return cache.lexicons();
        });
    } catch (const std::exception& error) {
        logger_.warning(
            std::string("English frontend load failed (") + error.what() +
            "); text synthesis unavailable, use synthesize(ipa:). Detail: " + error.what());
        // A default phonemizer rather than none: after a failed load speakText gets past its
        // notInitialized check, while IPA input is unaffected.
        phonemizer_.emplace();
        return;
    }
    // Read before the next statement moves the map into the phonemizer.
    const std::size_t entries = lexicons.wordToPhonemes->size();
    phonemizer_.emplace(std::move(lexicons.wordToPhonemes),
                        std::move(lexicons.caseSensitiveWordToPhonemes));
    logger_.info("Tessaro " + std::string(toString(variant_)) + " ready \u2014 lexicon " +
                 std::to_string(entries) + " entries, compute " +
                 std::string(platform::ml::toString(computeUnits_)));
}

std::vector<float> TessaroManager::synthesize(std::string_view text, std::uint64_t noiseSeed) {
    return speakText(text, noiseSeed, speed_, {});
}

std::vector<float> TessaroManager::synthesizeIPA(std::string_view ipa, std::uint64_t noiseSeed) {
    return speakIPA(ipa, noiseSeed, speed_, {});
}

std::vector<float> TessaroManager::speakText(std::string_view text, std::uint64_t noiseSeed,
                                             float speed,
                                             const SynthesisProgressHandler& progress) {
    return executor_.isolated([&] {
        if (!phonemizer_) {
            throw TessaroError::notInitialized();
        }
        // A copy, because cleanup() may reset the member while isolation is given up below.
        const StyleTTS2Phonemizer phonemizer = *phonemizer_;
        // The phonemizer may wait on the shared G2P model: the manager is given up meanwhile.
        const std::string ipa = executor_.suspendIsolation([&] {
            try {
                return phonemizer.phonemize(text);
            } catch (const std::exception& error) {
                throw TessaroError::phonemizationFailed(error.what());
            }
        });
        // Checks `synthesizer_` for itself, so a cleanup() during phonemization ends in
        // notInitialized.
        return speakIPA(ipa, noiseSeed, speed, progress);
    });
}

std::vector<float> TessaroManager::speakIPA(std::string_view ipa, std::uint64_t noiseSeed,
                                            float speed, const SynthesisProgressHandler& progress) {
    return executor_.isolated([&] {
        if (!synthesizer_) {
            throw TessaroError::notInitialized();
        }
        // The copy shares the store with the member and keeps it alive should cleanup() drop both
        // while a chunk is being spoken.
        const TessaroSynthesizer synthesizer = *synthesizer_;
        const TessaroChunkPlan chunks(
            PhonemeChunker::chunk(ipa, TessaroConstants::maxPhonemeChunkChars,
                                  PhonemeChunker::defaultBoundaryPunctuation(), false));
        if (chunks.size() == 0) {
            throw TessaroError::inputProcessingFailed("no speakable phonemes in input");
        }
        // The work items are only indexes into `chunks`, which the closures below hold by
        // reference, so it must outlive the synthesizeChunks call. Each weight is the chunk's id
        // count.
        ChunkPlan<std::size_t> plan{.texts = chunks.texts()};
        for (std::size_t index = 0; index < chunks.size(); ++index) {
            plan.chunks.push_back(index);
            plan.weights.push_back(chunks.idCount(index));
        }
        // The join is sized from the plan once the first spoken chunk shows how fast the models
        // speak, and again only when a chunk speaking slower makes the rest foreseeably outgrow
        // it.
        plan.foreseenSamples = [&chunks](std::size_t next, std::size_t joined,
                                         double samplesPerId) {
            return chunks.expectedSamples(next, joined, samplesPerId);
        };
        // Every chunk takes the seed after the one before, a skipped one too; unsigned
        // arithmetic wraps, so the seed after the largest is 0. The chunk's arrays are gone once
        // it returns; only its samples remain until they are joined.
        const auto step = [&](std::size_t chunk, std::uint64_t seed) {
            // With a first seed of 7 and the middle one of three chunks skipped, the other two are
            // spoken with 7 and 9.
            if (!chunks.isSpoken(chunk)) {
                return ChunkStepResult<std::uint64_t>{std::nullopt, seed + 1};
            }
            const auto ids = chunks.ids(chunk);
            // Only the work of the models runs outside isolation here; it is taken back before the
            // result is wrapped.
            auto samples = executor_.suspendIsolation(
                [&] { return synthesizer.synthesize(ids, noiseScale_, speed, seed); });
            return ChunkStepResult<std::uint64_t>{ChunkAudio{std::move(samples)}, seed + 1};
        };
        const AudioJoin join{.pauseByPunctuation = TessaroChunkPlan::pauses()};
        const ChunkedSynthesisOptions options{
            .progress = progress, .whenSilent = [] {
                throw TessaroError::inputProcessingFailed("synthesis produced no audio");
            }};
        return synthesizeChunks(plan, noiseSeed, step, join, options).samples;
    });
}

void TessaroManager::loadModels() {
    initialize();
}

SynthesizedAudio TessaroManager::speakRequest(const SpeechSynthesisRequest& request,
                                              const SynthesisProgressHandler& progress) {
    // Comes before any isolated call, so blank text gives this error even when the models are not
    // loaded.
    if (isBlankText(request.text)) {
        throw TessaroError::inputProcessingFailed("no speakable phonemes in input");
    }
    const float speed = request.speed.value_or(speed_);
    std::vector<float> samples = request.input == SpeechSynthesisRequest::Input::phonemes
                                     ? speakIPA(request.text, request.seed, speed, progress)
                                     : speakText(request.text, request.seed, speed, progress);
    return {std::move(samples), sampleRate()};
}

void TessaroManager::cleanup() {
    executor_.isolated([&] {
        if (store_) {
            // The closure holds its own pointer, so the store outlives the unload whatever happens
            // to `store_` meanwhile.
            executor_.suspendIsolation([store = store_] { store->unload(); });
        }
        // Cleared together once the unload is done: from then on speaking throws notInitialized,
        // and initialize() builds a new store.
        store_.reset();
        synthesizer_.reset();
        phonemizer_.reset();
    });
}

}  // namespace sonavex
