// The StyleTTS2 symbol table: ids by position, characters compared by canonical equivalence,
// characters outside the table dropped whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"

using sonavex::StyleTTS2TextCleaner;

namespace {

TEST(StyleTTS2TextCleanerTests, TableHoldsTheSymbolsOnceEach) {
    EXPECT_EQ(StyleTTS2TextCleaner::symbols().size(), 177u);
    EXPECT_EQ(StyleTTS2TextCleaner::dictionary().size(), 177u);
    EXPECT_EQ(StyleTTS2TextCleaner::vocabularySize, 177);
    EXPECT_EQ(StyleTTS2TextCleaner::symbols()[174], "'\u0329");
}

TEST(StyleTTS2TextCleanerTests, EncodesByPositionInTheTable) {
    const struct {
        const char* text;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"", {0}},
        {"h\u0259", {0, 50, 83}},
        {"\u02C8A", {0, 156, 17}},
        {" $", {0, 16, 0}},
        {";\u201D", {0, 1, 15}},
        {"Zaz", {0, 42, 43, 68}},
        {"\u0251\u00E6", {0, 69, 72}},
        {"c\u0327", {0, 78}},  // canonically the same as U+00E7
        {"'\u0329'\u1D7B", {0, 174, 175, 176}},
        {"\u2198\u02DE\u2C71", {0, 173, 168, 137}},
        {"a1-b", {0, 43, 44}},       // digits and hyphens are no symbols
        {"\u0259\u0303x", {0, 66}},  // a letter with a mark not in the table drops whole
        {"\xFF\xF0\x9F\x91\x8D"
         "a",
         {0, 43}},  // ill-formed bytes and emoji
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyleTTS2TextCleaner::encode(c.text, true), c.ids) << c.text;
}

TEST(StyleTTS2TextCleanerTests, WithoutPadNothingIsPrepended) {
    EXPECT_TRUE(StyleTTS2TextCleaner::encode("", false).empty());
    EXPECT_EQ(StyleTTS2TextCleaner::encode("h\u0259", false), (std::vector<std::int32_t>{50, 83}));
}

TEST(StyleTTS2TextCleanerTests, EverySymbolEncodesToItsOwnPosition) {
    const auto& symbols = StyleTTS2TextCleaner::symbols();
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(StyleTTS2TextCleaner::encode(symbols[i], false),
                  (std::vector<std::int32_t>{static_cast<std::int32_t>(i)}))
            << i;
    }
}

}  // namespace
