/*
 * Runs the StyleTTS2 pipeline on an actor whose shared state is four members: the store, the
 * phonemizer, the mel front end and the synthesizer. initialize() fills them in that order and
 * cleanup() empties them. Text passes through speakText(), which phonemizes and chunks it, to
 * speakUtterances(), which encodes and synthesizes chunk by chunk; synthesizeIPA() and ids with a
 * recording go through synthesizeUtterance() in one piece. Slow work runs inside
 * suspendIsolation(), where another call may change the members, so methods first copy what they
 * need into locals.
 */
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Manager.h"

#include <exception>
#include <string>
#include <utility>

#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace downloader = StyleTTS2ResourceDownloader;

// The recording as mono float samples at 24 kHz; any failure is unsupportedReferenceAudio.
std::vector<float> loadReferenceAudio(const fs::path& referenceAudio) {
    try {
        return AudioConverter(static_cast<double>(StyleTTS2Constants::sampleRate))
            .resampleAudioFile(referenceAudio);
    } catch (const std::exception& error) {
        // The converter's exception type ends here and its text goes on, so callers meet one error
        // for a recording that cannot be read.
        throw StyleTTS2Error::unsupportedReferenceAudio(error.what());
    }
}

// Built from the same symbol table that StyleTTS2TextCleaner offers its encoder's callers, so the
// lexicon is filtered by the cleaner's own symbols rather than a second list.
PhonemeTokenSet styleAllowedTokens() {
    const auto& symbols = StyleTTS2TextCleaner::symbols();
    return {symbols.begin(), symbols.end()};
}

}  // namespace

StyleTTS2Manager::StyleTTS2Manager(std::optional<fs::path> directory,
                                   platform::ml::MLComputeUnits computeUnits)
    : logger_("StyleTTS2Manager"), directory_(std::move(directory)), computeUnits_(computeUnits) {}

std::unique_ptr<StyleTTS2Manager> StyleTTS2Manager::downloadAndCreate(
    std::optional<fs::path> cacheDirectory, platform::ml::MLComputeUnits computeUnits) {
    auto manager = std::make_unique<StyleTTS2Manager>(std::move(cacheDirectory), computeUnits);
    // Runs before the pointer is handed out: if it throws, the new manager is destroyed and the
    // caller never holds one that is not ready.
    manager->initialize();
    return manager;
}

void StyleTTS2Manager::initialize() {
    executor_.isolated([&] {
        // The synthesizer stands for the whole set. After an attempt that failed halfway, store_
        // or phonemizer_ may be filled while this is still null, so the next call runs all the
        // steps again and replaces them.
        if (synthesizer_) {
            return;
        }
        logger_.info(
            "StyleTTS2 phonemizer mirrors Kokoro: Misaki lexicon-cache lookup first, BART G2P "
            "CoreML for OOV. Pass IPA directly via synthesize(ipa:...) when you have a "
            "higher-quality phonemizer.");
        // Kept in a local until loading succeeds: if loadIfNeeded() throws, store_ is left as it
        // was, with no half-loaded store in it.
        auto store = std::make_shared<StyleTTS2ModelStore>(directory_, computeUnits_);
        executor_.suspendIsolation([&] { store->loadIfNeeded(); });
        store_ = std::move(store);
        // Comes before the synthesizer is made, so a failed front-end download leaves synthesizer_
        // null and isAvailable() false, even though the models are loaded.
        prepareFrontEnd();
        // Shared and const, because a call computing a mel uses the extractor while the actor is
        // given up and keeps its own pointer to it.
        melExtractor_ = std::make_shared<const StyleTTS2MelExtractor>(
            StyleTTS2Constants::melNFFT, StyleTTS2Constants::melWinLength,
            StyleTTS2Constants::melHopLength, StyleTTS2Constants::melNMels,
            StyleTTS2Constants::melFilterSampleRate, StyleTTS2Constants::melLogMean,
            StyleTTS2Constants::melLogStd, StyleTTS2Constants::melLogEpsilon);
        synthesizer_ = std::make_shared<StyleTTS2Synthesizer>(store_);
        logger_.info("StyleTTS2 ready (compute units: " +
                     std::string(platform::ml::toString(computeUnits_)) + ")");
    });
}

