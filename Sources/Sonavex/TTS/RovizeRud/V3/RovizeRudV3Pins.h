#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"

namespace sonavex::RovizeRudV3Assets {

// The commits and digests the v3 installation is verified against. Commit ids are 40 lowercase
// hexadecimal characters, digests (SHA-256) 64. They belong to the model release that is pinned:
// the compiled-in values are placeholders of those forms that no release matches, so a v3
// install fails its manifest check until real pins replace them.
struct Pins {
    // The v3 release: the manifest and every file it lists; part of the cache folder's name.
    std::string v3Revision;
    // The base checkpoint: the seven base packages, the English vocabulary, the voices.
    std::string baseRevision;
    std::string englishManifestSHA256;
    std::string mandarinManifestSHA256;
    std::string japaneseManifestSHA256;
    std::int64_t englishVocabBytes = 1416;
    std::string englishVocabSHA256;

    // The manifest digest of English, Mandarin or Japanese; none for another variant.
    std::optional<std::string> manifestSHA256(RovizeRudVariant variant) const;
};

// The pins in force: the compiled-in ones unless a ScopedPins overrides them.
Pins pins();

// Puts other pins in force for the scope's life (tests serve a release of their own). Not for
// use while an installation runs on another thread.
class ScopedPins {
  public:
    explicit ScopedPins(Pins pins);
    ~ScopedPins();
    ScopedPins(const ScopedPins&) = delete;
    ScopedPins& operator=(const ScopedPins&) = delete;

  private:
    std::optional<Pins> previous_;
};

}  // namespace sonavex::RovizeRudV3Assets
