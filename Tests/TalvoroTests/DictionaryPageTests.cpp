/*
 * Checks how the dictionary page turns what is typed into forms into stored vocabulary and
 * replacement rules. Most tests put text into the drafts or a prepared settings value into the
 * store, call an action of the page, then read the store, the drafts and the rows back. The page,
 * the store and the drafts are one connected set per test, so a step sees what earlier steps of
 * the same test left behind. The buttons and the actions apply different trimming, and several
 * tests depend on that difference.
 */
#include "Talvoro/DictionaryPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/LoginItems/SimulatedLoginItemService.h"
#include "Talvoro/AppIdentity.h"
#include "TalvoroTests/StoreTestFolders.h"

namespace talvoro {
namespace {

using kit::Replacement;
using kit::VocabularyEntry;

// Members are built in the order they are declared and destroyed in reverse. The store is made
// from the defaults and the login items, and the page from the store and the drafts, so each must
// stay below what it is made from.
class DictionaryPageTest : public ::testing::Test {
  protected:
    // Reduces the vocabulary to its terms in stored order, so one comparison checks both what is
    // there and which comes first.
    std::vector<std::string> terms() const {
        std::vector<std::string> result;
        for (const auto& entry : store.value().vocabulary) {
            result.push_back(entry.term);
        }
        return result;
    }
    // Copies the whole settings, changes one field and writes the copy back in a single
    // assignment, so the other settings keep their values.
    void setVocabulary(std::vector<VocabularyEntry> vocabulary) {
        auto settings = store.value();
        settings.vocabulary = std::move(vocabulary);
        store.setValue(settings);
    }
    void setReplacements(std::vector<Replacement> rules) {
        auto settings = store.value();
        settings.replacements = std::move(rules);
        store.setValue(settings);
    }

    testing::StoreTestFolders folders;
    platform::defaults::UserDefaults defaults =
        platform::defaults::UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    platform::loginitems::SimulatedLoginItemService loginItems;
    SettingsStore store{defaults, loginItems};
    FormDrafts drafts{std::make_shared<platform::concurrency::MainQueue>()};
    DictionaryPage page{store, drafts};
};

// The button needs three characters after trimming, and a character here is what a reader sees as
// one. The emoji made of two symbols and a joiner counts once, so with "ab" it makes three and
// with "a" two.
TEST_F(DictionaryPageTest, TheAddTermButtonTrimsOnlySpacesAndTabsAndCountsCharacters) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"ab", false},
        {"  ab  ", false},
        {"\tab\t ", false},
        {"abc", true},
        {" abc ", true},
        {"ab\n", true},             // the button sees three characters; the action will not
        {"e\u0301e\u0301", false},  // two characters of four scalars
        {"e\u0301e\u0301e\u0301", true},
        {"\U0001F469\u200D\U0001F4BBab", true},
        {"\U0001F469\u200D\U0001F4BBa", false},
        {"   ", false},
    };
    for (const auto& [typed, enabled] : cases) {
        drafts.newTerm.set(typed);
        EXPECT_EQ(page.canAddTerm(), enabled) << '"' << typed << '"';
    }
}

// The action trims line breaks as well, so "ab\n", which enables the button, comes down to two
// characters and is refused. A refusal must leave both drafts as typed.
TEST_F(DictionaryPageTest, RefusedTermsChangeNothingAndKeepTheDrafts) {
    const char* refused[] = {"", "ab", "ab\n", " \n\t ", "\n\nxy\r\n", "e\u0301e\u0301"};
    for (const char* typed : refused) {
        drafts.newTerm.set(typed);
        drafts.newSoundsLike.set("kept");
        page.addTerm();
        EXPECT_TRUE(store.value().vocabulary.empty()) << '"' << typed << '"';
        EXPECT_EQ(drafts.newTerm.value(), typed);
        EXPECT_EQ(drafts.newSoundsLike.value(), "kept");
    }
}

TEST_F(DictionaryPageTest, AddingATermTrimsItSplitsTheSpellingsAndClearsTheDrafts) {
    drafts.newTerm.set("  Kubernetes\n");
    // Split at the commas this gives six pieces. Two are empty and one is blank, which leaves the
    // three spellings expected below, without their outer spaces.
    drafts.newSoundsLike.set(" cube a netties,,  , Cooper Netties ,kube,");
    page.addTerm();
    ASSERT_EQ(store.value().vocabulary.size(), 1U);
    const auto& entry = store.value().vocabulary.front();
    EXPECT_EQ(entry.term, "Kubernetes");
    EXPECT_EQ(entry.soundsLike,
              (std::vector<std::string>{"cube a netties", "Cooper Netties", "kube"}));
    EXPECT_FALSE(entry.learned);
    EXPECT_EQ(drafts.newTerm.value(), "");
    EXPECT_EQ(drafts.newSoundsLike.value(), "");
    const auto rows = page.termRows();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].soundsLike, "sounds like cube a netties, Cooper Netties, kube");
}