// Leaves phonemizer_ filled whenever it returns: with the lexicon tables, or bare when the cache
// cannot be loaded. The download stands outside the try block, so its errors end initialize()
// instead of falling back. Must be called with the actor held, since it suspends isolation and
// writes a member.
void StyleTTS2Manager::prepareFrontEnd() {
    // The shared G2P model reads its files under the default cache root only, so they are
    // fetched there whatever folder holds the StyleTTS2 models, as the lexicon always is.
    const fs::path kokoro =
        executor_.suspendIsolation([] { return downloader::ensureEnglishFrontEnd(); });
    LexiconAssetCache lexicon;
    try {
        executor_.suspendIsolation([&] { lexicon.ensureLoaded(kokoro, styleAllowedTokens()); });
    } catch (const std::exception& error) {
        logger_.warning(std::string("Lexicon cache load failed (") + error.what() +
                        "); falling back to G2P-only path");
        // A missing lexicon does not stop start-up: the phonemizer is made without tables and
        // initialize() goes on to the synthesizer.
        phonemizer_.emplace();
        return;
    }
    const auto tables = lexicon.lexicons();
    logger_.info("Loaded Misaki lexicon cache: " + std::to_string(tables.wordToPhonemes->size()) +
                 " lower entries, " + std::to_string(tables.caseSensitiveWordToPhonemes->size()) +
                 " case-sensitive entries");
    phonemizer_.emplace(tables.wordToPhonemes, tables.caseSensitiveWordToPhonemes);
}

// The answer holds for the moment of the call; a cleanup() right after it can make it out of date,
// so synthesis still checks for itself.
bool StyleTTS2Manager::isAvailable() {
    return executor_.isolated([&] { return synthesizer_ != nullptr; });
}

std::vector<float> StyleTTS2Manager::synthesize(std::string_view text,
                                                const fs::path& referenceAudio, float alpha,
                                                float beta, std::uint64_t noiseSeed) {
    // The same path as a text request through speakRequest(), with an empty progress handler.
    return speakText(text, referenceAudio, alpha, beta, noiseSeed, {});
}

std::vector<float> StyleTTS2Manager::speakText(std::string_view text,
                                               const fs::path& referenceAudio, float alpha,
                                               float beta, std::uint64_t noiseSeed,
                                               const SynthesisProgressHandler& progress) {
    return executor_.isolated([&] {
        if (!phonemizer_) {
            throw StyleTTS2Error::notInitialized();
        }
        // A copy, since cleanup() may reset phonemizer_ while the actor is given up for the
        // phonemizing below.
        const StyleTTS2Phonemizer phonemizer = *phonemizer_;
        std::string ipa = executor_.suspendIsolation([&] { return phonemizer.phonemize(text); });
        // With at most 255 characters to a chunk, an IPA string of 600 needs at least three, as
        // two hold no more than 510.
        auto chunks = PhonemeChunker::chunk(ipa, StyleTTS2Constants::maxPhonemeChunkChars,
                                            PhonemeChunker::defaultBoundaryPunctuation(), false);
        // Fewer than two chunks: the whole string is the one utterance.
        if (chunks.size() < 2) {
            chunks = {std::move(ipa)};
        }
        return speakUtterances(std::move(chunks), referenceAudio, alpha, beta, noiseSeed, progress);
    });
}

