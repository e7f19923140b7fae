#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/Shared/Download/DownloadProgress.h"

// The files the StyleTTS2 phonemizer reads, fetched for StyleTTS2 and Tessaro with StyleTTS2's
// lines (on the "StyleTTS2ResourceDownloader" logger) and errors: the English G2P model's files
// (G2PModelFiles.h) and the English lexicon (EnglishFrontEndFiles.h) in the "kokoro" folder of
// a models folder, and the shared G2P model's files. Every download failure is
// StyleTTS2Error::downloadFailed carrying the hub's description; errors of making the cache
// root or the "kokoro" folder pass through unchanged. Stateless free functions, safe on any
// thread; each blocks on its downloads.
namespace sonavex::StyleTTS2PhonemizerFiles {

// The G2P encoder, decoder and vocabulary in the "kokoro" folder of the caller's folder, else of
// the synthesis cache root's "Models", downloaded as the Kokoro repository's "g2p-only" variant
// when one is missing.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const DownloadProgressHandler& progressHandler = {});

// The default models folder's "kokoro" folder once "us_lexicon_cache.json" is there, always
// under the default root (EnglishFrontEndFiles::ensureLexicon); a failure to fetch it is
// downloadFailed("us_lexicon_cache.json: " + its description).
std::filesystem::path ensureLexiconCache();

// Everything the phonemizer reads, below the default root: the G2P assets, the lexicon, then the
// shared G2P model's files. The "kokoro" folder holding the lexicon; each step's errors are
// thrown.
std::filesystem::path ensureEnglishFrontEnd();

}  // namespace sonavex::StyleTTS2PhonemizerFiles
