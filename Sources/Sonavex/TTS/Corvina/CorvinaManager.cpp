/*
 * Turns English text or ready phonemes into samples. Text is split into sentences, each is
 * normalized and phonemized, and the phonemes are cut into chunks; phoneme input joins the path at
 * the chunking step. Both then meet in speakChunks, which takes the models and vocabulary from the
 * store and runs the shared chunk loop. The phonemizer is built on first use from the store's
 * vocabulary and the cached lexicon, and falls back to the G2P model alone when either is
 * unavailable.
 */
#include "Sonavex/TTS/Corvina/CorvinaManager.h"

#include <exception>
#include <memory>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSentenceSplitter.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSynthesizer.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizerFiles.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"

namespace sonavex {

namespace {

namespace downloader = RovizeRudEnglishPhonemizerFiles;

std::vector<std::string> corvinaChunks(std::string_view phonemes) {
    return PhonemeChunker::chunk(phonemes, CorvinaConstants::maxPhonemeLength,
                                 PhonemeChunker::defaultBoundaryPunctuation(), true);
}

// A phonemizer with no lexicon: every word goes to the G2P model.
RovizeRudEnglishPhonemizer corvinaLexiconlessPhonemizer(
    RovizeRudEnglishPhonemizer::PunctuationSet allowedPunctuation) {
    // One empty lexicon serves as both the plain and the case-sensitive table.
    const auto empty = std::make_shared<const PronunciationLexicon>();
    return {empty, empty, {}, std::move(allowedPunctuation)};
}

}  // namespace

CorvinaManager::CorvinaManager(CorvinaVariant variant,
                               std::optional<std::filesystem::path> directory,
                               platform::ml::MLComputeUnits computeUnits)
    : logger_("CorvinaManager"), store_(variant, std::move(directory), computeUnits) {}

void CorvinaManager::initialize() {
    executor_.isolated([&] {
        // The store is asked on every call, ahead of the front-end check, because cleanup()
        // empties the store but leaves englishFrontendReady_ set. Returning early first would
        // leave the models unloaded after a cleanup.
        executor_.suspendIsolation([&] { store_.loadIfNeeded(); });
        if (englishFrontendReady_) {
            return;
        }
        executor_.suspendIsolation([] { downloader::ensureEnglishFrontEnd(); });
        // Set only once the front end is in place: if fetching it throws, the flag stays false and
        // the next initialize() tries again.
        englishFrontendReady_ = true;
    });
}

bool CorvinaManager::isAvailable() {
    return executor_.isolated([&] {
        try {
            // The result is dropped; only whether the call throws matters. The vocabulary is not
            // asked for, so true does not promise that synthesis has all it needs.
            store_.models();
            return true;
        } catch (const CorvinaError&) {
            return false;
        }
    });
}

std::vector<float> CorvinaManager::synthesize(std::string_view text, float speed,
                                              std::uint64_t noiseSeed) {
    return speakText(text, speed, noiseSeed, {});
}

std::vector<float> CorvinaManager::synthesizePhonemes(std::string_view phonemes, float speed,
                                                      std::uint64_t noiseSeed) {
    return speakPhonemes(phonemes, speed, noiseSeed, {});
}

std::vector<float> CorvinaManager::speakText(std::string_view text, float speed,
                                             std::uint64_t noiseSeed,
                                             const SynthesisProgressHandler& progress) {
    return executor_.isolated([&] {
        std::vector<std::string> chunks;
        // All sentences are phonemized before the first chunk is synthesized, so a sentence that
        // fails costs no model run. phonemes() and speakChunks() run inside this isolated call,
        // and phonemes() enters the same executor again, so this code relies on nested entry being
        // allowed.
        for (const auto& sentence : CorvinaSentenceSplitter::sentences(text)) {
            auto sentenceChunks = corvinaChunks(phonemes(sentence));
            chunks.insert(chunks.end(), std::make_move_iterator(sentenceChunks.begin()),
                          std::make_move_iterator(sentenceChunks.end()));
        }
        return speakChunks(std::move(chunks), speed, noiseSeed, progress);
    });
}

std::vector<float> CorvinaManager::speakPhonemes(std::string_view phonemes, float speed,
                                                 std::uint64_t noiseSeed,
                                                 const SynthesisProgressHandler& progress) {
    return executor_.isolated(
        [&] { return speakChunks(corvinaChunks(phonemes), speed, noiseSeed, progress); });
}

std::vector<float> CorvinaManager::speakChunks(std::vector<std::string> chunks, float speed,
                                               std::uint64_t noiseSeed,
                                               const SynthesisProgressHandler& progress) {
    // Held locally for the whole run: the shared pointers and the copied vocabulary outlast an
    // unload of the store.
    const auto [text, acoustic] = store_.models();
    const RovizeRudVocab vocabulary = store_.vocabulary();
    ChunkPlan<std::string> plan{std::move(chunks)};
    for (const std::string& chunk : plan.chunks) {
        // One weight per chunk, in chunk order. It counts UTF-8 bytes, not symbols, so "ə" weighs
        // 2.
        plan.weights.push_back(chunk.size());
    }
    // Every chunk takes the seed after the one before, a chunk without enough known symbols too
    // (it is skipped); unsigned arithmetic wraps, so the seed after the largest is 0.
    const auto step = [&](const std::string& chunk, std::uint64_t seed) {
        const auto ids = vocabulary.encode(chunk);
        // A skipped chunk returns no audio but still moves the seed on. With noiseSeed 7 and three
        // chunks of which the second is skipped, the first runs with seed 7 and the third with 9.
        if (ids.size() < 3) {
            return ChunkStepResult<std::uint64_t>{std::nullopt, seed + 1};
        }
        return ChunkStepResult<std::uint64_t>{
            ChunkAudio{CorvinaSynthesizer::synthesize(ids, speed, seed, *text, *acoustic)},
            seed + 1};
    };
    const ChunkedSynthesisOptions options{
        .progress = progress, .whenSilent = [] {
            throw CorvinaError::inputProcessingFailed("no speakable phonemes in input");
        }};
    return synthesizeChunks(plan, noiseSeed, step, AudioJoin{}, options).samples;
}

void CorvinaManager::loadModels() {
    initialize();
}

SynthesizedAudio CorvinaManager::speakRequest(const SpeechSynthesisRequest& request,
                                              const SynthesisProgressHandler& progress) {
    // Tested before the store is touched, so a blank request gets this error even when no models
    // are loaded; synthesizePhonemes() with blank input would meet notInitialized first.
    if (isBlankText(request.text)) {
        throw CorvinaError::inputProcessingFailed("no speakable phonemes in input");
    }
    // The default stands in only for an absent speed; a given one is passed on unchanged.
    const float speed = request.speed.value_or(CorvinaConstants::defaultSpeed);
    std::vector<float> samples = request.input == SpeechSynthesisRequest::Input::phonemes
                                     ? speakPhonemes(request.text, speed, request.seed, progress)
                                     : speakText(request.text, speed, request.seed, progress);
    return {std::move(samples), sampleRate()};
}

std::string CorvinaManager::phonemes(std::string_view text) {
    return executor_.isolated([&] {
        if (!englishFrontendReady_) {
            throw CorvinaError::notInitialized();
        }
        // A copy, not a reference to the member: the actor is given up below, and a cleanup()
        // running meanwhile may reset englishPhonemizer_.
        const RovizeRudEnglishPhonemizer phonemizer = ensureEnglishPhonemizer();
        const std::string normalized = textForPhonemizer(text);
        // The G2P model is an actor of its own: the manager is given up while it works.
        std::string phonemes = executor_.suspendIsolation([&] {
            return phonemizer.phonemize(normalized, [](const std::string& word) {
                return G2PModel::shared().phonemize(word);
            });
        });
        // Done on the finished string, so lexicon words and G2P words are treated alike: "wɔɾɚ"
        // becomes "wɔTɚ".
        platform::text::replaceAll(phonemes, "\u027E", "T");
        platform::text::replaceAll(phonemes, "\u0294", "t");
        return phonemes;
    });
}

std::string CorvinaManager::textForPhonemizer(std::string_view text) {
    return EnglishTextNormalizer::normalize(text);
}

// Returns the kept phonemizer or builds one. Only a build with the lexicon is kept; each fallback
// is returned without being stored, so the next call tries for the lexicon again.
RovizeRudEnglishPhonemizer CorvinaManager::ensureEnglishPhonemizer() {
    if (englishPhonemizer_) {
        return *englishPhonemizer_;
    }
    const auto unavailable = [&](const std::exception& error) {
        logger_.warning(std::string("English lexicon unavailable (") + error.what() +
                        "); using BART G2P only");
    };
    RovizeRudVocab vocabulary;
    try {
        vocabulary = store_.vocabulary();
    } catch (const CorvinaError& error) {
        // Reached when the store holds no vocabulary, as after cleanup(), since phonemes() checks
        // only the front-end flag. Text can then still be phonemized, by the G2P model and with an
        // empty punctuation set.
        unavailable(error);
        return corvinaLexiconlessPhonemizer({});
    }
    RovizeRudEnglishPhonemizer::PunctuationSet punctuation;
    PhonemeTokenSet allowedTokens;
    // Every symbol becomes an allowed token, but only one whose first scalar is no letter, number
    // or white space counts as punctuation: "," goes into both sets, "a" and " " only into the
    // first.
    for (const auto& [symbol, id] : vocabulary.map()) {
        allowedTokens.insert(symbol);
        const char32_t first = platform::text::firstScalar(symbol);
        if (!platform::text::isLetter(first) && !platform::text::hasNumericType(first) &&
            !platform::text::isWhiteSpace(first)) {
            punctuation.insert(symbol);
        }
    }
    // The actor is given up here, so the vocabulary sets above are locals that another caller
    // cannot disturb.
    const auto folder =
        executor_.suspendIsolation([] { return downloader::ensureEnglishLexicon(std::nullopt); });
    if (!folder) {
        // The vocabulary was read by now, so this fallback keeps its punctuation, unlike the one
        // above.
        return corvinaLexiconlessPhonemizer(std::move(punctuation));
    }
    try {
        englishLexiconCache_.ensureLoaded(*folder, allowedTokens);
    } catch (const std::exception& error) {
        unavailable(error);
        return corvinaLexiconlessPhonemizer(std::move(punctuation));
    }
    const auto lexicons = englishLexiconCache_.lexicons();
    // The punctuation is moved only here or in a fallback that returns at once, so no path uses it
    // after the move.
    englishPhonemizer_.emplace(lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes,
                               RovizeRudEnglishPhonemizer::CustomLexicon{}, std::move(punctuation));
    return *englishPhonemizer_;
}

void CorvinaManager::cleanup() {
    executor_.isolated([&] {
        store_.unload();
        // The phonemizer goes because its punctuation came from the vocabulary just unloaded. The
        // lexicon cache stays, and the next build goes through it with the tokens of the
        // vocabulary loaded then.
        englishPhonemizer_.reset();
    });
}

}  // namespace sonavex
