#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

// A pass over UTF-8 bytes, a vector at a time, that checks them well-formed and finds every
// stretch where a long run of non-starters might stand. Normalising needs both of text that is
// not in its form yet: ill-formed sequences must be repaired first, and a run of more than 30
// non-starters bounded; the pass spares looking scalar by scalar at text of any script whose
// starters stand close together.
//
// Starters are known by some of their bytes alone: an ASCII byte, the lead byte of a block of
// scalars whose compatibility decompositions all begin with a starter (Latin to U+02FF, Greek,
// Cyrillic, ideographs, Hangul syllables) and the second byte of such a scalar in the blocks
// of kana, punctuation and full- and half-width forms that hold a few marks among them (U+2000
// to U+2FFF, U+3000 to U+3FFF and U+F000 to U+FFFF). Between two such bytes no run of
// non-starters is longer than the bytes between them, as no scalar's decomposition holds more
// non-starters than the scalar has bytes.

// The most bytes in a row without a byte that tells a starter, after which a stretch must be
// looked at scalar by scalar: a run there, counted with the scalar before it, stays within the
// 30 non-starters that Unicode's Stream-Safe Text Format allows.
inline constexpr std::size_t mostBytesWithoutStarter = 28;

struct StarterGapScan {
    // Whether the bytes scanned (from where the pass began to `scannedTo`) are well-formed;
    // when not, the rest says nothing.
    bool wellFormed = true;
    // Where the pass stopped: the end of the text, or the end of the block of bytes where it
    // found more than `mostBytesWithoutStarter` bytes without a starter.
    std::size_t scannedTo = 0;
    // Where that stretch must be looked at from, scalar by scalar, when it found one: the first
    // byte of the last scalar it knew for a starter, or where the pass began.
    std::size_t lookFrom = 0;
    bool foundStretch = false;
};

// Scans `text` from the scalar boundary `from`, after `bytesBefore` bytes with no byte known to
// start a starter, with the widest vectors the processor has. Where it has none, it scans
// nothing and asks for the whole text from `from` to be looked at scalar by scalar.
StarterGapScan scanForStarterGaps(std::string_view text, std::size_t from, std::size_t bytesBefore);

// Whether the bytes are well-formed UTF-8 (isWellFormedUTF8), told by the same tables as the pass
// above, a 256-bit vector of bytes at a time: only a processor that has them may run it.
bool isWellFormedUTF8With256BitVectors(std::string_view text);

// The pass with one width of vectors, which only a processor that has them may run, for tests
// that hold each to the same answers.
bool processorHas256BitVectors();
bool processorHas512BitVectors();
StarterGapScan scanForStarterGapsWith256BitVectors(std::string_view text, std::size_t from,
                                                   std::size_t bytesBefore);
StarterGapScan scanForStarterGapsWith512BitVectors(std::string_view text, std::size_t from,
                                                   std::size_t bytesBefore);

}  // namespace platform::text
