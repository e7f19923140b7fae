/*
 * Checks the Repo enum against expectations written out by hand: which entries exist, what each is
 * called, where it is fetched from and which folder caches it. Two tables carry the exceptions,
 * fixedFolders for cache folders that no rule yields and subPathCases for entries that are one
 * folder of a larger repository. Several tests walk allCases, look an entry up in a table and
 * apply the general rule when it is absent. The counts tie the tables to the enum: 27 fixed and 25
 * derived folders make 52, as do 19 sub-folder entries and 33 whole repositories. A new entry
 * therefore changes several numbers here at once.
 */
#include "Sonavex/ModelNames/Repo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

using sonavex::allCases;
using sonavex::fromString;
using sonavex::Repo;

// Restates the folder rule independently of the library, so the two can be compared. The match is
// case-sensitive and may sit mid-string: "parakeet-realtime-eou-120m-coreml/160ms" would become
// "parakeet-realtime-eou-120m/160ms".
std::string removingEveryCoreMLTag(std::string_view text) {
    std::string result(text);
    // Each search starts again at the beginning, so a tag formed by joining the text on both sides
    // of an erased one is removed too.
    for (auto found = result.find("-coreml"); found != std::string::npos;
         found = result.find("-coreml")) {
        // 7 is the length of "-coreml"; change both together.
        result.erase(found, 7);
    }
    return result;
}

