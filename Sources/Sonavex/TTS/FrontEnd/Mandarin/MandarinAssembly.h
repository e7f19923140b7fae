#pragma once

#include <span>
#include <string>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinSegmentation.h"

// The last step of the Mandarin front end: segments to the phoneme string. Pure apart from its
// warnings; any thread.
namespace sonavex::MandarinAssembly {

// Visits the segments in order. Pinyin readings become syllables (an "er" ending a word read
// one syllable per character is marked as an erhua suffix when `MandarinErhua::isSuffix` holds
// for the word after the characters pending since the last flush) and join the pending
// syllables with the lexicon's syllables (which clear the pending characters). Punctuation,
// literals and overrides flush the pending syllables and are appended as they are. Flushing
// merges erhua and applies tone sandhi over the whole stretch, then appends each syllable's
// bopomofo with its tone digit; a syllable without one is left out with the warning "Mandarin
// G2P dropped untranslatable syllable '<base><tone>'".
std::string assemble(std::span<const MandarinSegmentation::Segment> segments,
                     const AppLogger& logger);

}  // namespace sonavex::MandarinAssembly