// Only a comma separates spellings. A line break inside a piece stays, while a piece of nothing
// but white space is dropped. Repeats are kept, and "b" and "B" are two spellings.
TEST_F(DictionaryPageTest, SpellingsKeepOrderCaseAndDuplicates) {
    EXPECT_EQ(DictionaryPage::spellings("a,,b , , B,a,"),
              (std::vector<std::string>{"a", "b", "B", "a"}));
    EXPECT_EQ(DictionaryPage::spellings(""), std::vector<std::string>{});
    EXPECT_EQ(DictionaryPage::spellings(" ,\n, \t"), std::vector<std::string>{});
    EXPECT_EQ(DictionaryPage::spellings("two\nlines"), std::vector<std::string>{"two\nlines"});
}

// Both older variants go, not just the first match, and the new entry takes neither their
// spellings nor the learned mark: Other, talvoro, TALVORO becomes TalVoro, Other.
TEST_F(DictionaryPageTest, AddingATermReplacesOneThatDiffersOnlyInCaseAndGoesFirst) {
    setVocabulary({VocabularyEntry("Other", {}, false), VocabularyEntry("talvoro", {"tal"}, true),
                   VocabularyEntry("TALVORO", {"x"}, false)});
    drafts.newTerm.set("TalVoro");
    drafts.newSoundsLike.set("tall voro");
    page.addTerm();
    EXPECT_EQ(terms(), (std::vector<std::string>{"TalVoro", "Other"}));
    const auto& added = store.value().vocabulary.front();
    EXPECT_FALSE(added.learned);
    EXPECT_EQ(added.soundsLike, std::vector<std::string>{"tall voro"});
}

// The comparison folds case rather than matching letter by letter: "ß" equals "SS", and the final
// form of sigma equals the ordinary one. Accents still count.
TEST_F(DictionaryPageTest, CaseIsIgnoredTheSameWayInEveryLocale) {
    EXPECT_TRUE(DictionaryPage::equalIgnoringCase("Straße", "STRASSE"));
    EXPECT_TRUE(DictionaryPage::equalIgnoringCase("ÉCOLE", "école"));
    EXPECT_FALSE(DictionaryPage::equalIgnoringCase("ecole", "école"));
    EXPECT_TRUE(DictionaryPage::equalIgnoringCase("ΣΟΦΟΣ", "σοφος"));
}

TEST_F(DictionaryPageTest, ForgottenTermsFollowRemovalsOfLearnedEntriesAndManualAdds) {
    setVocabulary({VocabularyEntry("Nadia", {}, true), VocabularyEntry("Typed", {}, false)});
    auto settings = store.value();
    settings.forgottenTerms = {"other"};
    store.setValue(settings);

    page.removeTerm(store.value().vocabulary[1].id);
    EXPECT_EQ(store.value().forgottenTerms, std::vector<std::string>{"other"})
        << "a typed entry is removed without a trace";

    // Removing a learned entry appends its term in lower case to the forgotten ones, so "Nadia" is
    // stored as "nadia".
    page.removeTerm(store.value().vocabulary[0].id);
    EXPECT_TRUE(store.value().vocabulary.empty());
    EXPECT_EQ(store.value().forgottenTerms, (std::vector<std::string>{"other", "nadia"}));

    // The copy is taken afresh, because the earlier one still holds both removed entries and
    // writing it back would restore them. The second "nadia" then shows that adding the term by
    // hand clears all its occurrences, whatever their case.
    settings = store.value();
    settings.forgottenTerms.push_back("nadia");
    store.setValue(settings);
    drafts.newTerm.set("NADIA");
    page.addTerm();
    EXPECT_EQ(store.value().forgottenTerms, std::vector<std::string>{"other"});
    EXPECT_EQ(terms(), std::vector<std::string>{"NADIA"});
}

