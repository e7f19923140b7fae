#pragma once

#include <string>
#include <utility>
#include <variant>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

namespace sonavex {

// One token of a custom lexicon's reading (`MandarinCustomLexicon::Token`): a pinyin syllable,
// which the front end encodes with `MandarinBopomofoMap::encode`, or a bopomofo token string
// used as it stands. Two tokens are equal when they are of the same kind with equal payloads.
class MandarinCustomLexiconToken {
  public:
    static MandarinCustomLexiconToken syllable(MandarinPinyinNormalizer::Syllable syllable) {
        return MandarinCustomLexiconToken(std::move(syllable));
    }
    static MandarinCustomLexiconToken bopomofo(std::string text) {
        return MandarinCustomLexiconToken(Bopomofo{std::move(text)});
    }

    bool isSyllable() const { return payload_.index() == 0; }
    // The syllable; only for a syllable token.
    const MandarinPinyinNormalizer::Syllable& asSyllable() const { return std::get<0>(payload_); }
    // The token string; only for a bopomofo token.
    const std::string& asBopomofo() const { return std::get<1>(payload_).text; }

    bool operator==(const MandarinCustomLexiconToken&) const = default;

  private:
    struct Bopomofo {
        std::string text;
        bool operator==(const Bopomofo&) const = default;
    };
    template <typename Payload>
    explicit MandarinCustomLexiconToken(Payload payload) : payload_(std::move(payload)) {}

    std::variant<MandarinPinyinNormalizer::Syllable, Bopomofo> payload_;
};

}  // namespace sonavex
