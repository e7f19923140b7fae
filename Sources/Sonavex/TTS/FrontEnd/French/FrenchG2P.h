#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonology.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The French front end of the Kokoro synthesizer: French text, its numbers read as words first,
// to the phoneme string of the French voice. Words come from the lexicon and the citation
// readings; a word neither knows is read by the fallback once and remembered for the life of
// the object (an empty answer too, so a word the fallback cannot read stays silent without
// being asked again).
//
// An actor: calls run one at a time, but a call gives the actor up while it waits on the
// fallback, so another call may run meanwhile and both may ask for the same word (the later
// answer is kept). The fallback is called one word at a time, from the calling thread.
class FrenchG2P {
  public:
    // A lower-case word made only of letters to its plain IPA reading (a leading "ʼ" marks an
    // h aspiré), or none when it has none. May block (downloads, model loading) and throw;
    // must be safe to call from any thread.
    using Fallback = std::function<std::optional<std::string>(const std::string& word)>;

    FrenchG2P(RovizeRudLexicon lexicon, Fallback fallback);
    FrenchG2P(const FrenchG2P&) = delete;
    FrenchG2P& operator=(const FrenchG2P&) = delete;

    // The text the French rules read: its numbers read as French words
    // (Numbers/FrenchNumberSpeller.h). Reading it again changes nothing more. Pure; any thread.
    static std::string textForPhonemizer(std::string_view text);

    // The phoneme string of textForPhonemizer(text): the French rules run once, and a word missing
    // from the lexicon that is made only of letters and not yet remembered is asked of the fallback
    // when the rules first look it up, in the order they look words up (which no answer
    // changes); the output is what the rules give with every answer known. An error of the
    // fallback is rethrown unchanged; the answers received before it stay remembered.
    std::string phonemize(std::string_view text);
    // The same for text textForPhonemizer has read already, which a caller that also wants
    // that text reads once.
    std::string phonemizeRead(std::string_view read);

  private:
    using FallbackCache =
        std::unordered_map<std::string, std::string, LexiconWordHash, std::equal_to<>>;

    // Asks the fallback for a word it has not answered yet, when the word is made only of
    // letters, and remembers the answer.
    void askFallbackFor(const std::string& word);
    std::optional<FrenchPhonology::Pronunciation> cachedReading(const std::string& word);

    platform::concurrency::ActorExecutor executor_;
    const RovizeRudLexicon lexicon_;
    const Fallback fallback_;
    FallbackCache fallbackCache_;
    // The non-empty readings of the cache mapped to the voice's notation, each once; an entry
    // goes when the fallback answers its word again.
    std::unordered_map<std::string, FrenchPhonology::Pronunciation, LexiconWordHash,
                       std::equal_to<>>
        mappedReadings_;
};

}  // namespace sonavex