// The entries of each pair have the same text, so an action that searched by text could take the
// wrong one or both.
TEST_F(DictionaryPageTest, RemovingTakesOnlyTheItemWithThatIdentifier) {
    setVocabulary({VocabularyEntry("Same", {}, false), VocabularyEntry("Same", {}, false)});
    setReplacements({Replacement("x", "y"), Replacement("x", "y")});
    // Copied before the removals, since the positions in the store shift once an item is gone.
    const auto secondTerm = store.value().vocabulary[1].id;
    const auto firstRule = store.value().replacements[0];
    const auto secondRule = store.value().replacements[1];
    page.removeTerm(secondTerm);
    page.removeReplacement(firstRule.id);
    EXPECT_EQ(store.value().vocabulary.size(), 1U);
    EXPECT_NE(store.value().vocabulary[0].id, secondTerm);
    EXPECT_EQ(store.value().replacements, std::vector<Replacement>{secondRule});

    // An identifier that matches nothing must leave the settings equal to what they were.
    const auto before = store.value();
    page.removeTerm(platform::system::UUID::random());
    page.removeReplacement(platform::system::UUID::random());
    EXPECT_EQ(store.value(), before);
}

TEST_F(DictionaryPageTest, RulesTrimTheHeardPhraseKeepTheWrittenTextAndReplaceByCase) {
    setReplacements({Replacement("Kay Eight", "k8"), Replacement("other", "o")});
    // A single character is enough for a rule, unlike the three a term needs. The line break
    // enables the button because the button trims only spaces and tabs.
    const struct {
        const char* from;
        bool enabled;
    } buttons[] = {{"", false}, {"   ", false}, {"\t", false}, {"\n", true}, {" a ", true}};
    for (const auto& [from, enabled] : buttons) {
        drafts.newFrom.set(from);
        EXPECT_EQ(page.canAddReplacement(), enabled) << '"' << from << '"';
    }

    drafts.newFrom.set("\n");
    drafts.newTo.set("kept");
    page.addReplacement();
    EXPECT_EQ(store.value().replacements.size(), 2U) << "line breaks alone are refused";
    EXPECT_EQ(drafts.newTo.value(), "kept");

    // Matches "Kay Eight" when case is ignored, so the count stays at two and the new rule moves
    // to the front. The heard phrase loses its outer spaces, but the written text keeps them, as
    // they may be wanted in the result.
    drafts.newFrom.set("  kay EIGHT ");
    drafts.newTo.set("  K8s ");
    page.addReplacement();
    ASSERT_EQ(store.value().replacements.size(), 2U);
    EXPECT_EQ(store.value().replacements[0].from, "kay EIGHT");
    EXPECT_EQ(store.value().replacements[0].to, "  K8s ");
    EXPECT_EQ(store.value().replacements[1].from, "other");
    EXPECT_EQ(drafts.newFrom.value(), "");
    EXPECT_EQ(drafts.newTo.value(), "");

    // The written text is still empty from the add before, which cleared it. Such a rule is
    // accepted. The row shows "(nothing)", but the store keeps the empty string.
    drafts.newFrom.set("um");
    page.addReplacement();
    const auto rows = page.replacementRows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].from, "um");
    EXPECT_EQ(rows[0].to, "(nothing)");
    EXPECT_EQ(store.value().replacements[0].to, "");
}

// A term of 20000 characters is stored uncut, losing just the line break at its end.
TEST_F(DictionaryPageTest, LongAndMultiLineTextIsStoredAsTrimmed) {
    const std::string longTerm(20000, 'a');
    drafts.newTerm.set(longTerm + "\n");
    drafts.newSoundsLike.set("one\ntwo, three");
    page.addTerm();
    ASSERT_EQ(store.value().vocabulary.size(), 1U);
    EXPECT_EQ(store.value().vocabulary[0].term, longTerm);
    EXPECT_EQ(store.value().vocabulary[0].soundsLike,
              (std::vector<std::string>{"one\ntwo", "three"}));
}

// The old entry and the forgotten term are both there so that each step of the add has something
// to change.
TEST_F(DictionaryPageTest, EachAddStoresItsStepsOneAfterAnother) {
    setVocabulary({VocabularyEntry("abc", {}, false)});
    auto settings = store.value();
    settings.forgottenTerms = {"abc"};
    store.setValue(settings);
    int heard = 0;
    // Subscribed after the set-up, so its two assignments are not counted. Subscribers see the
    // states in between too, such as the old entry gone and the new one not yet inserted.
    const auto subscription =
        store.valuePublisher().subscribe([&](const TalvoroSettings&) { ++heard; });
    drafts.newTerm.set("ABC");
    page.addTerm();
    EXPECT_EQ(heard, 3) << "remove, insert, forget: three assignments";
}

}  // namespace
}  // namespace talvoro
