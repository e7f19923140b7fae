// Pocket text normalization, the budget figures, the sentence, clause and word splitters and
// the chunker, on a character tokenizer: every printable ASCII character and "▁" is a piece, so
// a text of n ASCII characters has n + 1 tokens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/Shared/SeparatorSplitting.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSplitters.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "TestSupport/TokenizerModelFile.h"

namespace pocket = sonavex::PocketTtsSynthesizer;
using pocket::TextChunk;
using sonavex::PocketTtsLanguage;
using ::testing::ElementsAre;

namespace {

// Builds the tokenizer once and shares it. With only single-character pieces of equal score there
// is nothing to merge, so token counts in the tests can be worked out by counting characters.
const sonavex::SentencePieceTokenizer& characterTokenizer() {
    static const sonavex::SentencePieceTokenizer tokenizer = [] {
        std::vector<testsupport::SentencePieceEntry> pieces = {{"\u2581", -1.0F}};
        // Space is left out because SentencePiece writes it as "▁", which is already in the list.
        // The loop ends at '~' (126), so the last increment gives 127 and still fits a signed
        // char.
        for (char c = '!'; c <= '~'; ++c) {
            pieces.push_back({std::string(1, c), -1.0F});
        }
        return sonavex::SentencePieceTokenizer(testsupport::sentencePieceModel(pieces));
    }();
    return tokenizer;
}

// Leaving out the voice position gives a budget without a voice. The tokenizer is static, so it
// outlives every budget made here.
pocket::ChunkBudget budgetOf(std::int64_t maxTokens,
                             std::optional<std::int64_t> voicePosition = std::nullopt,
                             PocketTtsLanguage language = PocketTtsLanguage::english) {
    return {characterTokenizer(), maxTokens, voicePosition, language};
}

// The pieces are views into the text, so each is copied into a string. That lets the result
// outlive a temporary argument.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    for (const std::string_view word : sonavex::separatedPieces(text, ' ')) {
        words.emplace_back(word);
    }
    return words;
}

// Returns the bare message, without the "Processing failed: " prefix that what() adds. A call that
// does not throw gives "no error", so the caller's comparison fails and shows it.
std::string processingFailure(std::int64_t requested, std::int64_t position) {
    try {
        pocket::effectiveMaxTokensPerChunk(requested, position);
    } catch (const sonavex::PocketTTSError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::PocketTTSError::Case::processingFailed);
        return error.message();
    }
    return "no error";
}

}  // namespace

