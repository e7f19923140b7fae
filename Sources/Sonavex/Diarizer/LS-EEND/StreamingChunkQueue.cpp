/*
 * Cuts a stream of floats into overlapping windows. Appended values collect behind a read position
 * that popNextChunk moves forward, and consumed floats stay in place until an append or reserve
 * lacks capacity. That compaction moves the contents, so a returned window has to be used up
 * before more is added.
 */
#include "Sonavex/Diarizer/LS-EEND/StreamingChunkQueue.h"

#include <algorithm>

namespace sonavex {

StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength,
                                         std::int64_t rightContextLength, std::int64_t stride)
    : stride(stride),
      contextFloats((leftContextLength + rightContextLength) * stride),
      chunkFloats(chunkLength * stride),
      paddedChunkFloats(chunkFloats + contextFloats),
      leftContextFloats(leftContextLength * stride) {
    buffer.reserve(static_cast<std::size_t>(std::max<std::int64_t>(2 * paddedChunkFloats, 0)));
    append(leftContextFloats, 0.0f);
}

void StreamingChunkQueue::makeRoom(std::size_t incoming) {
    if (buffer.capacity() >= buffer.size() + incoming || head == 0) {
        return;
    }
    // Shifts the unread floats to the front, so head must become 0 to stay on the same float.
    buffer.erase(buffer.begin(), buffer.begin() + head);
    head = 0;
}

void StreamingChunkQueue::reserve(std::int64_t incoming) {
    if (incoming <= 0) {
        return;
    }
    makeRoom(static_cast<std::size_t>(incoming));
    buffer.reserve(buffer.size() + static_cast<std::size_t>(incoming));
}

void StreamingChunkQueue::append(std::span<const float> values) {
    makeRoom(values.size());
    buffer.insert(buffer.end(), values.begin(), values.end());
}

void StreamingChunkQueue::append(std::int64_t count, float value) {
    if (count <= 0) {
        return;
    }
    makeRoom(static_cast<std::size_t>(count));
    buffer.insert(buffer.end(), static_cast<std::size_t>(count), value);
}

std::optional<std::span<const float>> StreamingChunkQueue::popNextChunk() {
    if (!hasChunk()) {
        return std::nullopt;
    }
    // With chunk 4, contexts of 1 and stride 1, a fresh queue needs five values to fill its
    // six-float window; head then moves to 4, and the next window repeats the last two floats.
    const std::span<const float> window(buffer.data() + head,
                                        static_cast<std::size_t>(paddedChunkFloats));
    head += chunkFloats;
    return window;
}

void StreamingChunkQueue::reset() {
    head = 0;
    buffer.clear();
    append(leftContextFloats, 0.0f);
}

std::int64_t StreamingChunkQueue::readyChunks() const {
    // The context is still unread after the last window, so it is taken off first: 10 unread
    // floats with context 2 and chunk 4 give 2 windows.
    return std::max<std::int64_t>(0, (unreadFloats() - contextFloats) / chunkFloats);
}

}  // namespace sonavex
