/*
 * Builds the piece trie in one flat table of edges and looks up whole texts by stepping through
 * it. The constructor sizes the table once for the worst case and then only inserts, so a slot
 * index can serve as a lasting node id.
 */
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenTrie.h"

#include <bit>

namespace sonavex {

SentencePieceTrie::SentencePieceTrie(const std::vector<std::u32string>& texts) {
    std::size_t scalars = 0;
    for (const std::u32string& text : texts) {
        scalars += text.size();
    }
    // At most one edge per scalar, and at least a third of the slots stay empty so that probes
    // stay short.
    const std::size_t capacity = std::bit_ceil(scalars + scalars / 2 + 2);
    slots_.resize(capacity);
    mask_ = capacity - 1;
    // Keeps the hash's top bits as the slot index: 8 slots give a shift of 61 and indices 0 to 7.
    shift_ = 64 - std::countr_zero(capacity);
    // One past the last slot index, so no edge can lead to the root; it has no slot of its own,
    // hence the root checks below.
    root_ = static_cast<Node>(capacity);

    for (std::size_t id = 0; id < texts.size(); ++id) {
        Node node = root_;
        for (const char32_t scalar : texts[id]) {
            if (node != root_) {
                slots_[node].scalar |= continuesBit;
            }
            std::size_t slot = firstSlot(node, scalar);
            while (slots_[slot].parent != none &&
                   (slots_[slot].parent != node || (slots_[slot].scalar & scalarBits) != scalar)) {
                slot = (slot + 1) & mask_;
            }
            if (slots_[slot].parent == none) {
                slots_[slot].parent = node;
                slots_[slot].scalar = scalar;
            }
            node = static_cast<Node>(slot);
        }
        if (node != root_) {
            slots_[node].pieceId = static_cast<int>(id);
        }
    }
}

SentencePieceTrie::Step SentencePieceTrie::find(std::u32string_view text) const {
    Step step = root();
    for (const char32_t scalar : text) {
        step = child(step, scalar);
    }
    return step;
}

}  // namespace sonavex
