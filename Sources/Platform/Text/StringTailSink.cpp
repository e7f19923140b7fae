/*
 * Lends ICU the unused tail of a string as its output buffer and tracks progress by moving one
 * pointer. A converter asks GetAppendBuffer for room, writes there and passes the same pointer to
 * Append, which then only advances; bytes from elsewhere are copied in first. Meanwhile the
 * string's size runs ahead of its content, so finish has to come last.
 */
#include "Platform/Text/StringTailSink.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::text {

StringTailSink::StringTailSink(std::string& destination, std::size_t expectedBytes)
    : destination_(destination), next_(destination.data() + destination.size()), end_(next_) {
    makeRoom(expectedBytes);
}

void StringTailSink::Append(const char* bytes, int32_t count) {
    const auto length = static_cast<std::size_t>(count);
    // ICU hands back the tail it was lent once it has written into it.
    if (bytes != next_) {
        makeRoom(length);
        std::memcpy(next_, bytes, length);
    }
    next_ += length;
}

char* StringTailSink::GetAppendBuffer(int32_t minimumCapacity, int32_t desiredCapacityHint,
                                      char* /*scratch*/, int32_t /*scratchCapacity*/,
                                      int32_t* resultCapacity) {
    if (minimumCapacity < 1) {
        *resultCapacity = 0;
        return nullptr;
    }
    makeRoom(static_cast<std::size_t>(std::max(minimumCapacity, desiredCapacityHint)));
    *resultCapacity = static_cast<int32_t>(
        std::min<std::ptrdiff_t>(end_ - next_, std::numeric_limits<int32_t>::max()));
    return next_;
}

void StringTailSink::finish() {
    destination_.resize(static_cast<std::size_t>(next_ - destination_.data()));
}

void StringTailSink::grow(std::size_t bytes) {
    // Taken as an offset because the resize may move the bytes. With 10 written of 16 and 30 asked
    // for, the new size is max(32, 40) = 40.
    const auto written = static_cast<std::size_t>(next_ - destination_.data());
    destination_.resize(std::max(destination_.size() * 2, written + bytes));
    next_ = destination_.data() + written;
    end_ = destination_.data() + destination_.size();
}

}  // namespace platform::text
