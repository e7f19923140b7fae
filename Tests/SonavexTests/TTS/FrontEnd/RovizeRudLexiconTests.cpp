// The language lexicon of the French and Spanish front ends: reading its files, lookups by the
// word as written and by its lower-case form, and the error that names a file it cannot read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::RovizeRudError;
using sonavex::RovizeRudLexicon;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

namespace {

// Loads a lexicon from a file holding the given JSON. The folder object is destroyed on return, so
// the lexicon must have taken what it needs from the file by then. The file's name matters too:
// AFileItCannotReadFailsNamingTheFile looks for it in the message.
RovizeRudLexicon lexiconFrom(const std::string& json) {
    testsupport::TemporaryDirectory folder;
    return RovizeRudLexicon(folder.write("fr_lexicon_cache.json", json));
}

// The five pieces of bonjour become the one string bɔ̃ʒˈuʁ. An empty list is still an entry, with
// an empty string, and not a missing word. The extra members, version and notes, do not make the
// load fail.
TEST(RovizeRudLexiconTests, JoinsEachEntrysPiecesWithoutSeparator) {
    const auto lexicon = lexiconFrom(
        R"({"lower": {"bonjour": ["b", "ɔ̃", "ʒ", "ˈu", "ʁ"], "ami": ["ami"], "rien": []},)"
        R"( "caseSensitive": {"NASA": ["nˈaza"]}, "hAspire": ["Héros", "haricot"],)"
        R"( "version": 3, "notes": {"x": [1]}})");

    EXPECT_EQ(lexicon.lower().at("bonjour"), "bɔ̃ʒˈuʁ");
    EXPECT_EQ(lexicon.lower().at("ami"), "ami");
    EXPECT_EQ(lexicon.lower().at("rien"), "");
    EXPECT_EQ(lexicon.caseSensitive().at("NASA"), "nˈaza");
    EXPECT_THAT(lexicon.hAspireWords(), UnorderedElementsAre("Héros", "haricot"));
}

TEST(RovizeRudLexiconTests, OptionalMembersMissingOrNullAreEmpty) {
    for (const std::string json :
         {R"({"lower": {}})", R"({"lower": {}, "caseSensitive": null, "hAspire": null})"}) {
        const auto lexicon = lexiconFrom(json);
        EXPECT_THAT(lexicon.lower(), IsEmpty()) << json;
        EXPECT_THAT(lexicon.caseSensitive(), IsEmpty()) << json;
        EXPECT_THAT(lexicon.hAspireWords(), IsEmpty()) << json;
        EXPECT_EQ(lexicon.lookup("bonjour"), std::nullopt) << json;
    }
}

// The exact spelling is tried first: NASA finds ˈnaza in caseSensitive, while Nasa misses there
// and falls back to nasa in lower. ÉTÉ needs lower-casing that goes beyond ASCII, since É lies
// outside it.
TEST(RovizeRudLexiconTests, LooksUpTheWordAsWrittenThenItsLowerCaseForm) {
    const auto lexicon = lexiconFrom(
        R"({"lower": {"bonjour": ["bɔ̃ʒˈuʁ"], "nasa": ["nasa"], "été": ["ete"], "ss": ["es"]},)"
        R"( "caseSensitive": {"NASA": ["ˈnaza"]}})");

    EXPECT_EQ(lexicon.lookup("Bonjour"), "bɔ̃ʒˈuʁ");
    EXPECT_EQ(lexicon.lookup("BONJOUR"), "bɔ̃ʒˈuʁ");
    EXPECT_EQ(lexicon.lookup("NASA"), "ˈnaza");
    EXPECT_EQ(lexicon.lookup("Nasa"), "nasa");
    EXPECT_EQ(lexicon.lookup("ÉTÉ"), "ete");
    EXPECT_EQ(lexicon.lookup("absent"), std::nullopt);
    EXPECT_EQ(lexicon.lookup(""), std::nullopt);
    EXPECT_EQ(RovizeRudLexicon::empty().lookup("bonjour"), std::nullopt);
}

TEST(RovizeRudLexiconTests, AFileItCannotReadFailsNamingTheFile) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The first four are not readable as UTF-8 JSON; the rest parse but have the wrong shape. A
    // null lower fails although a null caseSensitive or hAspire loads as empty, because lower is
    // the one required member.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", R"({"lower": {"ami": ["a)"},
        {"not JSON", "lower = ami"},
        {"not UTF-8", "{\"lower\": {\"ami\": [\"a\xff\"]}}"},
        {"without lower", R"({"caseSensitive": {}})"},
        {"lower null", R"({"lower": null})"},
        {"top level an array", R"([1, 2])"},
        {"lower an array", R"({"lower": ["ami"]})"},
        {"a number for phonemes", R"({"lower": {"ami": [1]}})"},
        {"an entry that is a string", R"({"lower": {"ami": "ami"}})"},
        {"hAspire not a list", R"({"lower": {}, "hAspire": "haricot"})"},
        {"hAspire holding a number", R"({"lower": {}, "hAspire": [7]})"},
        {"caseSensitive not an object", R"({"lower": {}, "caseSensitive": 2})"},
    };
    for (const auto& [name, bytes] : cases) {
        const auto failure = rovizeRudFailureOf([&] { lexiconFrom(bytes); });
        // ASSERT, because the lines below dereference failure, which is empty when nothing was
        // thrown.
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->errorCase(), RovizeRudError::Case::inputProcessingFailed) << name;
        EXPECT_THAT(failure->what(), StartsWith("RovizeRud input processing failed: Failed to "
                                                "load lexicon cache fr_lexicon_cache.json: "))
            << name;
        // StartsWith would accept a message that ends at the colon; a greater length shows that a
        // cause follows.
        EXPECT_GT(std::string(failure->what()).size(),
                  std::string("RovizeRud input processing failed: Failed to load lexicon cache "
                              "fr_lexicon_cache.json: ")
                      .size())
            << name << ": the cause is missing";
    }
}

// The file is never written to the folder. The message gives its name alone, without the folder's
// path.
TEST(RovizeRudLexiconTests, AMissingFileFailsNamingTheFile) {
    testsupport::TemporaryDirectory folder;
    const auto failure =
        rovizeRudFailureOf([&] { RovizeRudLexicon(folder / "es_lexicon_cache.json"); });
    ASSERT_TRUE(failure);
    EXPECT_THAT(failure->what(),
                StartsWith("RovizeRud input processing failed: Failed to load lexicon cache "
                           "es_lexicon_cache.json: "));
}

}  // namespace