// Whole sentences are capitalized and closed with a mark. Those under five words also get eight
// leading spaces and 3 frames after end of speech instead of 1. Mid-sentence text only has its
// spacing and quotation marks cleaned, whatever its length.
TEST(PocketTtsNormalizationTest, NormalizesWholeSentencesAndOnlyCleansMidSentenceOnes) {
    struct Case {
        std::string text;
        bool isMidSentence;
        PocketTtsLanguage language;
        pocket::NormalizedText expected;
    };
    const auto english = PocketTtsLanguage::english;
    const auto french = PocketTtsLanguage::french24L;
    // Worth noting among these: five words already drop the padding, an existing "?" or "!" is
    // kept, empty text gets the padding but no period, "ß" grows to "SS", and guillemets become
    // plain quotes in French only.
    const std::vector<Case> cases = {
        {"hello, world,", false, english, {"        Hello, world.", 3}},
        {"one two three four five", false, english, {"One two three four five.", 1}},
        {" hello,  world, ", true, english, {"hello, world,", 1}},
        {"Really?", false, english, {"        Really?", 3}},
        {"Stop!", false, english, {"        Stop!", 3}},
        {"a, ;", false, english, {"        A,.", 3}},
        {"", false, english, {"        ", 3}},
        {"\n\t hi \r\n", false, english, {"        Hi.", 3}},
        {"\u00DFa b c d e", false, english, {"SSa b c d e.", 1}},
        {"1 apple", false, english, {"        1 apple.", 3}},
        {"\u201CIt\u2019s\u201D", true, english, {"\"It's\"", 1}},
        {"\u00AB\u00A0Bonjour\u00A0\u00BB", true, french, {"\" Bonjour \"", 1}},
        {"\u00AB\u00A0Bonjour\u00A0\u00BB", true, english, {"\u00AB Bonjour \u00BB", 1}},
        {"a\u202Fb", true, french, {"a b", 1}},
        {"a\u2028\u2029 \u3000b", true, english, {"a b", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pocket::normalizeText(c.text, c.isMidSentence, c.language), c.expected);
    }
}

// The two estimates count words differently. The cache figure takes tabs and newlines as
// separators, while the frame limit splits at spaces only.
TEST(PocketTtsNormalizationTest, EstimatesFramesFromWordCounts) {
    EXPECT_EQ(pocket::estimateRequiredCacheFrames(""), 25);
    // The cache figures fit 25 + 6.25 per word, rounded up: three words give 43.75, so 44.
    EXPECT_EQ(pocket::estimateRequiredCacheFrames("one two three"), 44);
    EXPECT_EQ(pocket::estimateRequiredCacheFrames("one\ttwo\nthree"), 44);
    // The frame limits fit 12.5 × (words + 2), rounded down: three words give 62.5, so 62.
    EXPECT_EQ(pocket::estimateMaxFrames("one two three"), 62);
    // The empty piece between two spaces is not counted, so this is two words and 50 frames.
    EXPECT_EQ(pocket::estimateMaxFrames("one  two"), 50);
    // The tab does not separate here, so this counts as a single word: 37.5, rounded down to 37.
    EXPECT_EQ(pocket::estimateMaxFrames("one\ttwo"), 37);
}

// The result is the smaller of the request and 512 - position - 1, so one position always stays
// free for generation: 512 - 126 - 1 = 385.
TEST(PocketTtsBudgetTest, LimitsTokensPerChunkByTheVoicesCachePositions) {
    EXPECT_EQ(pocket::effectiveMaxTokensPerChunk(512, 0), 511);
    EXPECT_EQ(pocket::effectiveMaxTokensPerChunk(512, 126), 385);
    EXPECT_EQ(pocket::effectiveMaxTokensPerChunk(10, 300), 10);
    // The last position that still works: 512 - 510 - 1 leaves one token. One further, at 511,
    // nothing is left and the call throws.
    EXPECT_EQ(pocket::effectiveMaxTokensPerChunk(512, 510), 1);
    EXPECT_EQ(processingFailure(512, 511),
              "PocketTTS voice conditioning uses 511 of 512 cache positions, leaving too little "
              "room for generation");
    // Both arguments are bad here, and the message shows that the token limit is checked before
    // the position.
    EXPECT_EQ(processingFailure(0, -5), "PocketTTS maxTokensPerChunk must be greater than zero");
    EXPECT_EQ(processingFailure(5, -1), "PocketTTS voice cache position cannot be negative");
}

TEST(PocketTtsBudgetTest, TakesTheVoicePositionFromThePromptOrTheSnapshot) {
    using Snapshot = sonavex::PocketTtsVoiceCacheSnapshot;
    // A prompt takes one position more than its frames, for the BOS row: 125 + 1 = 126. Without
    // frames there is no BOS row to count either, so zero and negative counts give 0.
    EXPECT_EQ(pocket::voiceCachePosition({{}, 125, std::nullopt}), 126);
    EXPECT_EQ(pocket::voiceCachePosition({{}, 0, std::nullopt}), 0);
    EXPECT_EQ(pocket::voiceCachePosition({{}, -3, std::nullopt}), 0);
    // The largest of the entries' positions (100, 120 and 7) is used in place of the snapshot's
    // own 125. With no entries, as in the next case, the snapshot's figure stands.
    EXPECT_EQ(pocket::voiceCachePosition({{}, 0, Snapshot{{{{}, 100}, {{}, 120}, {{}, 7}}, 125}}),
              120);
    EXPECT_EQ(pocket::voiceCachePosition({{}, 0, Snapshot{{}, 90}}), 90);
}

// Two limits apply at once: tokens must not exceed maxTokens, and voice position, tokens and
// required frames together must not exceed 512.
TEST(PocketTtsBudgetTest, CountsTheVoiceTheTokensAndTheFramesAgainstTheCache) {
    // Normalized: "Aaaaaaaaaa b c d e f g h i j." has 30 tokens and 10 words (88 frames).
    const std::string sentence = "aaaaaaaaaa b c d e f g h i j";
    EXPECT_TRUE(budgetOf(385, 126).admits(sentence));
    // The exact fit is allowed: 394 + 30 + 88 = 512. One voice position more makes 513 and is
    // refused.
    EXPECT_TRUE(budgetOf(385, 394).admits(sentence));
    EXPECT_FALSE(budgetOf(385, 395).admits(sentence));
    // The token limit is inclusive too: 30 tokens pass a limit of 30 and fail one of 29.
    EXPECT_TRUE(budgetOf(30).admits(sentence));
    EXPECT_FALSE(budgetOf(29).admits(sentence));
    // Mid-sentence text is not padded: "aaaaaaaaaa" alone has 11 tokens then, 20 otherwise.
    EXPECT_TRUE(budgetOf(11).admits("aaaaaaaaaa", true));
    EXPECT_FALSE(budgetOf(11).admits("aaaaaaaaaa", false));
}

// A period does not end a sentence after a single letter, between digits, or after an
// abbreviation, which is matched whatever its case and taken from the language's own list. So
// "fig." holds in French but not in English, and "Mrs." the other way round.
TEST(PocketTtsSplittersTest, SplitsSentences) {
    struct Case {
        std::string text;
        PocketTtsLanguage language;
        std::vector<std::string> sentences;
    };
    const auto english = PocketTtsLanguage::english;
    // No space is needed after a mark for it to end a sentence, so each further dot of "..."
    // becomes a sentence of its own. Empty text gives no sentence at all.
    const std::vector<Case> cases = {
        {"Dr. Smith arrived. He sat.", english, {"Dr. Smith arrived.", "He sat."}},
        {"It costs 3.50 today. Fine.", english, {"It costs 3.50 today.", "Fine."}},
        {"J. R. Tolkien wrote.", english, {"J. R. Tolkien wrote."}},
        {"\u00C9. Zola wrote.", english, {"\u00C9. Zola wrote."}},
        {"MR. Brown left.", english, {"MR. Brown left."}},
        {"Wait... what?", english, {"Wait.", ".", ".", "what?"}},
        {"Voir fig. 2 ici.", PocketTtsLanguage::french24L, {"Voir fig. 2 ici."}},
        {"Voir fig. 2 ici.", english, {"Voir fig.", "2 ici."}},
        {"Mme. Curie. Mrs. Curie.",
         PocketTtsLanguage::french24L,
         {"Mme. Curie.", "Mrs.", "Curie."}},
        {"Hi! Ok? Yes", english, {"Hi!", "Ok?", "Yes"}},
        {"x.", english, {"x."}},
        {"", english, {}},
        // A mark on the period makes another character; ill-formed bytes read as U+FFFD.
        {"a.\u0301 b. Caf\u00E9.\xFF c", english, {"a.\u0301 b.", "Caf\u00E9.", "\uFFFD c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pocket::splitSentences(c.text, c.language), c.sentences);
    }
}

TEST(PocketTtsSplittersTest, SplitsClausesButNotNumbers) {
    // The comma in "1,000" stands between digits and stays, while the marks after "came" and
    // "left" end their clauses and stay attached to them.
    EXPECT_THAT(pocket::splitAtClauseBoundaries("1,000 people came, then left; all"),
                ElementsAre("1,000 people came,", "then left;", "all"));
    // A colon between letters cuts even with no space after it.
    EXPECT_THAT(pocket::splitAtClauseBoundaries("a:b"), ElementsAre("a:", "b"));
    // A leading comma is a clause by itself. The one after "1" has no digit behind it, so it ends
    // a clause although it follows a number.
    EXPECT_THAT(pocket::splitAtClauseBoundaries(",x 1,"), ElementsAre(",", "x 1,"));
    EXPECT_THAT(pocket::splitAtClauseBoundaries(""), ElementsAre());
    // A combining accent on the comma makes it another character, so only the semicolon cuts. The
    // lone \xC3 byte comes out as U+FFFD.
    EXPECT_THAT(pocket::splitAtClauseBoundaries("\u00E9,\u0301x;\xC3 y"),
                ElementsAre("\u00E9,\u0301x;", "\uFFFD y"));
}

TEST(PocketTtsSplittersTest, NeverCutsANumberOrATimeAtItsCommaPointOrColon) {
    // A comma or colon between two digits (of any script) belongs to its number or time; one
    // with a space or a letter on either side still ends a clause.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Doors at 9:00 sharp: come", {"Doors at 9:00 sharp:", "come"}},
        {"from 10:05 to 12:30, then home", {"from 10:05 to 12:30,", "then home"}},
        {"pay $1,250,000.75: now", {"pay $1,250,000.75:", "now"}},
        {"ratio 16:9; score 3:2", {"ratio 16:9;", "score 3:2"}},
        {"at 9: 00", {"at 9:", "00"}},
        {"a:1, 2 :3", {"a:", "1,", "2 :", "3"}},
        {"９:００, ١,٠٠٠", {"９:００,", "١,٠٠٠"}},
        {"9:00:00", {"9:00:00"}},
        {"9:", {"9:"}},
    };
    // In "a:1, 2 :3" every mark has a digit on one side at most, as a letter or a space takes the
    // other, so it is cut three times. "9:00:00" has digits around both colons and stays whole.
    for (const auto& [text, clauses] : cases) {
        EXPECT_EQ(pocket::splitAtClauseBoundaries(text), clauses) << text;
    }
}

TEST(PocketTtsChunkerTest, AnOverLongSentenceIsNeverCutInsideATimeOrANumber) {
    // Over budget as a whole, so cut at its clauses and packed; every time and sum comes whole.
    const std::string text =
        "We met at 9:00: the bus left at 10:05, the tickets cost $1,250.75, and we were home by "
        "11:30 that night";
    // The first two clauses join to 38 characters, 39 tokens, within the limit of 40. The next two
    // would need 65 together, so they stay apart. Only the first chunk begins the sentence, so the
    // later ones are flagged as mid-sentence.
    const auto chunks = pocket::chunkTextWithMetadata(text, characterTokenizer(), 40, 40,
                                                      std::nullopt, PocketTtsLanguage::english);
    EXPECT_THAT(chunks, ElementsAre(TextChunk{"We met at 9:00: the bus left at 10:05,", false},
                                    TextChunk{"the tickets cost $1,250.75,", true},
                                    TextChunk{"and we were home by 11:30 that night", true}));
}

TEST(PocketTtsSplittersTest, PacksWordsAndRebalancesALoneLastWord) {
    // Short candidates are padded: "aa bb cc" normalizes to 8 spaces + "Aa bb cc." (18 tokens).
    struct Case {
        std::string text;
        std::int64_t maxTokens;
        std::vector<std::string> pieces;
    };
    // "aa bb cc" just fits 18 tokens and would leave "dd" alone, so "cc" moves over to join it.
    // With "dddddddd" that move would need 21 tokens, so the lone word stays. A word over the
    // limit is not cut but becomes a piece of its own.
    const std::vector<Case> cases = {
        {"abcdefghijklmnop", 5, {"abcdefghijklmnop"}},
        {"aa bb cc dd", 18, {"aa bb", "cc dd"}},
        {"aa bb cc dddddddd", 18, {"aa bb cc", "dddddddd"}},
        {"aaaaaaaaaaaaaaaaaaaaaa bb", 18, {"aaaaaaaaaaaaaaaaaaaaaa", "bb"}},
        {"aa bb", 100, {"aa bb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pocket::splitAtWordBoundaries(c.text, budgetOf(c.maxTokens)), c.pieces);
    }
}

TEST(PocketTtsSplittersTest, SplitsAnOversizedSentenceAtClausesThenWords) {
    // Each clause fits alone (the padded "A." has 11 tokens) but no two together.
    EXPECT_THAT(pocket::splitOversizedSentence("a, b, c", budgetOf(12)),
                ElementsAre("a,", "b,", "c"));
    // The first clause alone needs 21 tokens, over the limit of 18, so it is split again at its
    // words. The short clause "e" remains a separate piece.
    EXPECT_THAT(pocket::splitOversizedSentence("aa bb cc dd, e", budgetOf(18)),
                ElementsAre("aa bb", "cc dd,", "e"));
    // Empty text gives one empty piece here, whereas the sentence and clause splitters give none.
    EXPECT_THAT(pocket::splitOversizedSentence("", budgetOf(18)), ElementsAre(""));
}

// The chunker returns at least one chunk, even for blank text, so callers can rely on a first one.
TEST(PocketTtsChunkerTest, ReturnsOneChunkForBlankOrShortText) {
    const auto chunk = [](const std::string& text) {
        return pocket::chunkTextWithMetadata(text, characterTokenizer(), 511, 50, std::nullopt,
                                             PocketTtsLanguage::english);
    };
    EXPECT_THAT(chunk(""), ElementsAre(TextChunk{"", false}));
    EXPECT_THAT(chunk(" \n\t "), ElementsAre(TextChunk{"", false}));
    // Line breaks and outer spaces are cleaned, but the text is neither capitalized nor closed
    // with a period. That is left to normalizeText, which works on each chunk.
    EXPECT_THAT(chunk(" hi there.\n Bye now "), ElementsAre(TextChunk{"hi there. Bye now", false}));
}

TEST(PocketTtsChunkerTest, PacksSentencesUpToThePreferredSize) {
    // Each sentence has 15 characters: three joined have 48 tokens, four 64.
    const std::string sentence = "Aaaa bbbb cccc.";
    std::string text = sentence;
    for (int i = 0; i < 4; ++i) {
        text += " " + sentence;
    }
    // The preferred size of 50 stops the packing, not the hard limit of 511: three sentences take
    // 48 tokens, a fourth would make 64, and the remaining two form the second chunk.
    EXPECT_THAT(pocket::chunkTextWithMetadata(text, characterTokenizer(), 511, 50, std::nullopt,
                                              PocketTtsLanguage::english),
                ElementsAre(TextChunk{sentence + " " + sentence + " " + sentence, false},
                            TextChunk{sentence + " " + sentence, false}));
    // Without a preferred size only the hard limit counts, and all five sentences (79 characters,
    // 80 tokens) go into one chunk.
    EXPECT_EQ(pocket::chunkTextWithMetadata(text, characterTokenizer(), 511, std::nullopt,
                                            std::nullopt, PocketTtsLanguage::english)
                  .size(),
              1U);
}

// A preferred size of 1 keeps any two sentences from being joined, which lays the sentence cuts
// bare. It does not cut a sentence itself, since only the limit of 511 does that.
TEST(PocketTtsChunkerTest, SplitsByTheLanguagesSentenceRules) {
    const auto chunk = [](PocketTtsLanguage language) {
        return pocket::chunkTextWithMetadata("Voir fig. 2 ici. Fin.", characterTokenizer(), 511, 1,
                                             std::nullopt, language);
    };
    EXPECT_THAT(chunk(PocketTtsLanguage::french24L),
                ElementsAre(TextChunk{"Voir fig. 2 ici.", false}, TextChunk{"Fin.", false}));
    EXPECT_THAT(chunk(PocketTtsLanguage::english),
                ElementsAre(TextChunk{"Voir fig.", false}, TextChunk{"2 ici.", false},
                            TextChunk{"Fin.", false}));
}

TEST(PocketTtsChunkerTest, MarksTheLaterPiecesOfALongSentenceAndMergesOnlyLikeFlags) {
    // One sentence of 40 words, then a short one; with a voice at 300 the cache holds little.
    std::string longSentence;
    for (int i = 0; i < 40; ++i) {
        longSentence += (i > 0 ? " " : "") + std::string("word") + std::to_string(i);
    }
    const std::string text = "Short one. " + longSentence + ". End.";
    // The voice leaves 212 of the 512 positions, while 40 words need 275 frames, so the long
    // sentence cannot stay whole even before its tokens are counted.
    const auto chunks = pocket::chunkTextWithMetadata(text, characterTokenizer(), 100, 50, 300,
                                                      PocketTtsLanguage::english);
    ASSERT_GE(chunks.size(), 3U);
    EXPECT_EQ(chunks.front(), (TextChunk{"Short one.", false}));
    EXPECT_FALSE(chunks[1].isMidSentence);  // the long sentence's first piece
    EXPECT_TRUE(chunks[2].isMidSentence);
    // "End." begins a new sentence, so it is not joined to the long sentence's last piece, whose
    // flag differs, however short it is.
    EXPECT_FALSE(chunks.back().isMidSentence);
    EXPECT_THAT(chunks.back().text, ::testing::EndsWith("End."));
    std::vector<std::string> words;
    for (const TextChunk& chunk : chunks) {
        // Each chunk must pass the same limits the chunker was given, judged with its own flag,
        // since the flag decides whether the text is padded.
        EXPECT_TRUE(budgetOf(100, 300).admits(chunk.text, chunk.isMidSentence)) << chunk.text;
        for (std::string& word : wordsOf(chunk.text)) {
            words.push_back(std::move(word));
        }
    }
    // Comparing the words in order shows that none was lost, repeated or moved by the cuts.
    EXPECT_EQ(words, wordsOf(text));
}

TEST(PocketTtsChunkerTest, KeepsEveryWordOfHostileText) {
    std::string megabyte;
    // Repeats a short text until it is at least 1 MiB long, so that the packing is also run over
    // tens of thousands of sentences.
    while (megabyte.size() < (1U << 20)) {
        megabyte += "lorem ipsum dolor, sit amet. ";
    }
    // The explicit length of 18 keeps the text past its embedded NUL, where a plain literal would
    // end. The 5000-character word cannot meet the limit of 100 tokens and must still come through
    // whole, so this test checks the words and not the budget.
    const std::vector<std::string> texts = {
        "\xFF\xFE broken \xC3 text.",
        std::string("ctrl\0chars\x01 here\x7F.", 18),
        "family \U0001F468\u200D\U0001F469\u200D\U0001F467 here. flag \U0001F1EB\U0001F1F7!",
        "e\u0301\u0302 a\u0300. \u0301lone mark",
        megabyte,
        std::string(5000, 'x') + " y",
    };
    for (const std::string& text : texts) {
        // Shortened so that a failure does not print the whole megabyte.
        SCOPED_TRACE(text.substr(0, 40));
        const auto chunks = pocket::chunkTextWithMetadata(text, characterTokenizer(), 100, 50,
                                                          std::nullopt, PocketTtsLanguage::english);
        ASSERT_FALSE(chunks.empty());
        std::vector<std::string> words;
        for (const TextChunk& chunk : chunks) {
            EXPECT_FALSE(chunk.text.empty());
            for (std::string& word : wordsOf(chunk.text)) {
                words.push_back(std::move(word));
            }
        }
        // The words are compared with the cleaned text and not the raw one, because cleaning may
        // change spacing and ill-formed bytes before the text is cut.
        EXPECT_EQ(words, wordsOf(pocket::precleanedText(text, PocketTtsLanguage::english)));
    }
}
