#include "Talvoro/NamedPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"

namespace talvoro {
namespace {

namespace fs = std::filesystem;

// The files "Recordings/1.wav" to "Recordings/<count>.wav".
std::vector<std::string> recordings(int count) {
    std::vector<std::string> names;
    for (int index = 1; index <= count; ++index) {
        names.push_back("Recordings/" + std::to_string(index) + ".wav");
    }
    return names;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct NamingCase {
    const char* id;
    // The files on disk, relative to the test's folder.
    std::vector<std::string> onDisk;
    // The items named, relative to it, in the order a notice gets them.
    std::vector<std::string> items;
    // The names, "{}" standing for the test's folder.
    std::string named;
};

void PrintTo(const NamingCase& row, std::ostream* out) {
    *out << row.id;
}

const std::vector<NamingCase> kCases = {
    {"OneFileAloneInItsFolderByItsPath",
     {"Recordings/kept.wav"},
     {"Recordings/kept.wav"},
     "{}/Recordings/kept.wav"},
    // Delete All could remove none of them.
    {"EveryFileOfAFolderByTheFolderOnce", recordings(60), recordings(60),
     "everything in {}/Recordings (60 files and folders)"},
    // None could be made the user's alone, the folder with them.
    {"AFolderAndEverythingInItByTheFolderOnce",
     {"Copy/history.json", "Copy/Recordings/1.wav", "Copy/Recordings/2.wav"},
     {"Copy", "Copy/history.json", "Copy/Recordings", "Copy/Recordings/1.wav",
      "Copy/Recordings/2.wav"},
     "{}/Copy and everything in it (4 files and folders)"},
    {"AFolderNamedWithOnlySomeOfItsItemsIsNotFolded",
     {"Copy/history.json", "Copy/Recordings/1.wav"},
     {"Copy", "Copy/Recordings/1.wav"},
     "{}/Copy, {}/Copy/Recordings/1.wav"},
    // Every item of "Quibra" is named, but not everything in its folder "sub": "Quibra" does
    // not stand for everything in it.
    {"AFolderOneOfWhoseFoldersIsNamedWithOnlySomeOfItsItemsIsNotFolded",
     {"Quibra/history.json", "Quibra/settings.json", "Quibra/sub/open.wav",
      "Quibra/sub/narrowed.wav"},
     {"Quibra", "Quibra/history.json", "Quibra/settings.json", "Quibra/sub", "Quibra/sub/open.wav"},
     "{}/Quibra, {}/Quibra/history.json, {}/Quibra/settings.json, {}/Quibra/sub, "
     "{}/Quibra/sub/open.wav"},
    {"EverythingInAFolderCountsEveryItemBelowIt",
     {"Quibra/history.json", "Quibra/sub/1.wav", "Quibra/sub/2.wav"},
     {"Quibra/history.json", "Quibra/sub", "Quibra/sub/1.wav", "Quibra/sub/2.wav"},
     "everything in {}/Quibra (4 files and folders)"},
    {"PastFivePlacesTheRestAreCounted",
     recordings(9),
     {"Recordings/1.wav", "Recordings/2.wav", "Recordings/3.wav", "Recordings/4.wav",
      "Recordings/5.wav", "Recordings/6.wav", "Recordings/7.wav"},
     "{}/Recordings/1.wav, {}/Recordings/2.wav, {}/Recordings/3.wav, {}/Recordings/4.wav, "
     "{}/Recordings/5.wav and 2 more"},
    // The history file comes first, and a folder is named where its first item came.
    {"AFoldedFolderKeepsItsPlaceInTheOrder", joined({"history.json"}, recordings(3)),
     joined({"history.json"}, recordings(3)),
     "{}/history.json, everything in {}/Recordings (3 files and folders)"},
    {"ItemsNamedTwiceAreNamedOnce",
     {"a.wav", "b.wav", "c.wav"},
     {"a.wav", "b.wav", "a.wav"},
     "{}/a.wav, {}/b.wav"},
    {"ItemsThatAreGoneAreNamedAsGiven",
     {},
     {"gone/a.wav", "gone/b.wav"},
     "{}/gone/a.wav, {}/gone/b.wav"},
};

class NamedPlacesTest : public ::testing::TestWithParam<NamingCase> {
  protected:
    testsupport::TemporaryDirectory folder;
};

TEST_P(NamedPlacesTest, NameAFolderWhoseEveryItemIsNamedOnceAndCountPastTheFirstFive) {
    const auto& row = GetParam();
    for (const auto& file : row.onDisk) {
        folder.write(file, "RIFF");
    }
    std::vector<fs::path> items;
    for (const auto& item : row.items) {
        items.push_back(folder / item);
    }
    std::string expected = row.named;
    for (auto at = expected.find("{}"); at != std::string::npos; at = expected.find("{}")) {
        expected.replace(at, 2, folder.path().string());
    }
    EXPECT_EQ(NamedPlaces::inNotice(items), expected);
}

INSTANTIATE_TEST_SUITE_P(Items, NamedPlacesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NamingCase>& row) {
                             return std::string(row.param.id);
                         });

}  // namespace
}  // namespace talvoro