// Expects the caller to hold the actor, as it reads members directly and suspends isolation. The
// reference mel is computed once, ahead of the loop, and shared by all chunks, so an unusable
// recording fails before any synthesis starts.
std::vector<float> StyleTTS2Manager::speakUtterances(std::vector<std::string> utterances,
                                                     const fs::path& referenceAudio, float alpha,
                                                     float beta, std::uint64_t noiseSeed,
                                                     const SynthesisProgressHandler& progress) {
    const auto extractor = melExtractor_;
    if (!extractor) {
        throw StyleTTS2Error::notInitialized();
    }
    const auto mel = checkedReferenceMel(*extractor, referenceAudio);
    ChunkPlan<std::string> plan{std::move(utterances)};
    // Walks plan.chunks, as utterances has been moved from. Weights must follow the order of the
    // chunks, one for each. They are byte lengths, so an IPA symbol that takes two bytes in UTF-8
    // counts as two, and a chunk of 200 bytes weighs twice one of 100.
    for (const std::string& utterance : plan.chunks) {
        plan.weights.push_back(utterance.size());
    }
    // Every chunk draws from the same seed: the state hands it on unchanged.
    const auto step = [&](const std::string& chunk, std::uint64_t seed) {
        const auto ids = StyleTTS2TextCleaner::encode(chunk, true);
        // Read again for every chunk: a cleanup() while the last chunk ran ends the call here.
        const auto synthesizer = synthesizer_;
        if (!synthesizer) {
            throw StyleTTS2Error::notInitialized();
        }
        // The local pointer keeps the synthesizer alive if cleanup() resets the member during this
        // call; ids and mel live in enclosing scopes and outlast it too.
        auto samples = executor_.suspendIsolation(
            [&] { return synthesizer->synthesize(ids, mel.mel, mel.frames, alpha, beta, seed); });
        return ChunkStepResult<std::uint64_t>{ChunkAudio{std::move(samples)}, seed};
    };
    // An exception from a step leaves through here, so the samples of earlier chunks are dropped
    // with it.
    return synthesizeChunks(plan, noiseSeed, step, AudioJoin{}, {.progress = progress}).samples;
}

std::vector<float> StyleTTS2Manager::synthesizeIPA(std::string_view ipa,
                                                   const fs::path& referenceAudio, float alpha,
                                                   float beta, std::uint64_t noiseSeed) {
    return executor_.isolated([&] {
        // The encoded ids are a temporary that lives until this return expression ends, which
        // covers the whole synthesis that views them through a span.
        return synthesizeUtterance(StyleTTS2TextCleaner::encode(ipa, true), referenceAudio, alpha,
                                   beta, noiseSeed);
    });
}

std::vector<float> StyleTTS2Manager::synthesizeTokenIds(std::span<const std::int32_t> tokenIds,
                                                        const fs::path& referenceAudio, float alpha,
                                                        float beta, std::uint64_t noiseSeed) {
    return executor_.isolated(
        [&] { return synthesizeUtterance(tokenIds, referenceAudio, alpha, beta, noiseSeed); });
}

// Needs no extractor, so the synthesizer alone is checked. referenceMel and referenceMelFrames
// belong together and should come from one Mel, since both are passed on as given. The caller's
// buffers are viewed, not copied here, and must stay unchanged until the call returns.
std::vector<float> StyleTTS2Manager::synthesizeTokenIds(std::span<const std::int32_t> tokenIds,
                                                        std::span<const float> referenceMel,
                                                        std::int64_t referenceMelFrames,
                                                        float alpha, float beta,
                                                        std::uint64_t noiseSeed) {
    return executor_.isolated([&] {
        const auto synthesizer = synthesizer_;
        if (!synthesizer) {
            throw StyleTTS2Error::notInitialized();
        }
        return executor_.suspendIsolation([&] {
            return synthesizer->synthesize(tokenIds, referenceMel, referenceMelFrames, alpha, beta,
                                           noiseSeed);
        });
    });
}

