#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2pwModel.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmm.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinDict.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinSegmentation.h"

namespace sonavex {

// The Mandarin front end of the Kokoro voices: text to bopomofo syllables each with its tone
// digit, punctuation and other text carried through. The recipe: numbers as Hanzi numerals,
// `MandarinTextNormalization`, the characters cut by `MandarinSegmentation`, polyphones reread
// by the g2pW model when there is one, `MandarinAssembly`.
//
// A value, cheap to copy: the dictionaries and the splitter are shared read-only and the g2pW
// model (an actor) by reference. `phonemize` runs on the caller's thread, waiting for the model
// when it has targets; copies may run on several threads at once.
class MandarinG2P {
  public:
    using Segment = MandarinSegmentation::Segment;
    using PolyphoneTarget = MandarinSegmentation::PolyphoneTarget;
    using SegmentResult = MandarinSegmentation::SegmentResult;

    // Without a splitter each run of unmatched Hanzi reads character by character; without a
    // model each polyphone keeps the dictionary's first reading. The lexicon starts empty.
    MandarinG2P(MandarinPinyinDict dict, std::shared_ptr<const MandarinJiebaHmm> jiebaHmm,
                std::shared_ptr<MandarinG2pwModel> g2pw);
    MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon);

    // The phoneme string of the text. Throws RovizeRudError::inputProcessingFailed with
    // "(empty input)" when nothing but white space is left after normalization, and with
    // "Mandarin G2P produced no phonemes for input '<text>'" when nothing comes out. A failing
    // model is a warning ("g2pW disambiguation failed (<error>) — falling back to dict pick")
    // and the dictionary's readings stay.
    std::string phonemize(std::string_view text) const;

    // The text `phonemize` cuts into characters and reads: its numbers in Hanzi numerals (read
    // by the Mandarin number speller, Numbers/MandarinNumberSpeller.h), then
    // `MandarinTextNormalization::normalizeText`.
    static std::string textForPhonemizer(std::string_view text);

    // The segments and polyphone targets of normalized text's characters; pinyin segments view
    // the dictionary and the characters.
    SegmentResult segment(std::span<const std::string> chars) const;

    // Whether the text holds a CJK ideograph (the unified blocks and extensions A to G, the
    // compatibility ideographs) or 〇.
    static bool looksLikeHanzi(std::string_view text);

    // The logger of category "MandarinG2P".
    static const AppLogger& logger();

    const MandarinCustomLexicon& customLexicon() const { return customLexicon_; }
    void setCustomLexicon(MandarinCustomLexicon lexicon) { customLexicon_ = std::move(lexicon); }

  private:
    void resolvePolyphones(const std::vector<std::string>& chars, SegmentResult& result) const;

    std::shared_ptr<const MandarinPinyinDict> dict_;
    std::shared_ptr<const MandarinJiebaHmm> jiebaHmm_;
    std::shared_ptr<MandarinG2pwModel> g2pw_;
    MandarinCustomLexicon customLexicon_;
};

}  // namespace sonavex
