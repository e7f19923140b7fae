/*
 * Exercises a key-value store that keeps each domain in a JSON file named after it. An entry is an
 * object whose one member is named for the type, such as {"number": 2.5}, and a getter for another
 * type finds nothing. A change made through one object is seen by the next read through another of
 * the same domain. Reading leaves the file alone, while the first change to an unreadable file
 * sets the old content aside before writing a new one.
 */
#include "Platform/Defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ReferenceDate.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using platform::defaults::UserDefaults;
namespace files = platform::files;

// Points the standard folders at a temporary directory. GoogleTest builds a new fixture for each
// test, so no test sees files left by another.
class UserDefaultsTest : public testing::Test {
  protected:
    std::filesystem::path folder() const { return UserDefaults::folder(); }
    // A set makes the comparison independent of the order in which the directory is listed, and a
    // leftover file would show as an extra name.
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& item : files::contentsOfDirectory(folder())) {
            names.insert(item.filename().string());
        }
        return names;
    }

    // The order of these two members matters: the override takes its path from root, and as
    // members are destroyed in reverse, it ends before the directory does.
    testsupport::TemporaryDirectory root;
    platform::system::ScopedStandardFoldersOverride standardFolders{root.path()};
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAndReadAsNothingElse) {
    auto defaults = UserDefaults::standard("com.example.app");
    // The length is passed because a plain C string would end at the NUL. The bytes also include
    // some that are not UTF-8, which JSON text cannot hold as they are.
    const std::string bytes("{\"a\":1}\0\xFF\xFE binary", 16);
    // A quarter of a second is exact in binary, so the date can be compared for equality after its
    // trip through the file.
    const auto date = platform::time::kReferenceDate + 757'382'400s + 250ms;
    defaults.setData("data", bytes);
    defaults.setBoolean("boolean", false);
    defaults.setNumber("number", 2.5);
    defaults.setText("text", "Zoë");
    defaults.setDate("date", date);

    // A fresh object reads the file.
    const auto reader = UserDefaults::standard("com.example.app");
    EXPECT_EQ(reader.data("data"), bytes);
    EXPECT_EQ(reader.boolean("boolean"), false);
    EXPECT_EQ(reader.number("number"), 2.5);
    EXPECT_EQ(reader.text("text"), "Zoë");
    EXPECT_EQ(reader.date("date"), date);

    const char* keys[] = {"data", "boolean", "number", "text", "date", "absent"};
    // Each key goes through all five getters, and only the one of its own type may answer.
    // has_value() is needed for the stored false, which must count as present.
    for (const char* key : keys) {
        const std::string name = key;
        EXPECT_EQ(reader.data(key).has_value(), name == "data") << key;
        EXPECT_EQ(reader.boolean(key).has_value(), name == "boolean") << key;
        EXPECT_EQ(reader.number(key).has_value(), name == "number") << key;
        EXPECT_EQ(reader.text(key).has_value(), name == "text") << key;
        EXPECT_EQ(reader.date(key).has_value(), name == "date") << key;
    }
}

TEST_F(UserDefaultsTest, EachDomainIsOneFileInTheConfigFolderAndChangesReachEveryObject) {
    auto standard = UserDefaults::standard("com.example.app");
    auto suite = UserDefaults::suite("com.example.former");
    ASSERT_TRUE(suite);
    EXPECT_EQ(folder(), platform::system::userDefaultsDirectory() / "user-defaults");
    EXPECT_EQ(standard.filePath(), folder() / "com.example.app.json");
    EXPECT_EQ(suite->filePath(), folder() / "com.example.former.json");
    EXPECT_FALSE(files::fileExists(standard.filePath())) << "nothing is written by reading";
    EXPECT_EQ(standard.boolean("onboarded"), std::nullopt);

    standard.setBoolean("onboarded", true);
    suite->setBoolean("migrated", true);
    auto other = UserDefaults::standard("com.example.app");
    other.setNumber("count", 3);
    // standard had already written its own entry before other stored the count, so an answer from
    // an earlier view of the file would miss it.
    EXPECT_EQ(standard.number("count"), 3) << "another object's change is seen";
    EXPECT_EQ(standard.boolean("onboarded"), true) << "and keeps what was there";
    EXPECT_EQ(standard.boolean("migrated"), std::nullopt) << "domains are apart";

    standard.removeObject("onboarded");
    // Removing a key that does not exist is no error and leaves the other entries in place.
    standard.removeObject("never stored");
    EXPECT_EQ(other.boolean("onboarded"), std::nullopt);
    EXPECT_EQ(other.number("count"), 3);
    EXPECT_EQ(filesInFolder(),
              (std::set<std::string>{"com.example.app.json", "com.example.former.json"}))
        << "every change replaces the file whole, leaving nothing beside it";
}

