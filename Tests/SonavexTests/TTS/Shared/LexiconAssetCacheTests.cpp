// Loading the US English lexicon cache: filtering to a synthesizer's tokens, when a second call
// reads the file again, and what each kind of failure leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/LexiconCacheReader.h"
#include "Sonavex/TTS/TTSError.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::LexiconAssetCache;
using sonavex::PhonemeTokenSet;
using sonavex::TTSError;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace {

// "z" is left out on purpose of the set, so the word "zzz" in the file below loses all its tokens
// when loaded.
const PhonemeTokenSet kokoroTokens{"h", "ə", "l", "O", "w", "ɜ", "ɹ", "d", "ˈ"};

// The "version" member holds mixed and nested values, so loading this text also shows that members
// other than the two tables are passed over.
const std::string lexiconFile = R"({
    "lower": {"hello": ["h", "ə", "l", "ˈ", "O"], "world": ["w", "ɜ", "ɹ", "l", "d"],
              "zzz": ["z", "z"]},
    "caseSensitive": {"Hello": ["h", "ə", "l", "O"]},
    "version": [1, 2, {"x": null}]
})";

// Returns the error by value so that a test can compare it whole. Exceptions of other types aren't
// caught and fail the test by escaping.
TTSError failureOf(LexiconAssetCache& cache, const testsupport::TemporaryDirectory& folder,
                   const PhonemeTokenSet& tokens = kokoroTokens) {
    try {
        cache.ensureLoaded(folder.path(), tokens);
    } catch (const TTSError& error) {
        return error;
    }
    // Reached when nothing was thrown. The failure is recorded here, and the returned error is
    // just a placeholder that lets the caller's own checks run on.
    ADD_FAILURE() << "loaded";
    return TTSError::processingFailed("loaded");
}

}  // namespace

TEST(LexiconAssetCacheTest, AFreshCacheHandsOutTwoEmptyTables) {
    LexiconAssetCache cache;
    // Both pointers must be set before anything is loaded, since callers dereference them without
    // a check.
    const auto lexicons = cache.lexicons();
    EXPECT_THAT(*lexicons.wordToPhonemes, IsEmpty());
    EXPECT_THAT(*lexicons.caseSensitiveWordToPhonemes, IsEmpty());
}

TEST(LexiconAssetCacheTest, KeepsEveryWordWithOnlyTheAllowedTokens) {
    const testsupport::TemporaryDirectory folder;
    folder.write("us_lexicon_cache.json", lexiconFile);
    LexiconAssetCache cache;

    cache.ensureLoaded(folder.path(), kokoroTokens);

    const auto lexicons = cache.lexicons();
    // "zzz" stays as a key with no tokens: filtering drops tokens, not words.
    EXPECT_THAT(*lexicons.wordToPhonemes,
                UnorderedElementsAre(Pair("hello", ElementsAre("h", "ə", "l", "ˈ", "O")),
                                     Pair("world", ElementsAre("w", "ɜ", "ɹ", "l", "d")),
                                     Pair("zzz", IsEmpty())));
    EXPECT_THAT(*lexicons.caseSensitiveWordToPhonemes,
                UnorderedElementsAre(Pair("Hello", ElementsAre("h", "ə", "l", "O"))));

    const PhonemeTokenSet withoutStress{"h", "ə", "l", "O"};
    // A second cache is needed here. The first already holds a case-sensitive word, so another
    // call on it would return without filtering by the new set. Without the stress mark "hello"
    // goes from five tokens to four, and "world" keeps just its "l".
    LexiconAssetCache other;
    other.ensureLoaded(folder.path(), withoutStress);
    EXPECT_THAT(other.lexicons().wordToPhonemes->at("hello"), ElementsAre("h", "ə", "l", "O"));
    EXPECT_THAT(other.lexicons().wordToPhonemes->at("world"), ElementsAre("l"));
}

TEST(LexiconAssetCacheTest, TheTablesAreSharedNotCopied) {
    const testsupport::TemporaryDirectory folder;
    folder.write("us_lexicon_cache.json", lexiconFile);
    LexiconAssetCache cache;
    cache.ensureLoaded(folder.path(), kokoroTokens);

    const auto first = cache.lexicons();
    const auto second = cache.lexicons();
    // The raw pointers are compared because equal contents would also be true of two copies.
    EXPECT_EQ(first.wordToPhonemes.get(), second.wordToPhonemes.get());
    EXPECT_EQ(first.caseSensitiveWordToPhonemes.get(), second.caseSensitiveWordToPhonemes.get());
}

