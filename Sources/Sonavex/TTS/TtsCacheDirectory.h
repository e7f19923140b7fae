#pragma once

#include <filesystem>

// The root below which synthesis models are cached; each synthesizer and the grapheme-to-phoneme
// models keep their files in folders of their own inside it (those models in "Models/kokoro").
namespace sonavex::TtsCacheDirectory {

// The home folder, then ".cache", then "sonavex". When nothing exists at that path it is first
// created as a folder, with any missing folders above it; something already there (even a file)
// is returned as it is. Throws the file system's error when the folder cannot be created.
// Callable from any thread: two calls racing to create the folder both succeed.
std::filesystem::path ensure();

// The "Models" folder inside that root, where every synthesizer's default downloads go, made
// the same way (the root with it) when nothing exists at its path. Throws as ensure() does.
std::filesystem::path ensureModels();

}  // namespace sonavex::TtsCacheDirectory
