/*
 * Holds what differs between the model versions in one constant table and answers each question
 * about a version by reading its row. The public functions all go through facts(), which uses the
 * enumerator's value as the row index, so table and enum must keep the same order. The folder name
 * takes one step more, from version to repository to that repository's folder.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"

#include <array>

namespace sonavex {

namespace {

struct VersionFacts {
    AsrModelVersion version;
    std::string_view name;
    Repo repo;
    int blankId;
    int decoderLayers;
    int encoderHiddenSize;
    bool hasFusedEncoder;
    bool isV3Family;
    bool requiresMacOS15;
};

// Row n must describe the enumerator with value n: tdtCtc110m has value 5 and stands at index 5. A
// new version needs its row at the matching place and a larger array size.
constexpr std::array<VersionFacts, 7> versionFacts = {{
    {AsrModelVersion::v2, "v2", Repo::parakeetV2, 1024, 2, 1024, false, false, false},
    {AsrModelVersion::v3, "v3", Repo::parakeetV3, 8192, 2, 1024, false, true, false},
    {AsrModelVersion::vellix, "vellix", Repo::parakeetVellix, 8192, 2, 1024, false, true, true},
    {AsrModelVersion::ultra, "ultra", Repo::parakeetUltra, 8192, 2, 1024, false, true, false},
    {AsrModelVersion::quorin2, "quorin2", Repo::quorin2, 8192, 2, 1024, false, true, true},
    {AsrModelVersion::tdtCtc110m, "tdtCtc110m", Repo::parakeetTdtCtc110m, 1024, 1, 512, true, false,
     false},
    {AsrModelVersion::tdtJa, "tdtJa", Repo::parakeetJa, 3072, 2, 1024, false, false, false},
}};

// Taken from the table, so allCases lists the versions without a second list to maintain.
constexpr auto versionCases = casesOf(versionFacts, &VersionFacts::version);

// There is no bounds check, so the version must be a declared enumerator.
const VersionFacts& facts(AsrModelVersion version) {
    return versionFacts[static_cast<std::size_t>(version)];
}

}  // namespace

template <>
std::span<const AsrModelVersion> allCases<AsrModelVersion>() {
    return versionCases;
}

std::string_view toString(AsrModelVersion version) {
    return facts(version).name;
}

Repo repo(AsrModelVersion version) {
    return facts(version).repo;
}

std::string_view cacheFolderName(AsrModelVersion version) {
    return folderName(repo(version));
}

int blankId(AsrModelVersion version) {
    return facts(version).blankId;
}

int decoderLayers(AsrModelVersion version) {
    return facts(version).decoderLayers;
}

int encoderHiddenSize(AsrModelVersion version) {
    return facts(version).encoderHiddenSize;
}

bool hasFusedEncoder(AsrModelVersion version) {
    return facts(version).hasFusedEncoder;
}

bool isV3Family(AsrModelVersion version) {
    return facts(version).isV3Family;
}

bool requiresMacOS15(AsrModelVersion version) {
    return facts(version).requiresMacOS15;
}

}  // namespace sonavex