TEST(LexiconAssetCacheTest, ASecondCallReadsAgainOnlyWhenTheCaseSensitiveTableIsEmpty) {
    const PhonemeTokenSet fewer{"h", "ə"};
    {
        const testsupport::TemporaryDirectory folder;
        folder.write("us_lexicon_cache.json", lexiconFile);
        LexiconAssetCache cache;
        cache.ensureLoaded(folder.path(), kokoroTokens);
        // With the file broken, any second read would throw, so the next call returning normally
        // shows that the file wasn't opened for parsing.
        folder.write("us_lexicon_cache.json", "not JSON any more");

        cache.ensureLoaded(folder.path(), fewer);

        // The word still has "l", the stress mark and "O", which `fewer` doesn't allow. A call
        // that finds the cache loaded ignores its token set, so the set given first stays in
        // force.
        EXPECT_THAT(cache.lexicons().wordToPhonemes->at("hello"),
                    ElementsAre("h", "ə", "l", "ˈ", "O"));
    }
    {
        const testsupport::TemporaryDirectory folder;
        // The lower table has a word but the case-sensitive one is empty, and that second table
        // alone decides whether the cache counts as loaded. The next call therefore reads the file
        // again and filters by its own set, dropping "l".
        folder.write("us_lexicon_cache.json",
                     R"({"lower": {"hello": ["h", "ə", "l"]}, "caseSensitive": {}})");
        LexiconAssetCache cache;
        cache.ensureLoaded(folder.path(), kokoroTokens);

        cache.ensureLoaded(folder.path(), fewer);

        EXPECT_THAT(cache.lexicons().wordToPhonemes->at("hello"), ElementsAre("h", "ə"));
    }
}

TEST(LexiconAssetCacheTest, BadFilesFailWithTheReasonAndEmptyTheCache) {
    struct Case {
        const char* name;
        std::string contents;
        std::string reason;
    };
    // Each reason is matched as a part of the message, so the parser's own details about position
    // can follow it. The cases run from text that can't be parsed to valid JSON of the wrong
    // shape, the latter at the top level, in a table, in a word and in a token.
    const std::vector<Case> cases = {
        {"empty", "", "parse error"},
        {"truncated", R"({"lower": {"hello": ["h")", "parse error"},
        {"not JSON", "hello world", "parse error"},
        {"not UTF-8", "{\"lower\": {\"h\xFF\": [\"h\"]}, \"caseSensitive\": {}}", "UTF-8"},
        {"no caseSensitive", R"({"lower": {"hello": ["h"]}})",
         "the member \"caseSensitive\" is missing"},
        {"no lower", R"({"caseSensitive": {"Hello": ["h"]}})", "the member \"lower\" is missing"},
        {"an array at the top", R"([1, 2])", "the top level is not an object"},
        {"arrays of numbers", R"({"lower": {"hello": [1, 2]}, "caseSensitive": {}})",
         "a pronunciation holds a value that is not a string"},
        {"an object for a token", R"({"lower": {"hello": [{"t": "h"}]}, "caseSensitive": {}})",
         "a pronunciation holds a value that is not a string"},
        {"a string for a pronunciation", R"({"lower": {"hello": "h"}, "caseSensitive": {}})",
         "a word's pronunciation is not an array"},
        {"an array for a table", R"({"lower": {}, "caseSensitive": []})",
         "\"caseSensitive\" is not an object"},
    };
    // Its case-sensitive table is empty so that the cache, though filled from it, will still read
    // the bad file on the next call. With a case-sensitive word here the call would return early
    // and no error would be seen.
    const testsupport::TemporaryDirectory good;
    good.write("us_lexicon_cache.json", R"({"lower": {"a": ["h"]}, "caseSensitive": {}})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TemporaryDirectory folder;
        folder.write("us_lexicon_cache.json", c.contents);
        LexiconAssetCache cache;
        cache.ensureLoaded(good.path(), kokoroTokens);

        const auto error = failureOf(cache, folder);

        EXPECT_EQ(error.errorCase(), TTSError::Case::processingFailed);
        EXPECT_THAT(error.what(), ::testing::StartsWith("Processing failed: Failed to load "
                                                        "lexicon cache: "));
        EXPECT_THAT(error.what(), ::testing::HasSubstr(c.reason));
        // The word "a" from the good file is gone: a file that is found but can't be read as a
        // lexicon clears both tables, unlike the failures in the next test.
        EXPECT_THAT(*cache.lexicons().wordToPhonemes, IsEmpty());
        EXPECT_THAT(*cache.lexicons().caseSensitiveWordToPhonemes, IsEmpty());
        // Unloaded: the good file loads again.
        cache.ensureLoaded(good.path(), kokoroTokens);
        EXPECT_EQ(cache.lexicons().wordToPhonemes->size(), 1u);
    }
}