// The name becomes part of a path, so a separator or a dot name could lead out of the folder.
// suite() answers such a name with nothing, whereas standard() throws.
TEST_F(UserDefaultsTest, ASuiteWhoseNameCannotBeAFileNameDoesNotOpen) {
    // The explicit length 8 keeps the NUL inside its name. 300 characters exceed the 255 that
    // common file systems allow.
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
          std::string("../escape"), std::string("nul\0name", 8), std::string(300, 'x')}) {
        EXPECT_FALSE(UserDefaults::suite(name)) << name;
    }
    EXPECT_TRUE(UserDefaults::suite("com.ulvard.quibra"));
    EXPECT_THROW(UserDefaults::standard("a/b"), std::invalid_argument);
}

// JSON has no form for NaN or infinity, and its text must be UTF-8, which a lone E9 or FF byte is
// not; keys follow the same rule as values. The last check shows that a refused value creates no
// file.
TEST_F(UserDefaultsTest, ValuesTheFileCannotHoldAreRefused) {
    auto defaults = UserDefaults::standard("com.example.app");
    EXPECT_THROW(defaults.setNumber("n", std::nan("")), std::invalid_argument);
    EXPECT_THROW(defaults.setNumber("n", std::numeric_limits<double>::infinity()),
                 std::invalid_argument);
    EXPECT_THROW(defaults.setText("t", "caf\xE9"), std::invalid_argument);
    EXPECT_THROW(defaults.setBoolean("k\xFF", true), std::invalid_argument);
    EXPECT_FALSE(files::fileExists(defaults.filePath()));
}

// Takes each kind of damage through the same course: it reads as empty with the bytes untouched,
// the first change sets it aside, and a second change leaves the copy alone.
TEST_F(UserDefaultsTest, AFileThatIsNoJSONObjectReadsEmptyAndIsSetAsideBeforeTheFirstWrite) {
    // A parser that recursed once for each bracket without a limit could run out of stack here.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // An object whose entry nests 65 deep: more than the reader takes.
    const std::string deepEntry =
        "{\"k\": {\"text\": " + std::string(63, '[') + std::string(63, ']') + "}}";
    // deepEntry reaches 65 levels through two objects and 63 arrays. An empty file is no JSON
    // object either, so it is set aside like the rest.
    const std::string damaged[] = {
        "not json at all",
        "[\"an\", \"array\"]",
        "{\"text\": {\"text\": \"caf\xE9\"}}",  // not UTF-8
        "{\"number\": {\"number\": 1e400}}",    // beyond a double
        deep,
        deepEntry,
        "",
    };
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes.substr(0, 40));
        // The cases share one fixture, so the files of the previous case have to go first.
        files::removeItemIfPresent(folder());
        auto defaults = UserDefaults::standard("com.example.app");
        files::createDirectory(folder());
        files::writeAtomically(defaults.filePath(), bytes);
        // With an older copy already in place, the check after the first change also shows that
        // the newly damaged bytes replace it.
        files::writeAtomically(folder() / "com.example.app.unreadable.json", "an older copy");

        EXPECT_EQ(defaults.text("text"), std::nullopt);
        EXPECT_EQ(defaults.number("number"), std::nullopt);
        EXPECT_EQ(files::readContents(defaults.filePath()), bytes) << "reading changes nothing";

        defaults.setBoolean("onboarded", true);
        EXPECT_EQ(files::readContents(folder() / "com.example.app.unreadable.json"), bytes);
        EXPECT_EQ(defaults.boolean("onboarded"), true);
        const auto rewritten =
            platform::json::Value::parse(files::readContents(defaults.filePath()));
        // Only the new entry is there; nothing of the damaged content is carried over.
        EXPECT_EQ(rewritten.size(), 1u);

        defaults.setBoolean("second", true);
        EXPECT_EQ(files::readContents(folder() / "com.example.app.unreadable.json"), bytes)
            << "a readable file is not set aside";
    }
}

// A file that cannot be read at all (a folder stands in its place here) reads as empty, and is
// moved aside whole before a change replaces it, or when asked.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadAtAllIsMovedAsideWhole) {
    const auto copy = folder() / "com.example.app.unreadable.json";
    auto defaults = UserDefaults::standard("com.example.app");
    // Puts a folder at the path of the JSON file itself. The folder inside it tells a move of the
    // whole from a new, empty folder at the copy's path.
    files::createDirectory(defaults.filePath() / "inside");
    EXPECT_EQ(defaults.boolean("onboarded"), std::nullopt);
    defaults.setBoolean("onboarded", true);
    EXPECT_EQ(defaults.boolean("onboarded"), true);
    EXPECT_TRUE(files::isDirectory(copy / "inside"));

    // Both paths are cleared to start over. This time no change is made: the call itself has to do
    // the move, and it returns where the old item went.
    files::removeItem(copy);
    files::removeItem(defaults.filePath());
    files::createDirectory(defaults.filePath() / "inside");
    EXPECT_EQ(defaults.setAsideUnreadableFile(), copy);
    EXPECT_TRUE(files::isDirectory(copy / "inside"));
    EXPECT_FALSE(files::fileExists(defaults.filePath()));
}