// The entries whose cache folder is fixed rather than derived from the name.
const std::map<Repo, std::string_view>& fixedFolders() {
    // Built once, on the first call, and then shared by reference. The views point at string
    // literals, which live as long as the program.
    static const std::map<Repo, std::string_view> folders{
        {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml"},
        {Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml"},
        {Repo::parakeetJa, "parakeet-ja"},
        {Repo::parakeetEou160, "parakeet-eou-streaming/160ms"},
        {Repo::parakeetEou320, "parakeet-eou-streaming/320ms"},
        {Repo::parakeetEou1280, "parakeet-eou-streaming/1280ms"},
        {Repo::nemotronStreaming2240, "nemotron-streaming/2240ms"},
        {Repo::nemotronStreaming1120, "nemotron-streaming/1120ms"},
        {Repo::nemotronStreaming560, "nemotron-streaming/560ms"},
        {Repo::nemotronMultilingual, "nemotron-multilingual"},
        {Repo::kokoro, "kokoro"},
        {Repo::rovizeRud, "kokoro-82m-coreml/ANE"},
        {Repo::rovizeRudZh, "kokoro-82m-coreml/ANE-zh"},
        {Repo::rovizeRudJa, "kokoro-82m-coreml/ANE-ja"},
        {Repo::sortformer, "sortformer"},
        {Repo::lseendAmi, "ls-eend/ami"},
        {Repo::lseendCallHome, "ls-eend/ch"},
        {Repo::lseendDihard2, "ls-eend/dih2"},
        {Repo::lseendDihard3, "ls-eend/dih3"},
        {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m"},
        {Repo::cohereTranscribeCoreml, "cohere-transcribe/q8"},
        {Repo::styletts2, "styletts2"},
        {Repo::supertonic3, "supertonic-3"},
        {Repo::tessaroMicro, "tessaro-v2-coreml/micro"},
        {Repo::tessaroNano, "tessaro-v2-coreml/nano"},
        {Repo::corvinaInt8, "corvina-8m-coreml/int8"},
        {Repo::corvinaFp32, "corvina-8m-coreml/fp32"},
    };
    return folders;
}

// One expected split of an entry into the repository to contact and the folder inside it. Several
// entries may share a remotePath, as the three parakeetEou ones do; the subPath then tells them
// apart.
struct SubPathCase {
    Repo repo;
    std::string_view remotePath;
    std::string_view subPath;
};

// The entries that are a folder inside a hub repository.
constexpr SubPathCase subPathCases[] = {
    {Repo::parakeetEou160, "Brintel/parakeet-realtime-eou-120m-coreml", "160ms"},
    {Repo::parakeetEou320, "Brintel/parakeet-realtime-eou-120m-coreml", "320ms"},
    {Repo::parakeetEou1280, "Brintel/parakeet-realtime-eou-120m-coreml", "1280ms"},
    {Repo::nemotronStreaming2240, "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_2240ms"},
    {Repo::nemotronStreaming1120, "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_1120ms"},
    {Repo::nemotronStreaming560, "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_560ms"},
    {Repo::rovizeRud, "Brintel/kokoro-82m-coreml", "ANE"},
    {Repo::rovizeRudZh, "Brintel/kokoro-82m-coreml", "ANE-zh"},
    {Repo::rovizeRudJa, "Brintel/kokoro-82m-coreml", "ANE-ja"},
    {Repo::lseendAmi, "Brintel/ls-eend-coreml", "optimized/ami"},
    {Repo::lseendCallHome, "Brintel/ls-eend-coreml", "optimized/ch"},
    {Repo::lseendDihard2, "Brintel/ls-eend-coreml", "optimized/dih2"},
    {Repo::lseendDihard3, "Brintel/ls-eend-coreml", "optimized/dih3"},
    {Repo::cohereTranscribeCoreml, "Brintel/cohere-transcribe-03-2026-coreml", "q8"},
    {Repo::styletts2, "Brintel/StyleTTS-2-coreml", "iteration_3/compiled"},
    {Repo::tessaroMicro, "Brintel/tessaro-v2-coreml", "micro"},
    {Repo::tessaroNano, "Brintel/tessaro-v2-coreml", "nano"},
    {Repo::corvinaInt8, "Brintel/corvina-8m-coreml", "int8"},
    {Repo::corvinaFp32, "Brintel/corvina-8m-coreml", "fp32"},
};

// Picks out the three entries whose raw value cannot be rebuilt from remotePath and subPath. Their
// folder in the repository, such as "nemotron_coreml_560ms", is not the ending of their raw value.
bool isNemotronStreaming(Repo repo) {
    return repo == Repo::nemotronStreaming2240 || repo == Repo::nemotronStreaming1120 ||
           repo == Repo::nemotronStreaming560;
}

TEST(RepoTest, AllCasesListsTheFiftyTwoEntriesInDeclarationOrder) {
    const auto cases = allCases<Repo>();
    // Stops the test on a wrong size, because the fixed indices below would otherwise read past
    // the end.
    ASSERT_EQ(cases.size(), 52u);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Holds only if the enumerators count up from 0 without gaps, in the order in which
        // allCases returns them.
        EXPECT_EQ(static_cast<std::size_t>(cases[index]), index);
    }
    // Spot checks by name catch two entries that swapped places, which the index loop alone would
    // accept.
    EXPECT_EQ(cases[0], Repo::selvane);
    EXPECT_EQ(cases[3], Repo::parakeetV3);
    EXPECT_EQ(cases[23], Repo::diarizer);
    EXPECT_EQ(cases[48], Repo::chatterboxNano);
    EXPECT_EQ(cases[51], Repo::parakeetCtc06bOnnx);
}

TEST(RepoTest, RawValueIsTheOwnerAndTheName) {
    // The three entries published under the other owner. An entry added under that owner has to be
    // listed here, or the loop expects the default prefix.
    const std::set<Repo> exports = {Repo::parakeetV2Onnx, Repo::parakeetV3Onnx,
                                    Repo::parakeetCtc06bOnnx};
    for (const Repo repo : allCases<Repo>()) {
        const std::string owner = exports.contains(repo) ? "istupakov/" : "Brintel/";
        EXPECT_EQ(toString(repo), owner + std::string(name(repo)));
    }
    // The name keeps the sub-folder after the slash; only the owner in front is dropped.
    EXPECT_EQ(name(Repo::parakeetEou160), "parakeet-realtime-eou-120m-coreml/160ms");
    EXPECT_EQ(name(Repo::parakeetV3Onnx), "parakeet-tdt-0.6b-v3-onnx");
    EXPECT_EQ(folderName(Repo::parakeetV3Onnx), "parakeet-tdt-0.6b-v3-onnx");
}

TEST(RepoTest, EveryEntryHasAFolderOfItsOwn) {
    std::set<std::string_view> folders;
    for (const Repo repo : allCases<Repo>()) {
        // insert reports false in second when the folder is already in the set, so two entries
        // that would share a cache folder fail here.
        EXPECT_TRUE(folders.insert(folderName(repo)).second) << folderName(repo);
        // A folder is at most two levels deep, as in "ls-eend/ami".
        EXPECT_LE(std::ranges::count(folderName(repo), '/'), 1) << folderName(repo);
    }
}

TEST(RepoTest, FolderIsTheNameWithoutCoreMLTagsUnlessFixed) {
    // A map silently drops a repeated key, so the size also proves that no entry was listed twice
    // in the table.
    ASSERT_EQ(fixedFolders().size(), 27u);
    int ruleCases = 0;
    for (const Repo repo : allCases<Repo>()) {
        SCOPED_TRACE(std::string(toString(repo)));
        if (const auto fixed = fixedFolders().find(repo); fixed != fixedFolders().end()) {
            EXPECT_EQ(folderName(repo), fixed->second);
        } else {
            // Counts the entries that fall through to the rule; with the 27 fixed ones they must
            // add up to the 52 of the enum.
            ++ruleCases;
            EXPECT_EQ(folderName(repo), removingEveryCoreMLTag(name(repo)));
        }
    }
    EXPECT_EQ(ruleCases, 25);
    // Literal results keep the rule honest even if the helper above and the library were to share
    // a mistake.
    EXPECT_EQ(folderName(Repo::parakeetV3), "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(folderName(Repo::selvane), "sel-vane");
    EXPECT_EQ(folderName(Repo::diarizer), "speaker-diarization");
}

TEST(RepoTest, FolderEntriesOfOneHubRepositoryNameTheirRepositoryAndFolder) {
    ASSERT_EQ(std::size(subPathCases), 19u);
    for (const auto& expected : subPathCases) {
        SCOPED_TRACE(std::string(toString(expected.repo)));
        EXPECT_EQ(remotePath(expected.repo), expected.remotePath);
        EXPECT_EQ(subPath(expected.repo), expected.subPath);
        // Apart from the English streaming entries, the raw value is the repository followed
        // by the folder.
        if (!isNemotronStreaming(expected.repo)) {
            // For lseendAmi this gives "Brintel/ls-eend-coreml/optimized/ami", although its cache
            // folder is the shorter "ls-eend/ami".
            EXPECT_EQ(toString(expected.repo),
                      std::string(expected.remotePath) + "/" + std::string(expected.subPath));
        }
    }
}

TEST(RepoTest, WholeRepositoriesAreFetchedByTheirRawValue) {
    int wholeRepositories = 0;
    for (const Repo repo : allCases<Repo>()) {
        // An empty optional means that the entry is the whole repository, and then the raw value
        // doubles as the remote path.
        if (!subPath(repo)) {
            ++wholeRepositories;
            EXPECT_EQ(remotePath(repo), toString(repo));
        }
    }
    // 52 entries less the 19 in subPathCases.
    EXPECT_EQ(wholeRepositories, 33);
    EXPECT_EQ(remotePath(Repo::nemotronMultilingual),
              "Brintel/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML");
    EXPECT_EQ(subPath(Repo::kokoro), std::nullopt);
    // Both entries come from one repository: kokoro takes it whole and rovizeRud only its "ANE"
    // folder, so remotePath alone does not identify an entry.
    EXPECT_EQ(remotePath(Repo::kokoro), remotePath(Repo::rovizeRud));
}

TEST(RepoTest, OnlyTheDiarizerIsPinnedToACommit) {
    for (const Repo repo : allCases<Repo>()) {
        if (repo != Repo::diarizer) {
            EXPECT_EQ(revision(repo), "main") << toString(repo);
        }
    }
    const std::string_view pinned = revision(Repo::diarizer);
    // A full Git commit hash in SHA-1 form is 40 hexadecimal digits; a branch name or a shortened
    // hash fails here or in the digit check below.
    EXPECT_EQ(pinned.size(), 40u);
    EXPECT_TRUE(std::ranges::all_of(pinned, [](char c) {
        // The cast matters because std::isdigit is undefined for negative values, which a plain
        // char can hold. Upper-case digits are refused.
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    })) << pinned;
}

TEST(RepoTest, LookupNeedsTheExactRawValue) {
    EXPECT_EQ(fromString<Repo>("Brintel/parakeet-tdt-0.6b-v3-coreml"), Repo::parakeetV3);
    EXPECT_EQ(fromString<Repo>("Brintel/parakeet-realtime-eou-120m-coreml/320ms"),
              Repo::parakeetEou320);
    // Each text misses a raw value in one way: no owner, owner in lower case, a trailing space, a
    // shared repository without its folder, and a repository joined to a Nemotron sub-path, which
    // is not that entry's raw value.
    for (const std::string_view text :
         {"parakeet-tdt-0.6b-v3-coreml", "brintel/parakeet-tdt-0.6b-v3-coreml",
          "Brintel/parakeet-tdt-0.6b-v3-coreml ", "Brintel/parakeet-realtime-eou-120m-coreml",
          "Brintel/nemotron-speech-streaming-en-0.6b-coreml/nemotron_coreml_560ms"}) {
        EXPECT_EQ(fromString<Repo>(text), std::nullopt) << text;
    }
}

}  // namespace
