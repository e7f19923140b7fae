#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// Piece texts as a trie over Unicode scalars, so that segmentation extends a candidate by one
// scalar with one step instead of hashing the whole candidate again. A node stands for a prefix
// of at least one piece text and carries the id of the piece whose whole text it is, if any.
// Immutable once built.
class SentencePieceTrie {
  public:
    using Node = std::uint32_t;
    static constexpr Node none = UINT32_MAX;
    static constexpr int noPiece = -1;

    // Where a walk stands: the node (`none` when no piece text continues so), the id of the
    // piece whose whole text it is (`noPiece` for a bare prefix or no node), and whether any
    // longer piece text continues from it.
    struct Step {
        Node node = none;
        int pieceId = noPiece;
        bool continues = false;
    };

    // Text i is the text of piece i; of equal texts the later id wins; empty texts are never
    // found.
    explicit SentencePieceTrie(const std::vector<std::u32string>& texts);

    // The empty prefix, where every walk starts.
    Step root() const { return {root_, noPiece, true}; }

    // One scalar further; the scalar must be a Unicode scalar value.
    Step child(const Step& from, char32_t scalar) const {
        if (!from.continues) {
            return {};
        }
        for (std::size_t slot = firstSlot(from.node, scalar);; slot = (slot + 1) & mask_) {
            const Slot& entry = slots_[slot];
            if (entry.parent == from.node && (entry.scalar & scalarBits) == scalar) {
                return {static_cast<Node>(slot), entry.pieceId, (entry.scalar & continuesBit) != 0};
            }
            if (entry.parent == none) {
                return {};
            }
        }
    }

    // The whole text, walked from the root.
    Step find(std::u32string_view text) const;

  private:
    static constexpr std::uint32_t scalarBits = 0x1FFFFF;
    static constexpr std::uint32_t continuesBit = 0x80000000;

    // One edge of the trie in an open-addressed table: the node it leaves, its scalar (with
    // `continuesBit` when the node it reaches has children) and the piece id of the node it
    // reaches. That node is the slot's own index, so a step is one probe that reads nothing
    // else, and a step from a node without children reads nothing at all.
    struct Slot {
        Node parent = none;
        std::uint32_t scalar = 0;
        int pieceId = noPiece;
    };

    std::size_t firstSlot(Node parent, char32_t scalar) const {
        const std::uint64_t key = (static_cast<std::uint64_t>(parent) << 21) ^ scalar;
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    int shift_ = 0;
    Node root_ = 0;
};

}  // namespace sonavex
