#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"

namespace sonavex {

// The Japanese front end of the Kokoro synthesizer: Japanese text to the phoneme string the
// synthesizer encodes, through the MeCab dictionary, the lattice tokenizer and the romanizer,
// keeping the compound words of "ja_words.txt" together. Callers fold half-width forms first.
//
// An actor: calls run one at a time. Its dictionary and word list never change after
// construction, so a call never waits for anything but the call before it.
class JapaneseG2P {
  public:
    // Loads "sys.dic", "unk.dic", "char.bin", "matrix.bin" and "ja_words.txt" from the folder.
    // The word list holds one word per line (any newline: LF, VT, FF, CR, CR LF, U+0085,
    // U+2028, U+2029), trimmed of spaces and tabs; empty lines are skipped. Throws the
    // dictionary's RovizeRudError::modelNotLoaded, and the platform's file error when the word
    // list is missing, unreadable or not UTF-8.
    explicit JapaneseG2P(const std::filesystem::path& directory);
    JapaneseG2P(const JapaneseG2P&) = delete;
    JapaneseG2P& operator=(const JapaneseG2P&) = delete;

    // The phonemes of the text. Throws RovizeRudError::inputProcessingFailed with "Japanese G2P
    // received empty text." when it is blank, and with "Japanese G2P produced no phonemes for
    // '<text as given>'." when nothing in it is spoken (an unknown kanji alone).
    std::string phonemize(std::string_view text);

    // The tokenizer's words of the text exactly as given (not normalized, not trimmed), for
    // callers that inspect the segmentation. Never fails.
    std::vector<JapaneseTokenizer::Word> tokens(std::string_view text);

  private:
    platform::concurrency::ActorExecutor executor_;
    JapaneseTokenizer tokenizer_;
    std::unordered_set<std::string> dictionaryWords_;
};

}  // namespace sonavex
