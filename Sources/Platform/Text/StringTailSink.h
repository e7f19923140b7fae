#pragma once

#include <unicode/bytestream.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::text {

// An ICU byte sink that writes into a string's own bytes: ICU is lent the string's unused tail
// to write into, so that what it writes there is not copied again, and what it appends from
// elsewhere is copied once. The string is sized ahead (its new bytes zero-filled) and grown by
// doubling; `finish` cuts it to what was written. Used by one thread; the string must not be
// touched between the sink's making and `finish`.
class StringTailSink : public icu::ByteSink {
  public:
    // Appends after what `destination` holds, with room made for `expectedBytes` at first.
    StringTailSink(std::string& destination, std::size_t expectedBytes);

    void Append(const char* bytes, int32_t count) override;
    char* GetAppendBuffer(int32_t minimumCapacity, int32_t desiredCapacityHint, char* scratch,
                          int32_t scratchCapacity, int32_t* resultCapacity) override;

    // Cuts the string to the bytes written.
    void finish();

  private:
    void makeRoom(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - next_) < bytes) {
            grow(bytes);
        }
    }
    void grow(std::size_t bytes);

    std::string& destination_;
    // The first byte not written yet, and the end of the string's bytes.
    char* next_;
    char* end_;
};

}  // namespace platform::text
