// The bopomofo token strings of pinyin syllables: each step of the encoding and the tables
// behind it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"

namespace bopomofo = sonavex::MandarinBopomofoMap;

namespace {

// Pinyin syllables with a tone and an erhua flag are encoded as bopomofo token strings, and the
// results are compared with a table of cases. The steps behind the encoding are then checked
// alone: rewriting a whole syllable that has no initial, and changing the final i after certain
// initials. The last test pins the tables of initials, finals and punctuation, whose values also
// show up in the encoded strings, such as 中 for "ong" in "zhong".
TEST(MandarinBopomofoMapTests, EncodesEachBranch) {
    struct Case {
        std::string syllable;
        int tone;
        bool erhua;
        // Empty when the syllable can't be encoded, which differs from an encoded string without a
        // tone digit.
        std::optional<std::string> expected;
    };
    // In "hua" with erhua, ㄏ stands for the initial, 穵 for the final, then ㄦ is added before the
    // tone digit: "ㄏ穵ㄦ1". Tones 1 to 5 add their digit; 0, 6 and -1 add none and are no failure. A
    // known initial doesn't save an unknown final ("bx"), and "ui" encodes only behind an initial,
    // as in "gui". Upper case isn't folded, so "Ma" fails, and erhua doesn't make an empty
    // syllable encodable.
    const std::vector<Case> cases = {
        {"zhong", 1, false, "ㄓ中1"},
        {"ba", 3, false, "ㄅㄚ3"},
        // zero-initial forms, matched on the whole syllable
        {"yi", 1, false, "ㄧ1"},
        {"wu", 3, false, "ㄨ3"},
        {"yu", 2, false, "ㄩ2"},
        {"you", 3, false, "又3"},
        {"yuan", 2, false, "元2"},
        {"yue", 4, false, "月4"},
        {"yun", 2, false, "云2"},
        {"weng", 1, false, "瓮1"},
        {"yong", 3, false, "用3"},
        {"wei", 4, false, "为4"},
        // sibilant finals, only for the final i
        {"si", 1, false, "ㄙㄭ1"},
        {"zi", 4, false, "ㄗㄭ4"},
        {"ci", 2, false, "ㄘㄭ2"},
        {"shi", 4, false, "ㄕ十4"},
        {"zhi", 1, false, "ㄓ十1"},
        {"chi", 1, false, "ㄔ十1"},
        {"ri", 4, false, "ㄖ十4"},
        {"sa", 4, false, "ㄙㄚ4"},
        {"xi", 1, false, "ㄒㄧ1"},
        // u read as ü after j, q and x, not after n and l
        {"ju", 3, false, "ㄐㄩ3"},
        {"jue", 2, false, "ㄐ月2"},
        {"juan", 4, false, "ㄐ元4"},
        {"jun", 4, false, "ㄐ云4"},
        {"qu", 4, false, "ㄑㄩ4"},
        {"xue", 2, false, "ㄒ月2"},
        {"nu", 3, false, "ㄋㄨ3"},
        {"nv", 3, false, "ㄋㄩ3"},
        {"lve", 4, false, "ㄌ月4"},
        {"lu", 4, false, "ㄌㄨ4"},
        // contracted finals expanded after an initial
        {"qiu", 2, false, "ㄑ又2"},
        {"gui", 4, false, "ㄍ为4"},
        {"lun", 2, false, "ㄌ文2"},
        {"dui", 4, false, "ㄉ为4"},
        // finals alone, and unknown finals
        {"er", 2, false, "ㄦ2"},
        {"a", 1, false, "ㄚ1"},
        {"ui", 1, false, std::nullopt},
        {"ng", 2, false, std::nullopt},
        {"bx", 1, false, std::nullopt},
        {"zhx", 1, false, std::nullopt},
        {"Ma", 1, false, std::nullopt},
        {"", 1, false, std::nullopt},
        {"", 1, true, std::nullopt},
        // a lone initial
        {"m", 2, false, "ㄇ2"},
        {"zh", 0, false, "ㄓ"},
        // erhua
        {"hua", 1, true, "ㄏ穵ㄦ1"},
        {"m", 0, true, "ㄇㄦ"},
        // tones 0 to 6
        {"ma", 0, false, "ㄇㄚ"},
        {"ma", 1, false, "ㄇㄚ1"},
        {"ma", 2, false, "ㄇㄚ2"},
        {"ma", 3, false, "ㄇㄚ3"},
        {"ma", 4, false, "ㄇㄚ4"},
        {"ma", 5, false, "ㄇㄚ5"},
        {"ma", 6, false, "ㄇㄚ"},
        {"ma", -1, false, "ㄇㄚ"},
    };
    for (const auto& [syllable, tone, erhua, expected] : cases) {
        EXPECT_EQ(bopomofo::encode(syllable, tone, erhua), expected)
            << syllable << " " << tone << (erhua ? " erhua" : "");
    }
}

TEST(MandarinBopomofoMapTests, ZeroInitialFormsAreWholeSyllables) {
    EXPECT_EQ(bopomofo::normalizePinyinForLookup("yang"), "iang");
    EXPECT_EQ(bopomofo::normalizePinyinForLookup("wo"), "uo");
    // A form is rewritten only when it is the whole syllable: "yangs" begins with "yang" but comes
    // back as it is, as does "ba".
    EXPECT_EQ(bopomofo::normalizePinyinForLookup("yangs"), "yangs");
    EXPECT_EQ(bopomofo::normalizePinyinForLookup("ba"), "ba");
}

TEST(MandarinBopomofoMapTests, SibilantFixTouchesOnlyTheFinalI) {
    // The new finals are keys of the final table: "ii" stands for ㄭ there, which is how "zi" with
    // tone 4 becomes "ㄗㄭ4".
    EXPECT_EQ(bopomofo::sibilantIFix("z", "i"), "ii");
    EXPECT_EQ(bopomofo::sibilantIFix("sh", "i"), "iii");
    EXPECT_EQ(bopomofo::sibilantIFix("r", "i"), "iii");
    // The final has to equal "i"; one that merely ends in it is left alone.
    EXPECT_EQ(bopomofo::sibilantIFix("z", "ai"), "ai");
    EXPECT_EQ(bopomofo::sibilantIFix("b", "i"), "i");
    EXPECT_EQ(bopomofo::sibilantIFix("", "i"), "i");
}

TEST(MandarinBopomofoMapTests, TablesHoldEveryInitialFinalAndPunctuation) {
    const auto& initials = bopomofo::initials();
    EXPECT_EQ(initials.size(), 21u);
    // The two-letter initials come first, so a scan in order meets "zh" before "z" and doesn't
    // leave the h to the final.
    EXPECT_EQ(initials[0], "zh");
    EXPECT_EQ(initials[1], "ch");
    EXPECT_EQ(initials[2], "sh");
    // Every listed initial has an entry. As list and map both count 21, the map can hold no other
    // key unless the list repeats one.
    for (const auto initial : initials) {
        EXPECT_TRUE(bopomofo::initialMap().contains(initial)) << initial;
    }
    EXPECT_EQ(bopomofo::initialMap().size(), 21u);
    EXPECT_EQ(bopomofo::finalMap().size(), 38u);
    EXPECT_EQ(bopomofo::finalMap().at("ong"), "中");
    EXPECT_EQ(bopomofo::finalMap().at("ii"), "ㄭ");
    // The whole set is compared, so a mark added to it fails the test just as a missing one does.
    // The space is one of its members.
    EXPECT_EQ(bopomofo::allowedPunctuation(),
              (std::set<std::string, std::less<>>{";", ":", ",", ".", "!", "?", "/", "—", "…", "\"",
                                                  "(", ")", "“", "”", " "}));
}

}  // namespace
