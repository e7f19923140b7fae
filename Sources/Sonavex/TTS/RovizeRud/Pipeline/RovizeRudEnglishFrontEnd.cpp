/*
 * Turns English text into phonemes, using a lexicon-backed phonemizer that is built on demand and
 * kept. Text goes through number spelling, then the phonemizer, which is given the shared neural
 * model as a callback for words. The kept phonemizer, the custom entries and the prepared flag are
 * touched only inside the executor's isolation, which is given up around loading and downloading.
 * When the store or the lexicon fails, a phonemizer with empty lexicons is returned for that
 * request but not kept, so the next request tries again.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"

#include <exception>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"

namespace sonavex {

namespace downloader = RovizeRudResourceDownloader;

RovizeRudEnglishFrontEnd::RovizeRudEnglishFrontEnd(std::shared_ptr<RovizeRudModelStore> store)
    : logger_("RovizeRudManager"), store_(std::move(store)) {}

void RovizeRudEnglishFrontEnd::prepare() {
    executor_.isolated([&] {
        if (prepared_) {
            return;
        }
        // The flag is set only after this returns: a failed fetch throws past it, and the next
        // call starts over.
        executor_.suspendIsolation([] { downloader::ensureEnglishFrontEnd(); });
        prepared_ = true;
    });
}

std::string RovizeRudEnglishFrontEnd::phonemize(std::string_view normalizedText) {
    // A copy, so the phonemizing below runs outside the isolation and is not disturbed when
    // another call drops or replaces the kept one.
    const RovizeRudEnglishPhonemizer phonemizer = ensurePhonemizer();
    std::string phonemes = phonemizer.phonemize(
        normalizedText, [](const std::string& word) { return G2PModel::shared().phonemize(word); });
    // The vocabulary has no flap: the models speak it as "T".
    platform::text::replaceAll(phonemes, "\u027E", "T");
    return phonemes;
}

std::string RovizeRudEnglishFrontEnd::textForPhonemizer(std::string_view text) {
    return EnglishTextNormalizer::normalize(text);
}

std::string RovizeRudEnglishFrontEnd::phonemes(std::string_view text) {
    prepare();
    return phonemize(textForPhonemizer(text));
}

void RovizeRudEnglishFrontEnd::setCustomLexicon(CustomLexicon lexicon) {
    executor_.isolated([&] {
        customLexicon_ = std::move(lexicon);
        // The kept phonemizer was built with the old entries, so it has to go along with them.
        phonemizer_.reset();
    });
}

void RovizeRudEnglishFrontEnd::dropPhonemizer() {
    executor_.isolated([&] { phonemizer_.reset(); });
}

RovizeRudEnglishPhonemizer RovizeRudEnglishFrontEnd::ensurePhonemizer() {
    return executor_.isolated([&] {
        if (phonemizer_) {
            return *phonemizer_;
        }
        RovizeRudVocab vocabulary;
        try {
            vocabulary = executor_.suspendIsolation([&] {
                store_->loadIfNeeded();
                return store_->vocabulary();
            });
        } catch (const std::exception& error) {
            // Without a vocabulary there are no symbols to choose punctuation from, so the set is
            // empty.
            return unavailable(error, {});
        }
        // Worked out before the lexicon is asked for, because each way out below needs it, with or
        // without a lexicon.
        RovizeRudEnglishPhonemizer::PunctuationSet punctuation = rovizeRudPunctuation(vocabulary);
        const auto folder = executor_.suspendIsolation(
            [] { return downloader::ensureEnglishLexicon(std::nullopt); });
        if (!folder) {
            return lexiconlessPhonemizer(std::move(punctuation));
        }
        // The symbols of the vocabulary are handed to the lexicon cache as the allowed phoneme
        // tokens.
        PhonemeTokenSet allowedTokens;
        for (const auto& [symbol, id] : vocabulary.map()) {
            allowedTokens.insert(symbol);
        }
        try {
            executor_.suspendIsolation([&] { lexiconCache_.ensureLoaded(*folder, allowedTokens); });
        } catch (const std::exception& error) {
            return unavailable(error, std::move(punctuation));
        }
        const auto lexicons = lexiconCache_.lexicons();
        // The custom entries are read here, after the last suspension, so entries set while the
        // lexicon loaded are the ones used. emplace also replaces a phonemizer that another
        // request built meanwhile.
        phonemizer_.emplace(lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes,
                            customLexicon_, std::move(punctuation));
        return *phonemizer_;
    });
}

RovizeRudEnglishPhonemizer RovizeRudEnglishFrontEnd::lexiconlessPhonemizer(
    RovizeRudEnglishPhonemizer::PunctuationSet punctuation) const {
    // One empty lexicon stands in for both the plain and the case-sensitive one; custom entries
    // still apply.
    const auto empty = std::make_shared<const PronunciationLexicon>();
    return {empty, empty, customLexicon_, std::move(punctuation)};
}

RovizeRudEnglishPhonemizer RovizeRudEnglishFrontEnd::unavailable(
    const std::exception& error, RovizeRudEnglishPhonemizer::PunctuationSet punctuation) {
    logger_.warning(std::string("English lexicon unavailable (") + error.what() +
                    "); using BART G2P only");
    return lexiconlessPhonemizer(std::move(punctuation));
}

RovizeRudEnglishPhonemizer::PunctuationSet rovizeRudPunctuation(const RovizeRudVocab& vocabulary) {
    RovizeRudEnglishPhonemizer::PunctuationSet punctuation;
    for (const auto& [symbol, id] : vocabulary.map()) {
        const char32_t scalar = platform::text::firstScalar(symbol);
        // Only the first scalar of a symbol decides: "," is kept, while "a", "3" and " " are left
        // out.
        if (!platform::text::isLetter(scalar) && !platform::text::hasNumericType(scalar) &&
            !platform::text::isWhiteSpace(scalar)) {
            punctuation.insert(symbol);
        }
    }
    return punctuation;
}

}  // namespace sonavex