// Asked to set the file aside, a file that is not a JSON object is copied, and one that reads, or
// none at all, is not.
TEST_F(UserDefaultsTest, OnlyAFileThatCannotBeReadIsSetAsideWhenAsked) {
    const auto copy = folder() / "com.example.app.unreadable.json";
    auto defaults = UserDefaults::standard("com.example.app");
    EXPECT_EQ(defaults.setAsideUnreadableFile(), std::nullopt);
    defaults.setBoolean("onboarded", true);
    EXPECT_EQ(defaults.setAsideUnreadableFile(), std::nullopt);
    EXPECT_FALSE(files::fileExists(copy));

    files::writeAtomically(defaults.filePath(), "[1]");
    // Content that can be read but not used is copied, so both paths hold it, unlike the folder in
    // the test above, which was moved.
    EXPECT_EQ(defaults.setAsideUnreadableFile(), copy);
    EXPECT_EQ(files::readContents(copy), "[1]");
    EXPECT_EQ(files::readContents(defaults.filePath()), "[1]") << "the file stays until a change";
}

// Unusable entries do not make the whole file unreadable: the getters skip them, and a later write
// carries them along.
TEST_F(UserDefaultsTest, EntriesOfAnotherShapeReadAsNothingAndSurviveOtherChanges) {
    auto defaults = UserDefaults::standard("com.example.app");
    files::createDirectory(folder());
    files::writeAtomically(defaults.filePath(), R"({
        "plain": true,
        "wrongType": {"boolean": 1},
        "twoTags": {"boolean": true, "number": 1},
        "badData": {"data": "not base64!"},
        "farDate": {"date": 1e300},
        "justBeyondTheClock": {"date": 8.3e9},
        "huge": {"number": 123456789012345678901234567890}
    })");
    EXPECT_EQ(defaults.boolean("plain"), std::nullopt);
    EXPECT_EQ(defaults.boolean("wrongType"), std::nullopt);
    EXPECT_EQ(defaults.number("wrongType"), std::nullopt) << "stored under another type";
    EXPECT_EQ(defaults.boolean("twoTags"), std::nullopt);
    EXPECT_EQ(defaults.data("badData"), std::nullopt);
    // A 64-bit count of nanoseconds ends near 9.22e9 seconds, and 1e300 is far past that. 8.3e9 is
    // below it, but 2001 begins 978,307,200 seconds after 1970, and the sum is about 9.28e9.
    EXPECT_EQ(defaults.date("farDate"), std::nullopt);
    // Fits the clock's ticks counted from 2001, not once 2001's offset from 1970 is added.
    EXPECT_EQ(defaults.date("justBeyondTheClock"), std::nullopt);
    // An integer too large for 64 bits still reads, as the nearest double.
    EXPECT_EQ(defaults.number("huge"), 123456789012345678901234567890.0);

    defaults.setText("added", "x");
    const auto document = platform::json::Value::parse(files::readContents(defaults.filePath()));
    // Seven entries were there and one is added. A rewrite that kept only what the getters accept
    // would leave just huge and added.
    EXPECT_EQ(document.size(), 8u);
    EXPECT_EQ(document["plain"], true);
    EXPECT_FALSE(files::fileExists(folder() / "com.example.app.unreadable.json"));
}

TEST_F(UserDefaultsTest, TheFileIsIndentedDownToTheTaggedValuesAndCompactBelow) {
    auto defaults = UserDefaults::standard("com.example.app");
    defaults.setText("text", "Zoë \"quoted\"");
    defaults.setNumber("number", 2.5);
    defaults.setDate("date", platform::time::kReferenceDate + 1s);
    defaults.setData("data", "bytes");
    // As the JSON library indents it.
    const auto written = files::readContents(defaults.filePath());
    // Parsing the text and dumping it with two spaces must reproduce it, so the store's own layout
    // has to match the library's to the byte, with a newline at the end.
    EXPECT_EQ(written, platform::json::Value::parse(written).dump(2) + "\n");
    EXPECT_NE(written.find("\n  \"number\": {\n    \"number\": 2.5\n  },\n"), std::string::npos);

    // An entry of another program nested as deep as the reader takes stays compact, so a
    // rewrite adds a few bytes, not the square of its depth.
    const std::string nested = std::string(62, '[') + "1, 2" + std::string(62, ']');
    // The file's object, the entry and 62 arrays make 64 levels, one fewer than the depth refused
    // in the damaged-file test.
    files::writeAtomically(defaults.filePath(), "{\"other\": {\"list\": " + nested + "}}");
    defaults.setBoolean("flag", true);
    const auto rewritten = files::readContents(defaults.filePath());
    // With one bracket to a line and two spaces for each level, the nested list alone would take
    // about 8,000 bytes.
    EXPECT_LT(rewritten.size(), 200u) << rewritten;
    const auto document = platform::json::Value::parse(rewritten);
    EXPECT_EQ(document["other"]["list"], platform::json::Value::parse(nested));
    EXPECT_EQ(defaults.boolean("flag"), true);
    // An entry at the deepest accepted level still counts as readable, so the change sets nothing
    // aside.
    EXPECT_FALSE(files::fileExists(folder() / "com.example.app.unreadable.json"));
}

}  // namespace
