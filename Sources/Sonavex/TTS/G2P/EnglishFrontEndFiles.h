#pragma once

#include <filesystem>
#include <string_view>

#include "Sonavex/Shared/AppLogger.h"

// The English lexicon every English phonemizer reads beside the shared G2P model: the Kokoro
// repository's "us_lexicon_cache.json", kept in the "kokoro" folder of a models folder next to
// the G2P model's files (G2PModelFiles.h), so whichever synthesizer asks first fetches it for all
// of them. Each caller words its failures and gives the logger its lines go to. Stateless; safe
// on any thread.
namespace sonavex::EnglishFrontEndFiles {

inline constexpr std::string_view lexiconFile = "us_lexicon_cache.json";

// The "kokoro" folder of `modelsFolder` (created when missing) once the lexicon is there. A
// file already there is used whatever it holds, without a request. A missing one is fetched
// from the repository's "main" revision and kept only when its body is a JSON object, so that
// an error page never takes the lexicon's place; while the hub is offline nothing is sent and a
// missing file fails at once (DownloadError::networkDisabled). Throws every failure unchanged:
// the folder's, the hub's and the body's.
std::filesystem::path ensureLexicon(const std::filesystem::path& modelsFolder,
                                    const AppLogger& logger);

}  // namespace sonavex::EnglishFrontEndFiles
