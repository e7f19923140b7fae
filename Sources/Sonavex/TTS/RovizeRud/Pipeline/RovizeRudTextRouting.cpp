/*
 * Turns a text into a phoneme string by sending it down one route per variant, and readies the
 * front ends those routes use. A route returns the text its front end read together with the
 * phonemes, or no read text when the input itself is passed on as the phoneme string. The Spanish
 * and French routes check their phonemes with nonEmpty, while the other routes return what they
 * get. No state is kept here: lexicons and pipelines come from the store, and the English front
 * end comes from the caller.
 */
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudTextRouting.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::RovizeRudTextRouting {

namespace {

// Both ends belong to the range, so a single character is written with first equal to last.
struct ScalarRange {
    char32_t first;
    char32_t last;
};

// The gap between 0x2F and 0x3A is what keeps digits out: '5' is 0x35 and matches no entry. The
// ranges are searched one by one, so their order does not matter.
constexpr std::array<ScalarRange, 8> precomputedIPARanges{{
    {0x20, 0x2F},      // space and punctuation before the digits
    {0x3A, 0x7E},      // the rest of printable ASCII
    {0xAB, 0xAB},      // «
    {0xBB, 0xBB},      // »
    {0xC0, 0x3FF},     // Latin letters, IPA, modifier letters, combining marks, Greek
    {0x1D00, 0x1DBF},  // phonetic extensions
    {0x2010, 0x2027},  // general punctuation
    {0x2039, 0x203A},  // ‹ ›
}};

bool inPrecomputedIPARange(char32_t scalar) {
    return std::ranges::any_of(precomputedIPARanges, [scalar](const ScalarRange& range) {
        return range.first <= scalar && scalar <= range.last;
    });
}

FrontEndResult englishRoute(std::string_view text, RovizeRudEnglishFrontEnd& english) {
    std::string normalized = RovizeRudEnglishFrontEnd::textForPhonemizer(text);
    std::string phonemes = english.phonemize(normalized);
    // The phonemes are already made at this point, so moving normalized out cannot disturb the
    // phonemizer's input.
    return {std::move(normalized), std::move(phonemes)};
}

FrontEndResult mandarinRoute(std::string_view text, RovizeRudModelStore& store) {
    // Comes before the pipeline is asked for, and also runs for text that ends up passed through,
    // so a failed load ends every Mandarin request.
    store.loadIfNeeded();
    std::string read(text);
    // Text that already looks like Hanzi skips the number rewrite and reaches the pipeline with
    // its digits untouched.
    if (!MandarinG2P::looksLikeHanzi(read)) {
        // Digits alone become Hanzi numerals, which the front end then reads.
        read = Numbers::readNumbers(read, Numbers::mandarinNumberSpeller());
        // The second look tells the two kinds of text apart: "42" has become numerals and goes on
        // to the pipeline, while "hello" has no number to rewrite and is returned as the phoneme
        // string.
        if (!MandarinG2P::looksLikeHanzi(read)) {
            return {std::nullopt, std::move(read)};
        }
    }
    std::string phonemes = store.mandarinG2PPipeline().phonemize(read);
    return {std::move(read), std::move(phonemes)};
}

FrontEndResult japaneseRoute(std::string_view text, RovizeRudModelStore& store) {
    // The range check is true for an empty text, so emptiness is tested first and an empty text
    // goes to the front end. Plain Latin text such as "hello" passes through as phonemes, but
    // "hello 2" does not, because of its digit.
    if (!text.empty() && looksLikePrecomputedJapaneseIPA(text)) {
        return {std::nullopt, std::string(text)};
    }
    std::string folded = JapaneseCutlet::foldingHalfWidthForms(text);
    std::string phonemes = store.japaneseG2PPipeline()->phonemize(folded);
    return {std::move(folded), std::move(phonemes)};
}

// The front ends read their numbers themselves; the text they read is reported.
FrontEndResult spanishRoute(std::string_view text, RovizeRudModelStore& store) {
    // Asked for before the text is touched, so a store failure is thrown ahead of any work on the
    // text.
    const auto lexicon = store.spanishLexicon();
    std::string read = SpanishG2P::textForPhonemizer(text);
    // phonemizeRead gets the text rewritten above, so the text reported is the same one the
    // phonemes were made from.
    std::string phonemes = nonEmpty(SpanishG2P::phonemizeRead(read, *lexicon), text);
    return {std::move(read), std::move(phonemes)};
}

FrontEndResult frenchRoute(std::string_view text, RovizeRudModelStore& store) {
    std::string read = FrenchG2P::textForPhonemizer(text);
    // The check is given the caller's text, not read, because its error message quotes what the
    // caller passed in.
    std::string phonemes = nonEmpty(store.frenchG2PPipeline()->phonemizeRead(read), text);
    return {std::move(read), std::move(phonemes)};
}

}  // namespace

FrontEndResult resolve(RovizeRudVariant variant, std::string_view text, RovizeRudModelStore& store,
                       RovizeRudEnglishFrontEnd& english) {
    switch (variant) {
        case RovizeRudVariant::english:
            return englishRoute(text, english);
        case RovizeRudVariant::mandarin:
            return mandarinRoute(text, store);
        case RovizeRudVariant::japanese:
            return japaneseRoute(text, store);
        case RovizeRudVariant::spanish:
            return spanishRoute(text, store);
        case RovizeRudVariant::french:
            return frenchRoute(text, store);
    }
    // Reached only when variant matches none of the cases above; the text is then returned
    // unchanged as the phonemes.
    return {std::nullopt, std::string(text)};
}

void warmUp(RovizeRudVariant variant, RovizeRudModelStore& store,
            RovizeRudEnglishFrontEnd& english) {
    switch (variant) {
        case RovizeRudVariant::english:
            english.prepare();
            return;
        // Nothing is prepared here, so the first request pays for it: mandarinRoute loads the
        // store itself, and japaneseRoute asks for its pipeline when it needs one.
        case RovizeRudVariant::mandarin:
        case RovizeRudVariant::japanese:
            return;
        case RovizeRudVariant::spanish:
            // Called for its effect on the store; the returned lexicon is dropped here and asked
            // for again by spanishRoute.
            store.spanishLexicon();
            return;
        case RovizeRudVariant::french:
            store.frenchG2PPipeline();
            RovizeRudResourceDownloader::ensureMultilingualG2PAssets(std::nullopt);
            return;
    }
}

std::string nonEmpty(std::string phonemes, std::string_view text) {
    // Decoded to scalars first because IPA letters take several bytes in UTF-8, and single bytes
    // could not be classed as letters. A result of only spaces and punctuation, such as ", .",
    // fails just as an empty one does.
    const std::u32string scalars = platform::text::unicodeScalars(phonemes);
    if (std::ranges::any_of(scalars, platform::text::isLetter)) {
        return phonemes;
    }
    throw RovizeRudError::inputProcessingFailed("G2P produced no phonemes for '" +
                                                std::string(text) + "'.");
}

bool looksLikePrecomputedJapaneseIPA(std::string_view text) {
    // One scalar outside the ranges is enough to fail: "kaɴ" passes since ɴ is U+0274, but "kaん"
    // fails since ん is U+3093.
    return std::ranges::all_of(platform::text::unicodeScalars(text), inPrecomputedIPARange);
}

}  // namespace sonavex::RovizeRudTextRouting
