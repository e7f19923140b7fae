#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavex {

// A growing buffer of floats read by a moving head that hands out fixed-length windows which
// overlap by a context: each window is a chunk plus its left and right context, and the head
// advances by one chunk per window. Counts are in floats (samples, or frames times the values
// of a frame). A fresh queue holds the left context as zeros, so the first window is centred
// on the start of the stream. Room for two windows is reserved at creation, and the read part
// is dropped only when the buffer would otherwise have to grow.
struct StreamingChunkQueue {
    // Floats per step (1 for audio, the bands of a mel frame).
    std::int64_t stride = 1;
    // (left + right context) × stride.
    std::int64_t contextFloats = 0;
    // How far the head advances per window.
    std::int64_t chunkFloats = 0;
    // chunkFloats + contextFloats: the length of one window.
    std::int64_t paddedChunkFloats = 0;
    // The zeros a fresh queue starts with.
    std::int64_t leftContextFloats = 0;
    // The first unread float.
    std::int64_t head = 0;
    std::vector<float> buffer;

    StreamingChunkQueue() = default;
    // Lengths in steps.
    StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength,
                        std::int64_t rightContextLength, std::int64_t stride);

    void append(std::span<const float> values);
    // `count` copies of one value.
    void append(std::int64_t count, float value);

    // Room for `incoming` more floats, the read part dropped first when it is in the way.
    void reserve(std::int64_t incoming);

    // The window at the head (and the head moves one chunk on); none before a whole window.
    // The span lives until the next change of the queue.
    std::optional<std::span<const float>> popNextChunk();
    // An empty stream again: head 0 and the left context's zeros, the storage kept.
    void reset();

    std::int64_t unreadFloats() const { return static_cast<std::int64_t>(buffer.size()) - head; }
    std::int64_t readyChunks() const;
    bool isEmpty() const { return buffer.empty(); }
    bool hasChunk() const { return unreadFloats() >= paddedChunkFloats; }

  private:
    // Drops the read part when the buffer's room would not hold `incoming` more floats.
    void makeRoom(std::size_t incoming);
};

}  // namespace sonavex
