/*
 * Checks how the settings record goes to JSON text and back, and what is kept when the stored text
 * is damaged. decodeSettings returns nothing for text that is not a JSON object; otherwise it
 * gives a record in which unusable values have their defaults, and readWhole tells whether
 * something was lost. List entries carry identifiers that are not stored, so round trips are
 * compared as encoded text, and == is used where identifiers matter. The last tests cover
 * equality, the post-processing options and the hotkey's raw values.
 */
#include "Talvoro/TalvoroSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <unordered_set>

#include "Platform/Coding/JSON.h"
#include "Platform/Time/ReferenceDate.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using platform::json::OrderedValue;

// A record with every field away from its default.
TalvoroSettings everyFieldChanged() {
    // Entries get new identifiers when they are built, so two calls give records that differ under
    // ==; a test that needs equal records must copy one result.
    TalvoroSettings settings;
    settings.hotkey = Hotkey::rightOption;
    settings.model = kit::SpeechModel::v2;
    settings.vocabulary = {kit::VocabularyEntry("Veltrane", {"vel train"}, true),
                           kit::VocabularyEntry("Oskana", {}, false)};
    settings.replacements = {kit::Replacement("full stop", ".")};
    settings.britishSpelling = false;
    settings.addTrailingSpace = false;
    settings.doubleTapHandsFree = false;
    settings.learnCorrections = false;
    settings.checkForUpdates = false;
    // The half second checks that fractions survive: 757,382,400 s is 8,766 days after the
    // reference date, and the stored number is 757382400.5.
    settings.pendingCorrections = {{"cooper netties", "Kubernetes",
                                    platform::time::kReferenceDate + 757'382'400s + 500ms,
                                    "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}};
    settings.forgottenTerms = {"Foo"};
    settings.forgottenAliases = {"bar"};
    settings.playSounds = false;
    settings.keepRecordings = true;
    settings.restoreClipboard = false;
    settings.instantStart = false;
    return settings;
}

TEST(TalvoroSettingsTest, AFreshRecordHasEveryDefault) {
    const TalvoroSettings settings;
    EXPECT_EQ(settings.hotkey, Hotkey::fn);
    EXPECT_EQ(settings.model, kit::SpeechModel::v3);
    EXPECT_TRUE(settings.vocabulary.empty());
    EXPECT_TRUE(TalvoroSettings::starterVocabulary().empty());
    EXPECT_TRUE(settings.replacements.empty());
    EXPECT_TRUE(settings.pendingCorrections.empty());
    EXPECT_TRUE(settings.forgottenTerms.empty());
    EXPECT_TRUE(settings.forgottenAliases.empty());
    for (const bool flag :
         {settings.britishSpelling, settings.addTrailingSpace, settings.doubleTapHandsFree,
          settings.learnCorrections, settings.checkForUpdates, settings.playSounds,
          settings.restoreClipboard, settings.instantStart}) {
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(settings.keepRecordings) << "the one Boolean that starts off";
}

TEST(TalvoroSettingsTest, EncodesAllSixteenKeysInFieldOrderWithDatesSince2001) {
    const auto encoded = encodeSettings(everyFieldChanged());
    // The text is compared whole, so the order of the keys and the spelling of the values are
    // fixed too: a renamed or moved field fails here.
    EXPECT_EQ(encoded,
              R"({"hotkey":"rightOption","model":"v2",)"
              R"("vocabulary":[{"term":"Veltrane","soundsLike":["vel train"],"learned":true},)"
              R"({"term":"Oskana","soundsLike":[],"learned":false}],)"
              R"("replacements":[{"from":"full stop","to":"."}],"britishSpelling":false,)"
              R"("addTrailingSpace":false,"doubleTapHandsFree":false,"learnCorrections":false,)"
              R"("checkForUpdates":false,"pendingCorrections":[{"heard":"cooper netties",)"
              R"("corrected":"Kubernetes","firstSeen":757382400.5,)"
              R"("source":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}],"forgottenTerms":["Foo"],)"
              R"("forgottenAliases":["bar"],"playSounds":false,"keepRecordings":true,)"
              R"("restoreClipboard":false,"instantStart":false})");
    const auto defaults = OrderedValue::parse(encodeSettings(TalvoroSettings()));
    EXPECT_EQ(defaults.size(), 16u) << "every key is written, defaults too";

    const auto decoded = decodeSettings(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->readWhole);
    // Encoding the decoded record again leaves the identifiers out of the comparison and shows
    // that no stored value was lost or altered.
    EXPECT_EQ(encodeSettings(decoded->settings), encoded);
    EXPECT_NE(decoded->settings, everyFieldChanged()) << "identifiers are never stored";
}

TEST(TalvoroSettingsTest, TextThatIsNotUTF8IsStoredWithReplacementCharacters) {
    TalvoroSettings settings;
    // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it. One U+FFFD
    // takes its place instead of the encoding failing, and the entry beside it stays as it is.
    settings.forgottenTerms = {"caf\xE9", "ok"};
    const auto decoded = decodeSettings(encodeSettings(settings));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->settings.forgottenTerms, (std::vector<std::string>{"caf\uFFFD", "ok"}));
}

// A stored document and the record it gives, as a change to the defaults.
struct StoredDocument {
    const char* name;
    std::string json;
    std::function<void(TalvoroSettings&)> expected;
    // False when a value was present but could not be used. Missing keys, nulls and unknown keys
    // leave it true, as the rows below show.
    bool readWhole;
};

TEST(TalvoroSettingsTest, StoredDocumentsAreReadKeyByKey) {
    const auto unchanged = [](TalvoroSettings&) {};
    // Damage stays within its key: one bad entry gives up that whole list, while the other keys
    // are still read. As for the date just beyond the clock, a 64-bit count of nanoseconds since
    // 1970 ends near 9.22e9 s: 83e8 s alone fits, but with the 978,307,200 s from 1970 to 2001 it
    // comes to about 9.28e9.
    const StoredDocument documents[] = {
        {"empty object", "{}", unchanged, true},
        {"only the key", R"({"hotkey":"rightOption"})",
         [](TalvoroSettings& s) { s.hotkey = Hotkey::rightOption; }, true},
        {"every key null",
         R"({"hotkey":null,"model":null,"vocabulary":null,"replacements":null,)"
         R"("britishSpelling":null,"addTrailingSpace":null,"doubleTapHandsFree":null,)"
         R"("learnCorrections":null,"checkForUpdates":null,"pendingCorrections":null,)"
         R"("forgottenTerms":null,"forgottenAliases":null,"playSounds":null,)"
         R"("keepRecordings":null,"restoreClipboard":null,"instantStart":null})",
         unchanged, true},
        {"wrong types",
         R"({"playSounds":"no","keepRecordings":1,"vocabulary":{},"forgottenTerms":"Foo",)"
         R"("hotkey":0,"instantStart":false})",
         [](TalvoroSettings& s) { s.instantStart = false; }, false},
        {"unknown identifiers", R"({"model":"v9","hotkey":"capsLock","britishSpelling":false})",
         [](TalvoroSettings& s) { s.britishSpelling = false; }, false},
        {"one unreadable pending correction",
         R"({"pendingCorrections":[{"heard":"a","corrected":"A","firstSeen":1},)"
         R"({"heard":"b","corrected":"B"}],"forgottenTerms":["Foo"],"model":"v3"})",
         [](TalvoroSettings& s) {
             // The first correction is readable, yet the list stays at its default because the
             // second has no firstSeen; the two keys after it are still taken.
             s.forgottenTerms = {"Foo"};
             s.model = kit::SpeechModel::v3;
         },
         false},
        {"one vocabulary entry without a term",
         R"({"vocabulary":[{"term":"Veltrane"},{"soundsLike":["x"]}],"playSounds":false})",
         [](TalvoroSettings& s) { s.playSounds = false; }, false},
        {"one replacement without from", R"({"replacements":[{"from":"a","to":"b"},{"to":"c"}]})",
         unchanged, false},
        {"a date beyond the clock",
         R"({"pendingCorrections":[{"heard":"a","corrected":"A","firstSeen":1e300}]})", unchanged,
         false},
        // Within the tick counter's range from 2001, but not once 2001's own offset is added.
        {"a date just beyond the clock",
         R"({"pendingCorrections":[{"heard":"a","corrected":"b","firstSeen":83e8}]})", unchanged,
         false},
        {"extra keys", R"({"future":{"nested":[1,2]},"instantStart":false,"version":2})",
         [](TalvoroSettings& s) { s.instantStart = false; }, true},
        {"readable lists",
         R"({"vocabulary":[{"term":"Veltrane","soundsLike":["vel train"],"learned":true}],)"
         R"("replacements":[{"from":"full stop"}],"forgottenAliases":["a","b"]})",
         [](TalvoroSettings& s) {
             s.vocabulary = {kit::VocabularyEntry("Veltrane", {"vel train"}, true)};
             // A missing "to" reads as empty text and counts as readable, unlike a missing "from",
             // which costs the whole list in a row above.
             s.replacements = {kit::Replacement("full stop", "")};
             s.forgottenAliases = {"a", "b"};
         },
         true},
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const auto decoded = decodeSettings(document.json);
        ASSERT_TRUE(decoded);
        TalvoroSettings expected;
        document.expected(expected);
        // The coded form compares every field but the identifiers, which decoding makes anew.
        EXPECT_EQ(encodeSettings(decoded->settings), encodeSettings(expected));
        EXPECT_EQ(decoded->readWhole, document.readWhole);
    }
}

TEST(TalvoroSettingsTest, ADocumentThatIsNoObjectGivesNoSettings) {
    // Arrays nested 200,000 deep: a parser that recursed without a limit could run out of stack,
    // so the depth must end in a refusal and not in a crash.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // Some of these are broken in one value alone, yet the whole document is refused: the lone E9
    // byte is not UTF-8, and 1e400 is beyond the range of a double. Text that fails as JSON is not
    // rescued key by key.
    for (const std::string& data :
         {std::string("[]"), std::string(R"("settings")"), std::string("3"), std::string("null"),
          std::string("not json"), std::string(""), std::string("{\"hotkey\":\"fn\""),
          std::string("{\"forgottenTerms\":[\"caf\xE9\"]}"), std::string(R"({"model":1e400})"),
          deep}) {
        // The message is cut to 40 characters, as the deep document has 400,000.
        EXPECT_FALSE(decodeSettings(data)) << data.substr(0, 40);
    }
    // A huge whole number is a number, just not one any field takes.
    const auto huge = decodeSettings(R"({"playSounds":123456789012345678901234567890})");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(huge->settings.playSounds);
    EXPECT_FALSE(huge->readWhole);
    // Conversion through the JSON value reports the same refusal with an exception, not with an
    // empty result.
    EXPECT_THROW(platform::json::Value::parse("[]").get<TalvoroSettings>(), platform::json::Error);
}

TEST(TalvoroSettingsTest, EqualityComparesEveryFieldAndTheIdentifiersOfListEntries) {
    EXPECT_EQ(everyFieldChanged().hotkey, Hotkey::rightOption);
    const auto original = everyFieldChanged();
    auto copy = original;
    EXPECT_EQ(copy, original);
    copy.vocabulary[0] = kit::VocabularyEntry(
        copy.vocabulary[0].term, copy.vocabulary[0].soundsLike, copy.vocabulary[0].learned);
    EXPECT_NE(copy, original) << "a new identifier makes another entry";
    // Goes back to the original first, so that each check rests on a single difference.
    copy = original;
    copy.pendingCorrections[0].source.reset();
    EXPECT_NE(copy, original);
    copy = original;
    copy.instantStart = true;
    EXPECT_NE(copy, original);
}

TEST(TalvoroSettingsTest, PostProcessOptionsTakeTheTermsButNotTheirAliases) {
    const auto settings = everyFieldChanged();
    const auto options = settings.postProcessOptions();
    EXPECT_FALSE(options.britishSpelling);
    EXPECT_EQ(options.replacements, settings.replacements);
    // Both terms are listed in the order of the vocabulary, learned or not; the alias "vel train"
    // is not among them.
    EXPECT_EQ(options.protectedTerms, (std::vector<std::string>{"Veltrane", "Oskana"}));
}

TEST(HotkeyTest, RawValuesAreTheStoredIdentifiersAndHashByThem) {
    EXPECT_EQ(rawValue(Hotkey::fn), "fn");
    EXPECT_EQ(rawValue(Hotkey::rightOption), "rightOption");
    EXPECT_EQ(hotkeyFromRawValue("rightOption"), Hotkey::rightOption);
    EXPECT_EQ(hotkeyFromRawValue("RightOption"), std::nullopt);
    EXPECT_EQ(hotkeyFromRawValue(""), std::nullopt);
    // The hash is that of the raw text "fn", not of the enumerator's number.
    EXPECT_EQ(std::hash<Hotkey>()(Hotkey::fn), std::hash<std::string_view>()("fn"));
    // fn is given twice, so three values leave two keys.
    const std::unordered_set<Hotkey> keys = {Hotkey::fn, Hotkey::rightOption, Hotkey::fn};
    EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace talvoro
