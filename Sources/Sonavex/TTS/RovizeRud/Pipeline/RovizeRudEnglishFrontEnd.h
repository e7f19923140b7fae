#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"

namespace sonavex {

// The English front end the Kokoro manager keeps for itself: the English neural model and
// lexicon made ready on disk, and a phonemizer over the lexicon, the vocabulary's punctuation
// and the caller's custom entries, built from the manager's store and kept once every part of
// it is there. The lexicon loads once for the front end's life.
//
// An actor of its own, owned by one manager: calls run one at a time and give it up while the
// store loads, files download and the neural model runs, so two requests may both build a
// phonemizer (the later one is kept) and two preparations may both fetch.
class RovizeRudEnglishFrontEnd {
  public:
    using CustomLexicon = RovizeRudEnglishPhonemizer::CustomLexicon;

    // Touches nothing of the store until asked for phonemes.
    explicit RovizeRudEnglishFrontEnd(std::shared_ptr<RovizeRudModelStore> store);

    // Once per front end: the shared English model files fetched when missing, the neural model
    // loaded, the English lexicon fetched when missing (its absence is only logged). Their
    // errors are thrown and leave the front end unprepared, so the next call starts again.
    void prepare();

    // The phoneme string of normalized English text, every "ɾ" written "T"; words no lexicon
    // answers for go to the shared neural model. Never prepares. A lexicon, vocabulary or
    // store that is not to be had is a warning, and the words go to the neural model alone.
    // Throws the phonemizer's inputProcessingFailed for text that gives nothing, and the
    // neural model's errors.
    std::string phonemize(std::string_view normalizedText);

    // The text phonemes() hands phonemize(): the roman list markers and every number spelled
    // (EnglishTextNormalizer::normalize). Pure; any thread.
    static std::string textForPhonemizer(std::string_view text);

    // prepare(), then phonemize(textForPhonemizer(text)).
    std::string phonemes(std::string_view text);

    // Replaces the custom entries; the next request builds a phonemizer with them.
    void setCustomLexicon(CustomLexicon lexicon);

    // Drops the kept phonemizer; the preparation, the lexicon and the custom entries stay.
    void dropPhonemizer();

  private:
    // The kept phonemizer, or one built now: kept only when the store, the vocabulary and the
    // lexicon were all there. Never fails.
    RovizeRudEnglishPhonemizer ensurePhonemizer();
    RovizeRudEnglishPhonemizer lexiconlessPhonemizer(
        RovizeRudEnglishPhonemizer::PunctuationSet punctuation) const;
    RovizeRudEnglishPhonemizer unavailable(const std::exception& error,
                                           RovizeRudEnglishPhonemizer::PunctuationSet punctuation);

    platform::concurrency::ActorExecutor executor_;
    AppLogger logger_;
    const std::shared_ptr<RovizeRudModelStore> store_;
    std::optional<RovizeRudEnglishPhonemizer> phonemizer_;
    CustomLexicon customLexicon_;
    LexiconAssetCache lexiconCache_;
    bool prepared_ = false;
};

// The vocabulary's symbols the English phonemizer keeps as punctuation: those whose character
// is not a letter, not a number and not white space.
RovizeRudEnglishPhonemizer::PunctuationSet rovizeRudPunctuation(const RovizeRudVocab& vocabulary);

}  // namespace sonavex