// Expects the actor to be held. Both pointers are taken before the first suspension, so unlike the
// chunked path this one does not look at the members again after the mel is computed. Checking
// both up front also means a manager that is not ready fails before the recording is read.
std::vector<float> StyleTTS2Manager::synthesizeUtterance(std::span<const std::int32_t> tokenIds,
                                                         const fs::path& referenceAudio,
                                                         float alpha, float beta,
                                                         std::uint64_t noiseSeed) {
    const auto extractor = melExtractor_;
    const auto synthesizer = synthesizer_;
    if (!extractor || !synthesizer) {
        throw StyleTTS2Error::notInitialized();
    }
    const auto mel = checkedReferenceMel(*extractor, referenceAudio);
    return executor_.suspendIsolation([&] {
        return synthesizer->synthesize(tokenIds, mel.mel, mel.frames, alpha, beta, noiseSeed);
    });
}

StyleTTS2MelExtractor::Mel StyleTTS2Manager::referenceMel(const fs::path& referenceAudio) {
    return executor_.isolated([&] {
        const auto extractor = melExtractor_;
        if (!extractor) {
            throw StyleTTS2Error::notInitialized();
        }
        return computeReferenceMel(*extractor, referenceAudio);
    });
}

// Used by the paths that go straight on to synthesis, where a mel without frames gives no voice to
// follow; referenceMel() skips it and returns such a mel to its caller.
StyleTTS2MelExtractor::Mel StyleTTS2Manager::checkedReferenceMel(
    const StyleTTS2MelExtractor& extractor, const fs::path& referenceAudio) {
    auto mel = computeReferenceMel(extractor, referenceAudio);
    if (mel.frames == 0) {
        // The message carries the last path component alone: /a/b/voice.wav is reported as
        // voice.wav.
        throw StyleTTS2Error::unsupportedReferenceAudio(
            "reference audio at " + referenceAudio.filename().string() + " yielded 0 mel frames");
    }
    return mel;
}

// The extractor comes by reference and is used with the actor given up, so the caller must hold
// its own shared pointer to it for the whole call, as the callers here do.
StyleTTS2MelExtractor::Mel StyleTTS2Manager::computeReferenceMel(
    const StyleTTS2MelExtractor& extractor, const fs::path& referenceAudio) {
    // Reading and converting a recording touches no state of the manager.
    return executor_.suspendIsolation(
        [&] { return extractor.compute(loadReferenceAudio(referenceAudio)); });
}

void StyleTTS2Manager::loadModels() {
    initialize();
}

SynthesizedAudio StyleTTS2Manager::speakRequest(const SpeechSynthesisRequest& request,
                                                const SynthesisProgressHandler& progress) {
    // Tested before anything else, so blank input gives this error for text and phonemes alike,
    // even when the manager is not ready.
    if (isBlankText(request.text)) {
        throw StyleTTS2Error::phonemizationFailed("text is empty");
    }
    const fs::path& reference = request.voice.recording;
    // The phoneme branch enters the actor here because speakUtterances() expects it held, while
    // speakText() enters it by itself. Phonemes go in as a list of one, so they are not cut up
    // whatever their length, yet still report progress through the chunk loop.
    std::vector<float> samples =
        request.input == SpeechSynthesisRequest::Input::phonemes
            ? executor_.isolated([&] {
                  return speakUtterances({request.text}, reference,
                                         StyleTTS2Constants::defaultAlpha,
                                         StyleTTS2Constants::defaultBeta, request.seed, progress);
              })
            : speakText(request.text, reference, StyleTTS2Constants::defaultAlpha,
                        StyleTTS2Constants::defaultBeta, request.seed, progress);
    return {std::move(samples), StyleTTS2Constants::sampleRate};
}

void StyleTTS2Manager::cleanup() {
    executor_.isolated([&] {
        // Null when no initialize() got as far as a loaded store; the resets below then have
        // little or nothing to drop, so a repeated cleanup() does no harm.
        if (const auto store = store_) {
            executor_.suspendIsolation([&] { store->unload(); });
        }
        // These give up the manager's own share. A call still running holds its own pointers, so
        // the extractor or synthesizer it uses is destroyed when that call lets go.
        store_.reset();
        phonemizer_.reset();
        melExtractor_.reset();
        synthesizer_.reset();
    });
}

}  // namespace sonavex
