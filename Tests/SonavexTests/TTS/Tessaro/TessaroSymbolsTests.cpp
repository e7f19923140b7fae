// The Tessaro variants, error texts and symbol table: exact raw values, every description with
// its details, the table's ids (the apostrophe's last id, the combining mark), lookup scalar by
// scalar, and the blanks between ids.

#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex::tests {
namespace {

using Ids = std::vector<std::int32_t>;

// Pins names, messages and ids to literal values, so a changed string or a moved table entry fails
// here. The symbol tests follow the path text takes: the table fixes the id of a scalar by its
// position, the sequence step turns UTF-8 text into those ids, and the intersperse step puts id 0,
// the place of '_', around and between them. The tests share no state and may run in any order.
TEST(TessaroVariantTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(allCases<TessaroVariant>().size(), 2u);
    EXPECT_EQ(fromString<TessaroVariant>("micro"), TessaroVariant::micro);
    EXPECT_EQ(fromString<TessaroVariant>("nano"), TessaroVariant::nano);
    // Parsing neither folds case nor trims: "nano " with its trailing space is refused just as
    // "Nano" is, and a refusal is an empty optional, not an exception.
    for (const char* raw : {"Nano", "MICRO", "", "nano ", "tiny"}) {
        EXPECT_EQ(fromString<TessaroVariant>(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(folderName(repo(TessaroVariant::micro)), "tessaro-v2-coreml/micro");
    EXPECT_EQ(folderName(repo(TessaroVariant::nano)), "tessaro-v2-coreml/nano");
    EXPECT_EQ(TessaroConstants::interChannels(TessaroVariant::micro), 192);
    EXPECT_EQ(TessaroConstants::interChannels(TessaroVariant::nano), 128);
}

TEST(TessaroErrorTest, DescriptionsCarryTheirDetails) {
    const std::pair<TessaroError, const char*> cases[] = {
        {TessaroError::downloadFailed("offline"), "Tessaro model download failed: offline"},
        {TessaroError::modelFileNotFound("synthesizer_f384.mlmodelc"),
         "Tessaro model file not found: synthesizer_f384.mlmodelc"},
        {TessaroError::corruptedModel("encoder.mlmodelc", "bad"),
         "Tessaro model encoder.mlmodelc failed to load: bad"},
        {TessaroError::phonemizationFailed("x"), "Tessaro phonemization failed: x"},
        {TessaroError::inputProcessingFailed("y"), "Tessaro input processing failed: y"},
        {TessaroError::durationOverflow(2049, 2048),
         "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input "
         "chunk."},
        {TessaroError::predictionFailed("z"), "Tessaro CoreML prediction failed: z"},
        {TessaroError::notInitialized(),
         "Tessaro backend is not initialized; call initialize() first."},
    };
    for (const auto& [error, description] : cases) {
        EXPECT_STREQ(error.what(), description);
    }
    // The details are kept as decimal strings in argument order, the predicted frames before the
    // bucket limit.
    EXPECT_EQ(TessaroError::durationOverflow(2049, 2048).values(),
              (std::vector<std::string>{"2049", "2048"}));
}

TEST(TessaroSymbolsTest, TheTableHoldsEveryIdOnceButTheApostrophe) {
    const auto symbols = TessaroSymbols::symbols();
    ASSERT_EQ(symbols.size(), 178u);
    // One fewer distinct scalar than entries means exactly one is repeated; the anchors below show
    // the apostrophe at both 174 and 176.
    EXPECT_EQ(std::set<char32_t>(symbols.begin(), symbols.end()).size(), 177u);
    const std::pair<char32_t, std::size_t> anchors[] = {
        {U'_', 0},    {U';', 1},        {U' ', 16},      {U'A', 17},       {U'Z', 42},
        {U'a', 43},   {U'z', 68},       {U'\u0251', 69}, {U'\u0259', 83},  {U'\u02C8', 156},
        {U'\'', 174}, {U'\u0329', 175}, {U'\'', 176},    {U'\u1D7B', 177},
    };
    for (const auto& [scalar, id] : anchors) {
        EXPECT_EQ(symbols[id], scalar) << id;
    }
}

TEST(TessaroSymbolsTest, SequencesAreLookedUpScalarByScalar) {
    struct Case {
        const char* text;
        Ids ids;
    };
    // In the mixed case é, the emoji and the stray 0xFF vanish, and the lead byte 0xC3 is dropped
    // without swallowing the z after it, so 68 still comes out. A hex escape in these literals
    // must not be followed by a letter from a to f, which the compiler would read as part of it.
    const Case cases[] = {
        {"h\u0259\u02C8lo\u028A", {50, 83, 156, 54, 57, 135}},
        // The apostrophe takes its last id; 174 never appears.
        {"'", {176}},
        // A base letter and its combining mark are two lookups; U+0329 is 175.
        {"n\u0329", {56, 175}},
        // Digits, unknown letters, emoji and ill-formed bytes are dropped silently.
        {"42", {}},
        {"a\u00E9b\U0001F600\xFF\xC3z", {43, 44, 68}},
        {"", {}},
        {"?! \u2026", {6, 5, 16, 10}},
    };
    for (const auto& [text, ids] : cases) {
        EXPECT_EQ(TessaroSymbols::sequence(text), ids) << text;
    }
}

TEST(TessaroSymbolsTest, IntersperseSurroundsEveryIdWithBlanks) {
    // n ids become 2n + 1: six ids give thirteen, with a blank at every even index.
    EXPECT_EQ(TessaroSymbols::intersperse(Ids{50, 83, 156, 54, 57, 135}),
              (Ids{0, 50, 0, 83, 0, 156, 0, 54, 0, 57, 0, 135, 0}));
    EXPECT_EQ(TessaroSymbols::intersperse(Ids{7}), (Ids{0, 7, 0}));
    // No ids still give one blank, so text without a single known symbol, such as "42", ends as
    // {0} and not as an empty list.
    EXPECT_EQ(TessaroSymbols::intersperse(Ids{}), (Ids{0}));
    EXPECT_EQ(TessaroSymbols::intersperse(TessaroSymbols::sequence("42")), (Ids{0}));
}

}  // namespace
}  // namespace sonavex::tests
