#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"

// Puts the files of StyleTTS2 in the model cache: the eight default stage models and the token
// buckets from "Brintel/StyleTTS-2-coreml" (its "iteration_3/compiled" folder, kept as
// "styletts2"), the English grapheme-to-phoneme assets and the lexicon "us_lexicon_cache.json"
// of the shared "kokoro" folder. The cache root is the caller's folder, else the synthesis cache
// root's "Models" (created when missing). Every check of the disk comes before any request, so
// a warm cache needs no network.
//
// Stateless free functions, safe on any thread; each blocks on its downloads. Every download
// failure is StyleTTS2Error::downloadFailed carrying the hub's description; errors of making
// the cache root or the "kokoro" folder pass through unchanged.
namespace sonavex::StyleTTS2ResourceDownloader {

// The eight default models as a model bundle of the root ("styletts2" below it): present when
// each exists, its lines and failures as ensureDefaultModels says, a missing model
// StyleTTS2Error::modelFileNotFound(file) and one the runtime refuses corruptedModel(file,
// reason).
ModelBundle defaultModels(const std::optional<std::filesystem::path>& directory);

// Both models of the token bucket `t` in `modelsFolder` as a model bundle, its lines and
// failures as ensureBucket says (the line counts what is missing when the bundle is made).
// A bucket other than 64, 128 or 256 is StyleTTS2Error::noBucketAvailable(t).
ModelBundle bucket(int t, const std::filesystem::path& modelsFolder);

// The "styletts2" folder under the root. When one of the eight default models is missing, the
// repository is downloaded into the root (not the folder). The files are not tested again
// afterwards: one still missing shows when it is loaded.
std::filesystem::path ensureDefaultModels(const std::optional<std::filesystem::path>& directory,
                                          const DownloadProgressHandler& progressHandler = {});

// Both models of the token bucket `t` in `modelsFolder` (the folder ensureDefaultModels gave),
// fetched as the repository's variant "t" + t into the folder's parent when either is missing.
// A bucket other than 64, 128 or 256 is StyleTTS2Error::noBucketAvailable(t).
void ensureBucket(int t, const std::filesystem::path& modelsFolder);

// The G2P encoder, decoder and vocabulary in the root's "kokoro" folder, downloaded as the
// Kokoro repository's "g2p-only" variant when one is missing.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const DownloadProgressHandler& progressHandler = {});

// The default root's "kokoro" folder once "us_lexicon_cache.json" is there, always under the
// default root. A missing file is fetched from the Kokoro repository's "main" revision; its body
// is kept only when it is a JSON object, so an error page never takes the lexicon's place.
// While the hub is offline nothing is sent and a missing file fails at once.
std::filesystem::path ensureLexiconCache();

// Everything the English phonemizer reads, below the default root: the G2P assets, the lexicon,
// then the shared G2P model's files. The "kokoro" folder holding the lexicon; each step's
// errors are thrown.
std::filesystem::path ensureEnglishFrontEnd();

}  // namespace sonavex::StyleTTS2ResourceDownloader
