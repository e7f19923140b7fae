#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"

// The fixed numbers of the Kokoro models, the default voices, the file and folder names of the
// language front ends' assets and the voice lists of the variants.
namespace sonavex::RovizeRudConstants {

// Samples per second of everything the synthesizer produces.
inline constexpr int sampleRate = 24000;
// The id put before and after the phonemes of a chunk.
inline constexpr std::int32_t bosTokenId = RovizeRudVocab::boundaryId;
inline constexpr std::int32_t eosTokenId = RovizeRudVocab::boundaryId;
// Most phonemes (Unicode scalars) one chunk holds, and most ids: the phonemes and the two
// boundary ids.
inline constexpr int maxPhonemeLength = RovizeRudVocab::maxPhonemeLength;
inline constexpr int maxInputTokens = maxPhonemeLength + 2;
// A voice pack holds one row per phoneme count 1 to 510, of 256 values each.
inline constexpr int voicePackRows = maxPhonemeLength;
inline constexpr int voicePackCols = 256;
// Most acoustic frames the seven-stage chain accepts for one chunk.
inline constexpr int maxAcousticFrames = 2000;
inline constexpr float defaultSpeed = 1.0F;

inline constexpr std::string_view defaultVoice = "af_heart";
inline constexpr std::string_view defaultVoiceMandarin = "zf_001";
inline constexpr std::string_view defaultVoiceJapanese = "jf_alpha";
inline constexpr std::string_view defaultVoiceSpanish = "ef_dora";
inline constexpr std::string_view defaultVoiceFrench = "ff_siwis";

// Front-end assets. Folders are relative to the variant's repository folder in the model cache;
// remote names are paths inside the repository on the model hub.
inline constexpr std::string_view g2pSubdir = "g2p";
inline constexpr std::string_view g2pRemoteRepo = "Brintel/kokoro-82m-coreml";
inline constexpr std::string_view g2pRemoteSubdir = "ANE-zh/assets";
inline constexpr std::string_view g2pPinyinSingleFile = "pinyin_single.bin";
inline constexpr std::string_view g2pPinyinSingleRemoteFile = "pinyin_single.bin";
inline constexpr std::string_view g2pPinyinPhrasesFile = "pinyin_phrases.bin";
inline constexpr std::string_view g2pPinyinPhrasesRemoteFile = "pinyin_phrases.bin";
inline constexpr std::string_view jiebaHmmStartFile = "jieba_hmm_start.bin";
inline constexpr std::string_view jiebaHmmStartRemoteFile = "jieba_hmm_start.bin";
inline constexpr std::string_view jiebaHmmTransFile = "jieba_hmm_trans.bin";
inline constexpr std::string_view jiebaHmmTransRemoteFile = "jieba_hmm_trans.bin";
inline constexpr std::string_view jiebaHmmEmitFile = "jieba_hmm_emit.bin";
inline constexpr std::string_view jiebaHmmEmitRemoteFile = "jieba_hmm_emit.bin";
inline constexpr std::string_view g2pwSubdir = "g2pw";
inline constexpr std::string_view g2pwRemoteSubdir = "ANE-zh/g2pw";
inline constexpr std::string_view g2pwModelBundle = "g2pw.mlmodelc";
inline constexpr std::string_view g2pwVocabFile = "vocab.txt";
inline constexpr std::string_view g2pwVocabRemoteFile = "vocab.txt";
inline constexpr std::string_view g2pwPolyphonicCharsFile = "POLYPHONIC_CHARS.txt";
inline constexpr std::string_view g2pwPolyphonicCharsRemoteFile = "POLYPHONIC_CHARS.txt";
inline constexpr std::string_view japaneseG2PRemoteSubdir = "ANE-ja/assets";
inline constexpr std::string_view japaneseSystemDictionaryFile = "sys.dic";
inline constexpr std::string_view japaneseUnknownDictionaryFile = "unk.dic";
inline constexpr std::string_view japaneseCharCategoryFile = "char.bin";
inline constexpr std::string_view japaneseConnectionMatrixFile = "matrix.bin";
inline constexpr std::string_view japaneseWordListFile = "ja_words.txt";
// The Japanese files in the order they are verified and fetched.
inline constexpr std::array<std::string_view, 5> japaneseG2PFiles{
    japaneseSystemDictionaryFile, japaneseUnknownDictionaryFile, japaneseCharCategoryFile,
    japaneseConnectionMatrixFile, japaneseWordListFile};
inline constexpr std::string_view frenchLexiconCacheFile = "fr_lexicon_cache.json";
inline constexpr std::string_view spanishLexiconCacheFile = "es_lexicon_cache.json";

// Voice names: a two-letter prefix (language letter, then f or m), an underscore and a name or
// number. Built once on first use.
const std::vector<std::string>& englishVoices();
const std::vector<std::string>& mandarinVoices();
const std::vector<std::string>& japaneseVoices();
const std::vector<std::string>& spanishVoices();
const std::vector<std::string>& frenchVoices();

}  // namespace sonavex::RovizeRudConstants
