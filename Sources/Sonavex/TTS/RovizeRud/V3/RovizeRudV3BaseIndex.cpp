/*
 * Settles which files of the pinned base commit belong to the packages a manifest reuses. Entries
 * come from the cached index or, when that can't be decoded, from the hub's listing followed page
 * by page. Either source then passes the same filter, path test and completeness test, and only a
 * list that passes is written back as the cache for the next call.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3BaseIndex.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pins.h"

namespace sonavex::RovizeRudV3Assets {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kCompiledPackageFiles{"coremldata.bin", "model.mil",
                                                                "weights/weight.bin"};
constexpr std::array<std::string_view, 3> kSourcePackageFiles{
    "Manifest.json", "Data/com.apple.CoreML/model.mlmodel",
    "Data/com.apple.CoreML/weights/weight.bin"};

// Only decoding is tested here; baseIndex judges the contents afterwards.
std::optional<std::vector<TreeFile>> cachedIndex(const fs::path& root) {
    try {
        return decodeTreeFiles(platform::files::readContents(root / baseIndexFileName));
    } catch (const std::exception&) {
        // Missing, unreadable or not an index: the hub is listed instead.
        return std::nullopt;
    }
}

std::vector<TreeFile> listedIndex(const std::string& directory) {
    // The closing slash matters: without it, a repository whose name merely begins with this one's
    // would pass the test on the next page's address.
    const std::string listingPrefix =
        ModelRegistry::baseURL() + "/api/models/" + std::string(repositoryId) + "/";
    std::optional<platform::net::URL> next =
        ModelRegistry::apiModels(repositoryId, "tree/" + pins().baseRevision + "/" + directory +
                                                   "?recursive=true&limit=1000");
    // Addresses asked so far. A page that links back to an earlier one would otherwise keep the
    // loop running for good.
    std::set<std::string> requested;
    std::vector<TreeFile> entries;
    while (next) {
        if (!requested.insert(next->absoluteString()).second) {
            throw RovizeRudError::downloadFailed("Repeated asset listing page");
        }
        const auto [body, response] = ModelHub::fetchWithAuth(*next);
        if (response.statusCode != 200) {
            throw RovizeRudError::downloadFailed("Unable to list pinned base packages");
        }
        auto page = decodeTreeFiles(body);
        entries.insert(entries.end(), std::make_move_iterator(page.begin()),
                       std::make_move_iterator(page.end()));
        // An empty result ends the loop. The address comes from the response, so it is tested
        // here, before the next pass requests it.
        next = HFClient::nextPageURL(response);
        if (next && !next->absoluteString().starts_with(listingPrefix)) {
            throw RovizeRudError::downloadFailed("Invalid pagination URL");
        }
    }
    return entries;
}

bool isComplete(const std::vector<TreeFile>& kept, const std::vector<std::string>& prefixes) {
    // Needed because all_of over no prefixes is true: a manifest without models keeps nothing and
    // would otherwise count as complete.
    if (kept.empty()) {
        return false;
    }
    std::set<std::string_view> paths;
    for (const auto& entry : kept) {
        paths.insert(entry.path);
    }
    return std::all_of(prefixes.begin(), prefixes.end(), [&paths](const std::string& prefix) {
        // Both arrays must keep the same length, since the conditional binds one reference to
        // either of them.
        const auto& names =
            prefix.ends_with(".mlmodelc/") ? kCompiledPackageFiles : kSourcePackageFiles;
        return std::all_of(names.begin(), names.end(), [&](std::string_view name) {
            return paths.contains(prefix + std::string(name));
        });
    });
}

}  // namespace

// "KokoroTail" in "ANE" gives "ANE/KokoroTail_v2.mlmodelc/", and "KokoroNoise_v2" there gives
// "ANE/KokoroNoise_v2.mlpackage/". The closing slash lets callers match by prefix without catching
// a longer package name.
std::string basePackagePrefix(const std::string& model, const std::string& directory) {
    std::string name = model;
    if (name == "KokoroProsody" || name == "KokoroTail") {
        name += "_v2";
    }
    const bool compiled = name == "KokoroProsody_v2" || name == "KokoroTail_v2" ||
                          (name == "KokoroNoise_v2" && directory == "ANE-zh");
    return directory + "/" + name + (compiled ? ".mlmodelc/" : ".mlpackage/");
}

std::vector<TreeFile> baseIndex(const Manifest& manifest, const fs::path& root) {
    auto entries = cachedIndex(root);
    if (!entries) {
        entries = listedIndex(manifest.base.directory);
    }
    std::vector<std::string> prefixes;
    for (const auto& model : manifest.base.models) {
        prefixes.push_back(basePackagePrefix(model, manifest.base.directory));
    }
    std::vector<TreeFile> kept;
    std::copy_if(entries->begin(), entries->end(), std::back_inserter(kept),
                 [&prefixes](const TreeFile& entry) {
                     // Other entry types, such as folders, have no content to fetch and drop out
                     // here.
                     return entry.type == "file" &&
                            std::any_of(prefixes.begin(), prefixes.end(),
                                        [&entry](const std::string& prefix) {
                                            return entry.path.starts_with(prefix);
                                        });
                 });
    for (const auto& entry : kept) {
        validatePath(entry.path);
    }
    if (!isComplete(kept, prefixes)) {
        throw RovizeRudError::downloadFailed("Pinned base packages are incomplete");
    }
    // Also runs when the entries came from the cache, which is then rewritten in its filtered
    // form.
    platform::files::writeAtomically(root / baseIndexFileName, encodeTreeFiles(kept));
    return kept;
}

}  // namespace sonavex::RovizeRudV3Assets