TEST(LexiconAssetCacheTest, AMissingFileOrAnEmptyTableKeepsWhatWasLoaded) {
    const testsupport::TemporaryDirectory loaded;
    loaded.write("us_lexicon_cache.json", lexiconFile);
    const testsupport::TemporaryDirectory missing;
    const testsupport::TemporaryDirectory emptyLower;
    // A case-sensitive word alone isn't enough. An empty lower table is an error even though
    // "Hello" and its token would pass the filter.
    emptyLower.write("us_lexicon_cache.json",
                     R"({"lower": {}, "caseSensitive": {"Hello": ["h"]}})");

    struct Case {
        const testsupport::TemporaryDirectory* folder;
        std::string message;
    };
    for (const auto& c : {Case{&missing, "Missing lexicon cache (expected us_lexicon_cache.json)"},
                          Case{&emptyLower,
                               "us_lexicon_cache.json had no entries within the "
                               "allowed token set"}}) {
        SCOPED_TRACE(c.message);
        LexiconAssetCache cache;
        // A lexicon without case-sensitive words, so that the next call reads its file.
        const testsupport::TemporaryDirectory first;
        first.write("us_lexicon_cache.json", R"({"lower": {"hello": ["h"]}, "caseSensitive": {}})");
        cache.ensureLoaded(first.path(), kokoroTokens);

        // The whole error is compared, so the message must match exactly and carry no prefix such
        // as the one bad contents get.
        EXPECT_EQ(failureOf(cache, *c.folder), TTSError::processingFailed(c.message));
        // The earlier word survives because both failures leave the loaded tables as they were.
        EXPECT_THAT(cache.lexicons().wordToPhonemes->at("hello"), ElementsAre("h"));
    }
}

TEST(LexiconAssetCacheTest, AWordWhoseTokensAreAllFilteredStillCountsAsAnEntry) {
    const testsupport::TemporaryDirectory folder;
    // The lower table has one word and none of its tokens are allowed. Entries are counted by
    // word, so this isn't the "no entries" failure and the load returns normally.
    folder.write("us_lexicon_cache.json", R"({"lower": {"zzz": ["z"]}, "caseSensitive": {}})");
    LexiconAssetCache cache;

    cache.ensureLoaded(folder.path(), kokoroTokens);

    EXPECT_THAT(*cache.lexicons().wordToPhonemes, UnorderedElementsAre(Pair("zzz", IsEmpty())));
}

TEST(LexiconCacheReaderTest, IgnoresOtherMembersAndKeepsTheLastOfARepeatedWord) {
    // The "lower" inside "more" is nested and holds a number, so taking it for the real table
    // would fail or lose "a". The repeated "a" is replaced and not merged: the result is "l", "h"
    // in the order of the last one, without the earlier "h". "B" is kept with its empty list.
    const auto tables = sonavex::readLexiconCache(
        R"({"note": "x", "lower": {"a": ["h"], "a": ["l", "h"]}, "more": {"lower": 1},
            "caseSensitive": {"B": []}, "last": [[]]})",
        kokoroTokens);
    EXPECT_THAT(tables.lower, UnorderedElementsAre(Pair("a", ElementsAre("l", "h"))));
    EXPECT_THAT(tables.caseSensitive, UnorderedElementsAre(Pair("B", IsEmpty())));
}
