#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"

// How a Kokoro manager turns text into a phoneme string: the route of each variant to its front
// end (English the manager's own, the others built and kept by the store), and the front ends a
// manager warms up. The routes run on the caller's thread and wait on the store and the front
// ends, each an actor of its own.
namespace sonavex::RovizeRudTextRouting {

// What a front end made of a text: the text it actually read, when it read one, and the phoneme
// string.
struct FrontEndResult {
    std::optional<std::string> normalizedText;
    std::string phonemes;
};

// The text through the variant's front end:
// - english: the English number and roman-numeral rewrites, then the English front end's
//   phonemes (not prepared here);
// - mandarin: the store loaded; text without Hanzi has its numbers written as Hanzi numerals,
//   and text still without Hanzi passes through as the phoneme string with no normalized text;
//   otherwise the store's Mandarin front end reads it;
// - japanese: non-empty text that looksLikePrecomputedJapaneseIPA passes through; otherwise its
//   half-width forms folded and read by the store's Japanese front end;
// - spanish, french: the store's lexicon or front end, which reads the numbers as words itself,
//   then nonEmpty naming the caller's text; the normalized text is the front end's
//   textForPhonemizer.
// The front ends' and the store's errors are thrown unchanged.
FrontEndResult resolve(RovizeRudVariant variant, std::string_view text, RovizeRudModelStore& store,
                       RovizeRudEnglishFrontEnd& english);

// Makes the variant's front end ready before the first request: English prepared; the Spanish
// lexicon asked for (kept by the store); the French front end built and the multilingual model
// files fetched when missing; nothing for Mandarin and Japanese. Errors are thrown.
void warmUp(RovizeRudVariant variant, RovizeRudModelStore& store,
            RovizeRudEnglishFrontEnd& english);

// The phonemes when at least one of their characters is a letter; otherwise RovizeRudError
// inputProcessingFailed("G2P produced no phonemes for '<text>'."), naming the caller's text
// as it was given.
std::string nonEmpty(std::string phonemes, std::string_view text);

// Whether every scalar of the text could belong to a phoneme string already in Kokoro's IPA:
// printable ASCII without digits, the guillemets, U+00C0-U+03FF, the phonetic extensions
// U+1D00-U+1DBF, U+2010-U+2027 and the single guillemets. Tabs, line breaks, digits, kana and
// kanji are outside; the empty text passes.
bool looksLikePrecomputedJapaneseIPA(std::string_view text);

}  // namespace sonavex::RovizeRudTextRouting
