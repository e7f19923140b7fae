#pragma once

// A small Mandarin front end for the pipeline's tests: dictionaries written byte by byte,
// bopomofo expectations, and a g2pW stand-in that reads 行 as háng (ㄏㄤˋ, class 0).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "SonavexTestSupport/MandarinPinyinDictFiles.h"
#include "SonavexTestSupport/ScriptedG2pwModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace mandarin_g2p_fixtures {

// "pinyin_single.bin": 行 and 长 have two readings; 怪 has none; the rest one (20 records).
inline std::string fixtureSinglesBytes() {
    return testsupport::mandarin::pinyinSinglesBytes({
        {U'你', {"nǐ"}},  {U'好', {"hǎo"}},          {U'世', {"shì"}},
        {U'界', {"jiè"}}, {U'一', {"yī"}},           {U'个', {"gè"}},
        {U'不', {"bù"}},  {U'是', {"shì"}},          {U'中', {"zhōng"}},
        {U'国', {"guó"}}, {U'人', {"rén"}},          {U'我', {"wǒ"}},
        {U'儿', {"ér"}},  {U'玩', {"wán"}},          {U'三', {"sān"}},
        {U'有', {"yǒu"}}, {U'行', {"xíng", "háng"}}, {U'长', {"cháng", "zhǎng"}},
        {U'怪', {}},      {U'啊', {"xyz"}},
    });
}

// "pinyin_phrases.bin": 中国人, 中国, 花儿, 哪儿 and 银行.
inline std::string fixturePhrasesBytes() {
    return testsupport::mandarin::pinyinPhrasesBytes({
        {"中国人", {"zhōng", "guó", "rén"}},
        {"中国", {"zhōng", "guó"}},
        {"花儿", {"huā", "ér"}},
        {"哪儿", {"nǎ", "ér"}},
        {"银行", {"yín", "háng"}},
    });
}

// The dictionaries of both files.
inline sonavex::MandarinPinyinDict fixtureDict() {
    return sonavex::MandarinPinyinDict(
        sonavex::MandarinPinyinDict::parsePhrases(fixturePhrasesBytes()),
        sonavex::MandarinPinyinDict::parseSingles(fixtureSinglesBytes()));
}

// The phoneme text of one syllable.
inline std::string bopomofoOf(std::string_view base, int tone, bool erhua = false) {
    return sonavex::MandarinBopomofoMap::encode(base, tone, erhua).value();
}

// "vocab.txt": [PAD] 0, [UNK] 1, [CLS] 2, [SEP] 3, 行 4.
constexpr std::string_view kFixtureG2pwVocab = "[PAD]\n[UNK]\n[CLS]\n[SEP]\n行\n";
constexpr std::int32_t kFixtureHangId = 4;
// "POLYPHONIC_CHARS.txt": 行's two labels.
constexpr std::string_view kFixtureG2pwCatalog = "行 ㄒㄧㄥˊ\n行 ㄏㄤˋ\n";

// The stand-in's options: 行's id peaks at class 0 (ㄏㄤˋ), anything else nowhere, unless the
// options bring a script of their own.
inline testsupport::g2pw::ScriptedG2pwOptions fixtureG2pwOptions(
    testsupport::g2pw::ScriptedG2pwOptions options = {}) {
    if (!options.script) {
        options.script = [](std::int32_t id, std::int32_t) -> std::optional<std::int64_t> {
            return id == kFixtureHangId ? std::optional<std::int64_t>(0) : std::nullopt;
        };
    }
    options.labelCount = 2;
    return options;
}

// The stand-in over the fixture's vocabulary and catalog.
inline std::shared_ptr<sonavex::MandarinG2pwModel> fixtureG2pw(
    const testsupport::TemporaryDirectory& folder,
    testsupport::g2pw::ScriptedG2pwOptions options = {}) {
    return std::make_shared<sonavex::MandarinG2pwModel>(
        testsupport::g2pw::loadScriptedG2pwModel(folder / "g2pw.mlmodelc",
                                                 fixtureG2pwOptions(std::move(options))),
        sonavex::MandarinBertTokenizer::load(folder.write("vocab.txt", kFixtureG2pwVocab)),
        sonavex::MandarinPolyphoneCatalog(kFixtureG2pwCatalog), 512);
}

}  // namespace mandarin_g2p_fixtures
