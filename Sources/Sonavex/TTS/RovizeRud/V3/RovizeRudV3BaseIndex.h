#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Manifest.h"

// The files of the base checkpoint that a v3 release reuses: the hub's paged tree listing of the
// pinned base commit, filtered to the base packages, tested complete and cached in the root as
// "base-index-v3.json". Runs on the caller's thread; cancellation reaches it through the
// requests it awaits.
namespace sonavex::RovizeRudV3Assets {

inline constexpr std::string_view baseIndexFileName = "base-index-v3.json";

// The repository folder of one base model: "<directory>/<name>.<extension>/", with
// "KokoroProsody" and "KokoroTail" as their "_v2" names, compiled (".mlmodelc") for those two and
// for "KokoroNoise_v2" below "ANE-zh", source (".mlpackage") otherwise.
std::string basePackagePrefix(const std::string& model, const std::string& directory);

// The entries of the base packages, in listing order. The cached index in `root` is used when
// it decodes, else the hub is listed at the pinned base revision 1000 entries a page. The kept
// entries are tested (safe paths; every package with its three files) before the index is
// written, atomically, so a failure leaves an earlier index as it was. Throws
// RovizeRudError::downloadFailed ("Repeated asset listing page", "Unable to list pinned base
// packages", "Invalid pagination URL", "Unsafe asset path: <path>", "Pinned base packages are
// incomplete"), a page's decoding error, and the hub's errors unchanged.
std::vector<TreeFile> baseIndex(const Manifest& manifest, const std::filesystem::path& root);

}  // namespace sonavex::RovizeRudV3Assets
